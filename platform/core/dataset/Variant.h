#pragma once

#include "platform/core/text/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct RegionalSettings;

/// The kinds of value a Variant holds.
enum class VariantKind { Unassigned, Null, Integer, Float, Currency, DateTime, String, Boolean, Array };

/// The platform's variant: a value of one of the kinds above. A default-constructed variant is
/// unassigned; text is Windows-1252 bytes. Conversions never read the process locale: they take
/// the regional settings as an argument.
class Variant
{
public:
    Variant() = default;
    Variant(int value) : m_kind(VariantKind::Integer), m_integer(value) {}
    Variant(std::int64_t value) : m_kind(VariantKind::Integer), m_integer(value) {}
    Variant(double value) : m_kind(VariantKind::Float), m_float(value) {}
    Variant(bool value) : m_kind(VariantKind::Boolean), m_integer(value ? 1 : 0) {}
    Variant(const char* text) : m_kind(VariantKind::String), m_text(text) {}
    Variant(std::string text) : m_kind(VariantKind::String), m_text(std::move(text)) {}
    Variant(std::string_view text) : m_kind(VariantKind::String), m_text(text) {}

    static Variant null();
    /// A currency value: a fixed-point number with four decimals (value rounded half away
    /// from zero to them).
    static Variant currency(double value);
    static Variant dateTime(TDateTime value);
    static Variant array(std::vector<Variant> elements);
    /// An array of bytes, one element per byte (as the platform keeps a blob's bytes).
    static Variant byteArray(std::string_view bytes);

    VariantKind kind() const { return m_kind; }
    bool isUnassigned() const { return m_kind == VariantKind::Unassigned; }
    bool isNull() const { return m_kind == VariantKind::Null; }
    /// The elements of an array; empty for any other kind.
    const std::vector<Variant>& elements() const { return m_elements; }

    /// The general text conversion: unassigned gives empty text; whole numbers their digits;
    /// floating point up to 15 significant digits; currency up to four decimals; a date-time
    /// the short date and long time; Boolean "True" or "False"; text unchanged. Null and
    /// arrays have no text: EConvertError.
    std::string toString(const RegionalSettings& settings) const;
    /// The value as a number: unassigned is 0, a date-time its days since 30 December 1899,
    /// Boolean True -1 and False 0 (as the platform's variants), text read with the regional
    /// decimal separator. Null, arrays and text that is no number throw EConvertError.
    double toDouble(const RegionalSettings& settings) const;
    /// The exact value of a whole number, or of a Boolean as 1 (True) and 0 (False); any other
    /// kind throws EConvertError. Never passes through a double.
    std::int64_t asInt64() const;
    /// The exact value of a currency in ten-thousandths (12.5 is 125000); any other kind throws
    /// EConvertError.
    std::int64_t currencyUnits() const;
    /// The value as a date-time: numbers are days since 30 December 1899, text is read under
    /// the regional date and time formats (strToDateTime); otherwise as toDouble.
    TDateTime toDateTime(const RegionalSettings& settings) const;

    /// The kind's name in the platform's conversion messages ("Null", "Int64", "String").
    static const char* kindName(VariantKind kind);

private:
    explicit Variant(VariantKind kind) : m_kind(kind) {}
    [[noreturn]] void failCast(const char* target) const;

    VariantKind m_kind = VariantKind::Unassigned;
    std::int64_t m_integer = 0; // Integer, Boolean, and Currency in ten-thousandths
    double m_float = 0;         // Float, DateTime
    std::string m_text;
    std::vector<Variant> m_elements;
};

} // namespace vek
