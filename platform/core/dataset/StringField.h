#pragma once

#include "platform/core/dataset/Field.h"

namespace vek {

/// A text field of at most size() characters (Windows-1252 bytes): longer values are cut.
class TStringField : public TField
{
public:
    TStringField(TClientDataSet& dataSet, std::string fieldName, int size,
                 TFieldType dataType = ftString);

    /// The text as a whole number; throws EConvertError when it is none.
    std::int32_t asInteger() const override;
    void setAsInteger(std::int32_t value) override;
    std::int64_t asLargeInt() const override;
    void setAsLargeInt(std::int64_t value) override;
    /// The text as a number with the regional decimal separator; throws EConvertError.
    double asFloat() const override;
    void setAsFloat(double value) override;
    std::string asString() const override;
    void setAsString(const std::string& value) override;
    /// "True" or "False" (case-insensitive, also "T"/"F"); throws EConvertError otherwise.
    bool asBoolean() const override;
    void setAsBoolean(bool value) override;

protected:
    int defaultDisplayWidth() const override { return size(); }
};

} // namespace vek
