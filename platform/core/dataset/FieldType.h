#pragma once

#include <string_view>

namespace vek {

/// The data type of a field or a parameter, with the platform's members in the platform's order
/// (their numeric values are part of stored and exchanged data).
enum TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
};

/// Number of TFieldType members.
inline constexpr int kFieldTypeCount = ftFMTBcd + 1;

/// The member's name as written in code ("ftString"); "ftUnknown" for a value out of range.
std::string_view fieldTypeName(TFieldType type);

/// What a value of a field type is, for code that treats the types of one kind alike.
enum class ValueKind {
    None,     ///< no value of its own (ftUnknown, ftCursor, ftADT, ftArray, ftReference,
              ///< ftDataSet, ftVariant, ftInterface, ftIDispatch); also a value out of range
    Whole,    ///< ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint
    Truth,    ///< ftBoolean
    Real,     ///< ftFloat, ftCurrency
    Decimal,  ///< ftBCD, ftFMTBcd: a scaled whole number
    Date,     ///< ftDate
    Time,     ///< ftTime
    DateTime, ///< ftDateTime, ftTimeStamp
    Text,     ///< ftString, ftFixedChar, ftWideString, ftGuid
    Bytes,    ///< ftBytes, ftVarBytes and the blobs (ftMemo and the other text blobs too)
};

/// The value kind of a field type, from one table.
ValueKind valueKindOf(TFieldType type);

} // namespace vek
