#pragma once

#include "platform/core/dataset/NumericField.h"

namespace vek {

/// A 64-bit whole number field.
class TLargeintField : public TNumericField
{
public:
    TLargeintField(TClientDataSet& dataSet, std::string fieldName);

    /// Throws EDatabaseError when the value does not fit 32 bits.
    std::int32_t asInteger() const override;
    void setAsInteger(std::int32_t value) override;
    std::int64_t asLargeInt() const override;
    void setAsLargeInt(std::int64_t value) override;
    double asFloat() const override;
    void setAsFloat(double value) override;
    std::string asString() const override;
    /// Decimal digits with an optional sign; anything else throws EConvertError.
    void setAsString(const std::string& value) override;

protected:
    int defaultDisplayWidth() const override { return 15; }
};

} // namespace vek
