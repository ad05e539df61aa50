// Writes the seeds of the fuzz corpora: packets of every field type and of the look-up, in
// both encodings, zlib streams of them, and delivery-list journals. Usage: fuzz_seeds DIR
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "screens/DeliveryJournal.h"
#include "support/PacketSamples.h"

#include <filesystem>
#include <fstream>
#include <string>

// Each seed is built in memory and stored through the write lambda as one file, in a subfolder of
// DIR named for its target. Sample packets come first, each encoded, compressed and filed under
// several targets; hand-made packets for edge cases follow. Last, a single dataset is journaled
// twice, before and after its rows are appended, so the order of those steps decides what each
// journal holds. File names are fixed, so another run with the same DIR replaces the earlier
// seeds.
int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    // Folders are created on demand, and binary mode keeps the packet bytes from any newline
    // translation.
    const auto write = [&](const char* target, const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(root / target);
        std::ofstream(root / target / name, std::ios::binary) << bytes;
    };
    const vek::DataPacket samples[] = {vek::test::everyTypePacket(), vek::test::lookupPacket(3),
                                       vek::test::lookupPacket(0)};
    int number = 0;
    for (const auto& packet : samples) {
        // The three samples become seed1, seed2 and seed3; the suffixes below keep encodings of
        // one sample apart within a folder.
        const std::string name = "seed" + std::to_string(++number);
        const std::string binary = vek::writeBinaryPacket(packet);
        const std::string xml = vek::writeXmlPacket(packet);
        write("fuzz_binary_packet", name, binary);
        write("fuzz_xml_packet", name, xml);
        write("fuzz_xml_packet", name + "-utf8", vek::writeXmlPacket(packet, true));
        write("fuzz_decompress_load", name + "-binary", vek::deflateZlib(binary));
        write("fuzz_decompress_load", name + "-xml", vek::deflateZlib(xml));
        write("fuzz_packet_tool", name + "-binary", binary);
        write("fuzz_packet_tool", name + "-xml", xml);
        write("fuzz_packet_tool", name + "-zlib", vek::deflateZlib(xml));
    }
    // Rows a change log drops after a kept one, and rows of nothing but NULLs.
    write("fuzz_packet_tool", "deleted-row",
          "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
          "<FIELD attrname=\"B\" fieldtype=\"string\" WIDTH=\"9\"/></FIELDS><PARAMS/></METADATA>"
          "<ROWDATA><ROW RowState=\"4\" A=\"1\" B=\"um\"/><ROW RowState=\"2\" A=\"2\" "
          "B=\"dois\"/></ROWDATA></DATAPACKET>");
    write("fuzz_packet_tool", "empty-rows-binary",
          vek::test::emptyRowsPacket(4, vek::PacketEncoding::Binary));
    write("fuzz_packet_tool", "empty-rows-zlib",
          vek::deflateZlib(vek::test::emptyRowsPacket(1000, vek::PacketEncoding::Xml)));
    // Journals of the delivery list: empty, and with records of every value kind it holds.
    vek::TClientDataSet list("CS_Dados");
    // The order of these calls fixes the indexes used with field() below: 0 is Codigo, 3 is Valor,
    // 5 is Pedido. Index 2, Cidade, is never assigned.
    list.addIntegerField("Codigo");
    list.addStringField("Cliente", 40);
    list.addStringField("Cidade", 30);
    list.addFloatField("Valor");
    list.addStringField("Tipo", 2);
    list.addIntegerField("Pedido");
    list.createDataSet();
    // Must come before the first append, or this journal would hold records.
    write("fuzz_journal", "empty", vek::DeliveryJournal::encode(list));
    for (int i = 0; i < 3; ++i) {
        list.append();
        list.field(0).setAsInteger(40 + i);
        // Windows-1252 bytes: accented letters and a pair of curly quotes. The literal is split
        // after \x93 because a hex escape takes every hex digit that follows, and C, a and f are
        // all hex digits.
        list.field(1).setAsString("Jo\xE3o \x93" "Caf\xE9\x94");
        // Row 1 leaves Valor unset, while rows 0 and 2 hold 0 and 3001.
        if (i != 1)
            list.field(3).setAsFloat(1500.5 * i);
        // The last row stores an empty string, the first two DN.
        list.field(4).setAsString(i == 2 ? "" : "DN");
        list.field(5).setAsInteger(1001 + i);
        list.post();
    }
    write("fuzz_journal", "three", vek::DeliveryJournal::encode(list));
    return 0;
}
