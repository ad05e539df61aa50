/*
 * Keeps a field's bytes as one string value, with empty and null treated alike on storing, and
 * picks the display text by field type.
 */
#include "platform/core/dataset/BlobField.h"

#include "platform/core/dataset/packet/DataPacket.h"

namespace vek {

TBlobField::TBlobField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType,
                       int size)
    : TField(dataSet, std::move(fieldName), dataType, size)
{}

std::string TBlobField::asString() const
{
    if (const auto* bytes = std::get_if<std::string>(&value()))
        return *bytes;
    return {};
}

void TBlobField::setAsString(const std::string& value)
{
    if (value.empty())
        clear();
    else
        setValue(value);
}

std::string TBlobField::displayText() const
{
    if (isTextBlobType(dataType()))
        return asString();
    // A null byte field shows nothing, while a null blob still shows its mark.
    if (dataType() == ftBytes || dataType() == ftVarBytes)
        return isNull() ? std::string() : "(Bytes)";
    return dataType() == ftGraphic ? "(GRAPHIC)" : "(BLOB)";
}

} // namespace vek
