#pragma once

#include "platform/core/dataset/Field.h"

namespace vek {

/// Base of the number fields: the display format (the platform's FormatFloat pattern; empty
/// shows the plain number).
class TNumericField : public TField
{
public:
    using TField::TField;
    const std::string& displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(std::string format) { m_displayFormat = std::move(format); }

    std::string displayText() const override;

private:
    std::string m_displayFormat;
};

} // namespace vek
