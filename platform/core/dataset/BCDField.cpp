/*
 * Converts between a decimal kept as a 64-bit count of 10^-scale units and integers, floats and
 * regional text. The setters scale their input by a power of ten, refuse what does not fit, and
 * end in setValue or clear; the getters start from unscaledValue and divide again.
 */
#include "platform/core/dataset/BCDField.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/Field_p.h"
#include "platform/core/dataset/packet/Packet_p.h"
#include "platform/core/text/NumberConversions.h"
#include "platform/core/text/RegionalSettings.h"

#include <cmath>
#include <limits>

namespace vek {

TBCDField::TBCDField(TClientDataSet& dataSet, std::string fieldName, int precision, int scale,
                     TFieldType dataType)
    : TNumericField(dataSet, std::move(fieldName), dataType, scale), m_precision(precision)
{}

std::int64_t TBCDField::unscaledValue() const
{
    // A null field holds no whole number and reads as 0, so the numeric getters give 0 for it;
    // asString tests isNull itself.
    if (const auto* whole = std::get_if<std::int64_t>(&value()))
        return *whole;
    return 0;
}

void TBCDField::setUnscaledValue(std::int64_t value)
{
    setValue(value);
}

std::int64_t TBCDField::asLargeInt() const
{
    const std::int64_t divisor = detail::powerOfTen(scale());
    const std::int64_t unscaled = unscaledValue();
    // At scale 2, 1250 splits into 12 and 50 and rounds to 13, 1249 gives 12, and -1250 gives -13,
    // since the remainder takes the sign of the value.
    std::int64_t whole = unscaled / divisor;
    const std::int64_t rest = unscaled % divisor;
    // Half away from zero.
    if (rest != 0 && (rest < 0 ? -rest : rest) * 2 >= divisor)
        whole += unscaled < 0 ? -1 : 1;
    return whole;
}

std::int32_t TBCDField::asInteger() const
{
    const std::int64_t whole = asLargeInt();
    if (whole < std::numeric_limits<std::int32_t>::min() ||
        whole > std::numeric_limits<std::int32_t>::max())
        throw EDatabaseError(formatMessage("%s is not a valid value for field '%s'",
                                           {intToStr(whole), fieldName()}));
    return static_cast<std::int32_t>(whole);
}

void TBCDField::setAsInteger(std::int32_t value)
{
    setAsLargeInt(value);
}

void TBCDField::setAsLargeInt(std::int64_t value)
{
    const std::int64_t factor = detail::powerOfTen(scale());
    // Tested by division before multiplying, because signed overflow is undefined. At scale 2 the
    // largest whole number accepted is 92233720368547758.
    if (value > std::numeric_limits<std::int64_t>::max() / factor ||
        value < std::numeric_limits<std::int64_t>::min() / factor)
        throw EDatabaseError(formatMessage("%s is not a valid value for field '%s'",
                                           {intToStr(value), fieldName()}));
    setValue(value * factor);
}

double TBCDField::asFloat() const
{
    return static_cast<double>(unscaledValue()) / static_cast<double>(detail::powerOfTen(scale()));
}

void TBCDField::setAsFloat(double value)
{
    const double scaled = std::round(value * static_cast<double>(detail::powerOfTen(scale())));
    // The bound lies just under the 64-bit maximum of about 9.22e18, so the cast below is defined;
    // NaN and infinity fail the first test.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        throw EDatabaseError(formatMessage("%s is not a valid value for field '%s'",
                                           {floatToStr(value, regionalSettings()), fieldName()}));
    setValue(static_cast<std::int64_t>(scaled));
}

std::string TBCDField::asString() const
{
    if (isNull())
        return {};
    std::string text =
        detail::scaledToText(unscaledValue(), scale(), regionalSettings().decimalSeparator);
    // Without this test a whole 100 at scale 0 would shrink to "1". Otherwise the loop stops at
    // the separator, which then goes too: "12,50" becomes "12,5" and "12,00" becomes "12".
    if (scale() > 0) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == regionalSettings().decimalSeparator)
            text.pop_back();
    }
    return text;
}

void TBCDField::setAsString(const std::string& value)
{
    if (value.empty()) {
        clear();
        return;
    }
    // The parser gets a point as separator whatever the region; the error below quotes the text as
    // it was given.
    std::string text = value;
    for (char& c : text)
        if (c == regionalSettings().decimalSeparator)
            c = '.';
    std::int64_t unscaled = 0;
    if (!detail::textToScaled(text, scale(), unscaled))
        throw EConvertError(formatMessage("'%s' is not a valid floating point value", {value}));
    setValue(unscaled);
}

} // namespace vek
