#pragma once

#include "platform/core/dataset/Field.h"
#include "platform/core/dataset/FieldType.h"

#include <string>
#include <vector>

namespace vek {

/// The two encodings of a data packet.
enum class PacketEncoding { Xml, Binary };

/// Attribute bits of a packet field, as the packet stores them.
enum PacketFieldAttribute : unsigned {
    PacketFieldHidden = 0x01,
    PacketFieldReadOnly = 0x02,
    PacketFieldRequired = 0x04,
    PacketFieldLink = 0x08,
};

/// A field descriptor of a data packet.
struct PacketField
{
    /// The original name (Windows-1252 bytes).
    std::string name;
    TFieldType type = ftUnknown;
    /// Text types: maximum characters; ftBytes and ftVarBytes: maximum bytes; ftBCD and
    /// ftFMTBcd: precision (number of digits); 0 for every other type.
    int size = 0;
    /// ftBCD and ftFMTBcd: number of decimals; 0 for every other type.
    int scale = 0;
    /// PacketFieldAttribute bits.
    unsigned attributes = 0;

    bool operator==(const PacketField&) const = default;
};

/// One row: one value per field, in field order. How each type is held:
/// - null: std::monostate;
/// - ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint: std::int64_t;
/// - ftBoolean: bool;
/// - ftFloat, ftCurrency: double;
/// - ftBCD, ftFMTBcd: std::int64_t, the value times 10 to the field's scale (12.50 with scale
///   2 is 1250), so that decimals stay exact;
/// - ftDate, ftTime, ftDateTime, ftTimeStamp: double, a TDateTime;
/// - ftString, ftFixedChar, ftWideString, ftGuid: std::string, Windows-1252 text;
/// - ftBytes, ftVarBytes and the blob types (ftBlob, ftMemo, ftGraphic ... ftOraClob):
///   std::string holding the bytes.
using PacketRow = std::vector<FieldValue>;

/// A data packet held in memory: its field descriptors and its rows in the order a data set
/// shows them (a packet with a change log is read into its current rows only).
struct DataPacket
{
    std::vector<PacketField> fields;
    std::vector<PacketRow> rows;
    /// The writer's Windows locale (1046 is Portuguese (Brazil)); 0 when the packet names none.
    int lcid = 0;

    bool operator==(const DataPacket&) const = default;
};

/// Whether the packet can hold type (the flat field types; not ftUnknown, ftCursor, ftADT,
/// ftArray, ftReference, ftDataSet, ftVariant, ftInterface, ftIDispatch).
bool isPacketFieldType(TFieldType type);

/// The blob types whose bytes are text (ftMemo, ftFmtMemo, ftOraClob).
bool isTextBlobType(TFieldType type);

/// The text of a scaled decimal value: optional "-", the whole digits, and for scale > 0 a point
/// and exactly scale decimals (1250 with scale 2 is "12.50").
std::string decimalText(std::int64_t unscaled, int scale);

} // namespace vek
