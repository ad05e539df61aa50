#pragma once

#include "platform/core/dataset/NumericField.h"

namespace vek {

/// A 32-bit whole number field (also the 16-bit kinds ftSmallint and ftWord and ftAutoInc, which
/// differ only by their type). Text is decimal digits with an optional sign.
class TIntegerField : public TNumericField
{
public:
    TIntegerField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType = ftInteger);

    std::int32_t asInteger() const override;
    void setAsInteger(std::int32_t value) override;
    std::int64_t asLargeInt() const override;
    /// Throws EDatabaseError when the value lies outside the 32-bit range.
    void setAsLargeInt(std::int64_t value) override;
    double asFloat() const override;
    /// Rounds half away from zero; outside the 32-bit range throws EDatabaseError.
    void setAsFloat(double value) override;
    std::string asString() const override;
    void setAsString(const std::string& value) override;

protected:
    int defaultDisplayWidth() const override { return 11; }
};

} // namespace vek
