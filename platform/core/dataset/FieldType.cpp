/*
 * Answers questions about a field type by using its numeric value as an index into a constant
 * table. Both tables depend on the order of TFieldType, so a new member needs its entry at the
 * same position in each.
 */
#include "platform/core/dataset/FieldType.h"

#include <array>

namespace vek {

std::string_view fieldTypeName(TFieldType type)
{
    // An entry too many does not compile, but one too few leaves an empty name at the end without
    // complaint.
    static constexpr std::array<std::string_view, kFieldTypeCount> kNames = {
        "ftUnknown",     "ftString",    "ftSmallint", "ftInteger",   "ftWord",
        "ftBoolean",     "ftFloat",     "ftCurrency", "ftBCD",       "ftDate",
        "ftTime",        "ftDateTime",  "ftBytes",    "ftVarBytes",  "ftAutoInc",
        "ftBlob",        "ftMemo",      "ftGraphic",  "ftFmtMemo",   "ftParadoxOle",
        "ftDBaseOle",    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString",
        "ftLargeint",    "ftADT",       "ftArray",    "ftReference", "ftDataSet",
        "ftOraBlob",     "ftOraClob",   "ftVariant",  "ftInterface", "ftIDispatch",
        "ftGuid",        "ftTimeStamp", "ftFMTBcd",
    };
    // The type may come from stored data as a plain number, so both ends are tested before
    // indexing.
    const int index = static_cast<int>(type);
    if (index < 0 || index >= kFieldTypeCount)
        return kNames[0];
    return kNames[static_cast<std::size_t>(index)];
}

ValueKind valueKindOf(TFieldType type)
{
    using enum ValueKind;
    // In the order of TFieldType.
    static constexpr std::array<ValueKind, kFieldTypeCount> kKinds = {
        None,     Text,     Whole, Whole, Whole, Truth, Real,  Real,  Decimal, Date,
        Time,     DateTime, Bytes, Bytes, Whole, Bytes, Bytes, Bytes, Bytes,   Bytes,
        Bytes,    Bytes,    None,  Text,  Text,  Whole, None,  None,  None,    None,
        Bytes,    Bytes,    None,  None,  None,  Text,  DateTime, Decimal,
    };
    const int index = static_cast<int>(type);
    if (index < 0 || index >= kFieldTypeCount)
        return None;
    // For example, ftGuid has the value 35 and finds Text, so it is handled like a string.
    return kKinds[static_cast<std::size_t>(index)];
}

} // namespace vek
