#pragma once

#include "platform/core/dataset/NumericField.h"

namespace vek {

/// A scaled decimal field (ftBCD, ftFMTBcd): the value is held exactly as a whole number of
/// 10^-scale units (12.50 with scale 2 is 1250), as a data packet carries it. size() is the
/// scale; precision() the number of digits.
class TBCDField : public TNumericField
{
public:
    TBCDField(TClientDataSet& dataSet, std::string fieldName, int precision, int scale,
              TFieldType dataType = ftBCD);

    int precision() const { return m_precision; }
    int scale() const { return size(); }

    /// Rounded half away from zero; outside the 32-bit range throws EDatabaseError.
    std::int32_t asInteger() const override;
    void setAsInteger(std::int32_t value) override;
    std::int64_t asLargeInt() const override;
    void setAsLargeInt(std::int64_t value) override;
    double asFloat() const override;
    /// Rounded half away from zero to the scale.
    void setAsFloat(double value) override;
    /// The exact decimal with the regional decimal separator, without trailing zeros
    /// ("12,5" for 12.50 under a comma).
    std::string asString() const override;
    void setAsString(const std::string& value) override;

    /// The stored whole number of 10^-scale units.
    std::int64_t unscaledValue() const;
    void setUnscaledValue(std::int64_t value);

protected:
    int defaultDisplayWidth() const override { return m_precision + 2; }

private:
    int m_precision;
};

} // namespace vek
