#pragma once

#include "platform/core/dataset/Field.h"

namespace vek {

/// A truth-value field; its text is "True" or "False".
class TBooleanField : public TField
{
public:
    TBooleanField(TClientDataSet& dataSet, std::string fieldName);

    bool asBoolean() const override;
    void setAsBoolean(bool value) override;
    std::string asString() const override;
    /// "True"/"False" or "T"/"F", case-insensitive; throws EConvertError otherwise.
    void setAsString(const std::string& value) override;

protected:
    int defaultDisplayWidth() const override { return 5; }
};

} // namespace vek
