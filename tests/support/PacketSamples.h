/*
 * Prints packets readably in test failures and builds sample packets for tests. The packet printer
 * uses the field printer for its columns but gives only the number of rows. Rows are filled by
 * position, so their values must keep the order of the field list. The packet of empty rows starts
 * from the look-up packet written with no rows and adds the rows to the encoded bytes, so it
 * depends on that packet's columns.
 */
#pragma once

#include "platform/core/dataset/packet/DataPacket.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "platform/core/text/DateTime.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace vek {

// Readable values in test failures.
inline void PrintTo(const FieldValue& value, std::ostream* out)
{
    // std::visit picks the overload for the type the value holds, so an integer 5 and a double 5
    // print differently: "5" and "5.000000 (double)".
    struct Printer
    {
        std::ostream* out;
        void operator()(std::monostate) const { *out << "NULL"; }
        void operator()(std::int64_t v) const { *out << v; }
        void operator()(double v) const { *out << std::to_string(v) << " (double)"; }
        void operator()(bool v) const { *out << (v ? "true" : "false"); }
        void operator()(const std::string& v) const
        {
            *out << '"';
            for (const char c : v) {
                // Where char is signed, a byte such as 0xE9 would be negative and index outside
                // the digit string. As unsigned it splits into 14 and 9 and prints as \xE9.
                const auto byte = static_cast<unsigned char>(c);
                if (byte >= 0x20 && byte < 0x7F)
                    *out << c;
                else
                    *out << "\\x"
                         << "0123456789ABCDEF"[byte >> 4] << "0123456789ABCDEF"[byte & 15];
            }
            *out << '"';
        }
    };
    std::visit(Printer{out}, value);
}

// GoogleTest finds PrintTo by argument-dependent lookup, which is why it sits beside the packet
// types and not in vek::test.
inline void PrintTo(const PacketField& field, std::ostream* out)
{
    *out << "{" << field.name << ", " << fieldTypeName(field.type) << ", " << field.size << ", "
         << field.scale << ", " << field.attributes << "}";
}

inline void PrintTo(const DataPacket& packet, std::ostream* out)
{
    *out << "packet of LCID " << packet.lcid << ", fields";
    for (const auto& field : packet.fields) {
        *out << ' ';
        PrintTo(field, out);
    }
    *out << ", " << packet.rows.size() << " rows";
}

} // namespace vek

