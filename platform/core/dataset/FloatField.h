#pragma once

#include "platform/core/dataset/NumericField.h"

namespace vek {

/// A double-precision field. Text uses the data set's regional decimal separator.
class TFloatField : public TNumericField
{
public:
    TFloatField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType = ftFloat);

    /// Rounded half away from zero; outside the 32-bit range throws EDatabaseError.
    std::int32_t asInteger() const override;
    void setAsInteger(std::int32_t value) override;
    std::int64_t asLargeInt() const override;
    void setAsLargeInt(std::int64_t value) override;
    double asFloat() const override;
    void setAsFloat(double value) override;
    std::string asString() const override;
    void setAsString(const std::string& value) override;
};

} // namespace vek
