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

} // namespace vek