namespace vek::test {

// The parameter type selects the 64-bit integer alternative, whatever integer type the caller
// passes.
inline FieldValue whole(std::int64_t value)
{
    return value;
}

// Makes a literal a std::string before it becomes a field value; under older library rules a bare
// char pointer could select bool. A literal is cut at its first zero byte, so binary values are
// passed as a std::string with an explicit length.
inline FieldValue text(std::string value)
{
    return value;
}

/// A field of every type a packet holds, and three rows: values at the types' edges (accented
/// and markup characters, bytes 0 and 255 in blobs), every field NULL, and empty or zero values.
inline DataPacket everyTypePacket()
{
    DataPacket packet;
    packet.lcid = 1046;
    // The numbers after the type are size and scale, followed by the attributes. A field added
    // here needs a value at the same place in the first and third rows; the NULL row takes its
    // length from this list.
    packet.fields = {
        {"SMALL", ftSmallint},
        {"INTEIRO", ftInteger},
        {"GRANDE", ftLargeint},
        {"PALAVRA", ftWord},
        {"AUTO", ftAutoInc, 0, 0, PacketFieldReadOnly},
        {"FLAG", ftBoolean},
        {"REAL", ftFloat},
        {"DINHEIRO", ftCurrency},
        {"DECIMAL", ftBCD, 15, 2},
        {"FMT", ftFMTBcd, 18, 4},
        {"DIA", ftDate},
        {"HORA", ftTime},
        {"MOMENTO", ftDateTime},
        {"CARIMBO", ftTimeStamp},
        {"NOME", ftString, 60, 0, PacketFieldRequired},
        {"FIXO", ftFixedChar, 10},
        {"LARGO", ftWideString, 20},
        {"GUID", ftGuid, 38},
        {"BYTES4", ftBytes, 4},
        {"VARBYTES", ftVarBytes, 16},
        {"BINARIO", ftBlob},
        {"MEMO", ftMemo},
        {"FIGURA", ftGraphic},
        {"Nome (com espa\xE7o)", ftString, 300},
    };
    // The counter is an int because an unsigned char would wrap to 0 after 255 and never reach
    // 256.
    const std::string allBytes = [] {
        std::string bytes;
        for (int i = 0; i < 256; ++i)
            bytes += static_cast<char>(i);
        return bytes;
    }();
    // Decimals are whole numbers scaled by the field: the eighteen nines in FMT, with scale 4,
    // stand for 99999999999999.9999. The smallest 64-bit value is written as a subtraction because
    // its digits alone do not fit a signed literal.
    packet.rows.push_back({
        whole(-32768),
        whole(2147483647),
        whole(-9223372036854775807LL - 1),
        whole(65535),
        whole(17),
        true,
        99.9,
        1234.5678,
        whole(-123456789012345), // -1,234,567,890,123.45
        whole(999999999999999999),
        encodeDate(2024, 3, 15),
        encodeTime(14, 30, 15, 250),
        encodeDate(2024, 3, 15) + encodeTime(23, 59, 59, 999),
        encodeDate(1, 1, 1) + 0.0,
        text("Jos\xE9 & Filhos <ME> \"aspas\" 'ap\xF3strofo' \x80 \x93x\x94 \x96 \\ fim"),
        text("ABC       "),
        text("S\xE3o Jo\xE3o \x80"),
        text("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
        text(std::string("\x00\xFF\x10\x20", 4)),
        text(std::string("\x01\x00\x02", 3)),
        text(allBytes),
        text("linha 1\r\nlinha 2\ttab"),
        text(std::string("\x89PNG\r\n\x1A\n", 8)),
        text(std::string(300, 'x')),
    });
    packet.rows.push_back(PacketRow(packet.fields.size()));
    // By the same scaling, 5 in DECIMAL is 0.05 and -1 in FMT is -0.0001.
    packet.rows.push_back({
        whole(0),
        whole(-1),
        whole(0),
        whole(0),
        whole(1),
        false,
        -0.1,
        0.0,
        whole(5),
        whole(-1),
        encodeDate(1850, 1, 1),
        0.0,
        encodeDate(9999, 12, 31),
        encodeDate(2000, 2, 29),
        text(""),
        text(""),
        text(""),
        text(""),
        text(std::string(4, '\0')),
        text(""),
        text(""),
        text(""),
        text(""),
        text(""),
    });
    return packet;
}

/// Rows of the look-up's six fields, as the web server answers them, with n rows.
inline DataPacket lookupPacket(int rows)
{
    DataPacket packet;
    packet.lcid = 1046;
    packet.fields = {{"PEDIDO", ftInteger},      {"DATA", ftDate},
                     {"COD_CLIENTE", ftInteger}, {"NOME_RAZAO", ftString, 50},
                     {"CIDADE", ftString, 30},   {"TOTAL", ftFloat}};
    // A hex escape takes in every hex digit that follows, so a name with a letter from a to f
    // right after the accent must be split into two literals.
    const char* cities[] = {"Ribeir\xE3o Preto", "S\xE3o Paulo", "Campinas", "Bel\xE9m"};
    packet.rows.reserve(static_cast<std::size_t>(rows));
    // Values follow from the row number, so tests can work them out. Row 5 is order 1005 of 6
    // January 2024, client 5, S\xE3o Paulo, 1236.35; rows 0, 17, 34 and so on have a NULL city.
    // Dates repeat after 365 rows.
    for (int i = 0; i < rows; ++i)
        packet.rows.push_back({whole(1000 + i), encodeDate(2024, 1, 1) + i % 365, whole(i % 997),
                               text("Padaria S\xE3o Jo\xE3o n\xBA " + std::to_string(i)),
                               i % 17 == 0 ? FieldValue{} : text(cities[i % 4]),
                               1234.5 + i * 0.37});
    return packet;
}

/// A packet of the look-up's six fields and rows rows of nothing but NULLs, made without a
/// model of the rows: in XML each row is "<ROW/>", in binary three bytes.
inline std::string emptyRowsPacket(std::size_t rows, PacketEncoding encoding)
{
    // With no rows, this yields just the packet's frame and field descriptions.
    std::string bytes = writePacket(lookupPacket(0), encoding);
    if (encoding == PacketEncoding::Xml) {
        // The rows go in just before the last closing tag, and the tail is put back after them.
        const std::size_t at = bytes.rfind("</ROWDATA>");
        std::string all;
        all.reserve(bytes.size() + rows * 6);
        all.append(bytes, 0, at);
        for (std::size_t r = 0; r < rows; ++r)
            all += "<ROW/>";
        all.append(bytes, at);
        return all;
    }
    // The row count at byte 14; a row: its status, then two bytes of field status, every
    // field NULL.
    for (int i = 0; i < 4; ++i)
        bytes[14 + static_cast<std::size_t>(i)] = static_cast<char>((rows >> (8 * i)) & 0xFF);
    // The count goes in lowest byte first: 1000 rows is E8 03 00 00.
    bytes.reserve(bytes.size() + rows * 3);
    // Six fields at two bits each fill the 0x55 (four fields) and 0x05 (two), so another column
    // changes these bytes. The explicit length keeps the leading zero byte.
    for (std::size_t r = 0; r < rows; ++r)
        bytes.append("\x00\x55\x05", 3);
    return bytes;
}

} // namespace vek::test
