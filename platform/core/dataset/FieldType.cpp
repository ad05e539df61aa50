#include "platform/core/dataset/FieldType.h"

#include <array>

namespace vek {

std::string_view fieldTypeName(TFieldType type)
{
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
    const int index = static_cast<int>(type);
    if (index < 0 || index >= kFieldTypeCount)
        return kNames[0];
    return kNames[static_cast<std::size_t>(index)];
}

} // namespace vek
