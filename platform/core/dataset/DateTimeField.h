#pragma once

#include "platform/core/dataset/Field.h"

namespace vek {

/// A date-time field (TDateTime). With no display format the text is the regional short date
/// and long time ("c"); TDateField shows the short date, TTimeField the long time.
class TDateTimeField : public TField
{
public:
    TDateTimeField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType = ftDateTime);

    /// The platform's FormatDateTime pattern; empty for the type's default.
    const std::string& displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(std::string format) { m_displayFormat = std::move(format); }

    double asFloat() const override;
    void setAsFloat(double value) override;
    TDateTime asDateTime() const override;
    void setAsDateTime(TDateTime value) override;
    std::string asString() const override;
    /// Reads a date in the order of the regional short date format (day, month and year as
    /// numbers between date separators), optionally followed by a blank and hours:minutes[:seconds];
    /// throws EConvertError "'<text>' is not a valid date" otherwise.
    void setAsString(const std::string& value) override;
    std::string displayText() const override;

protected:
    int defaultDisplayWidth() const override { return 18; }

private:
    std::string defaultFormat() const;

    std::string m_displayFormat;
};

/// A date-only field.
class TDateField : public TDateTimeField
{
public:
    TDateField(TClientDataSet& dataSet, std::string fieldName)
        : TDateTimeField(dataSet, std::move(fieldName), ftDate)
    {
    }

protected:
    int defaultDisplayWidth() const override { return 10; }
};

/// A time-of-day field.
class TTimeField : public TDateTimeField
{
public:
    TTimeField(TClientDataSet& dataSet, std::string fieldName)
        : TDateTimeField(dataSet, std::move(fieldName), ftTime)
    {
    }
};

} // namespace vek
