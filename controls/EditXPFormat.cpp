#include "controls/EditXPFormat.h"

#include "controls/EditXPText.h"
#include "platform/core/text/NumberConversions.h"
#include "platform/core/text/RegionalSettings.h"

#include <string>

namespace vek {
namespace {

bool inIntegerSet(unsigned char key)
{
    switch (key) {
    case 8:
    case 13:
    case '#':
    case '$':
    case '%':
    case '\'':
    case '-':
        return true;
    default:
        return key >= '0' && key <= '9';
    }
}

bool contains(const std::string& text, char character)
{
    return text.find(character) != std::string::npos;
}

std::int32_t length(const std::string& text)
{
    return static_cast<std::int32_t>(text.size());
}

void prependUntil(EditXPText& edit, char padding, std::int32_t target)
{
    // The length is read again on each pass, so a change handler's edits count. Text already at or
    // beyond the target stays whole.
    while (length(edit.text()) < target)
        edit.setText(padding + edit.text());
}

void appendUntil(EditXPText& edit, char padding, std::int32_t target)
{
    while (length(edit.text()) < target)
        edit.setText(edit.text() + padding);
}

// Halves round to the even neighbour: 1 gives 0, 3 gives 2, 5 gives 2, 7 gives 4.
std::int32_t frontShareOfCentre(std::int32_t missing)
{
    const std::int32_t half = missing / 2;
    if (missing % 2 == 0)
        return half;
    return half % 2 == 0 ? half : half + 1;
}

void padString(EditXPText& edit, const EditExitOptions& options)
{
    const std::int32_t target = options.editLengthAlign;
    switch (options.editAlign) {
    case etAlignLeft: {
        const std::string text = edit.text();
        const std::size_t first = text.find_first_not_of(' ');
        // Text without leading blanks is not reassigned, which spares a change notification. With
        // target 5, "  ab" becomes "ab" and then "ab" plus three blanks.
        if (first != 0)
            edit.setText(first == std::string::npos ? std::string() : text.substr(first));
        appendUntil(edit, ' ', target);
        break;
    }
    case etAlignRight:
        prependUntil(edit, ' ', target);
        break;
    case etAlignCenter: {
        // Blanks already in the text count towards its length. "abc" with target 8 misses 5, so 2
        // blanks go in front and 3 behind.
        const std::int32_t missing = target - length(edit.text());
        if (missing > 0) {
            prependUntil(edit, ' ', length(edit.text()) + frontShareOfCentre(missing));
            appendUntil(edit, ' ', target);
        }
        break;
    }
    case etAlignNone:
    case etAlignValue:
        break;
    }
}

void moveMinusToFront(EditXPText& edit)
{
    const std::string text = edit.text();
    const std::size_t minus = text.find('-');
    if (minus == std::string::npos || minus == 0)
        return;
    edit.setText("-" + text.substr(0, minus) + text.substr(minus + 1));
}

// Surplus decimals are cut, not rounded: with precision 2, "3.149" has its separator at 1, keeps 4
// characters and becomes "3.14". "12" becomes "12." and is filled to length 5 as "12.00". The
// precision must not be negative, which the caller ensures.
void forceDecimals(EditXPText& edit, std::int32_t precision, char separator)
{
    if (edit.text().empty())
        edit.setText("0");
    const std::size_t position = edit.text().find(separator);
    if (position == std::string::npos) {
        edit.setText(edit.text() + separator);
        appendUntil(edit, '0', length(edit.text()) + precision);
        return;
    }
    const std::size_t keep = position + 1 + static_cast<std::size_t>(precision);
    if (edit.text().size() > keep)
        edit.setText(edit.text().substr(0, keep));
    appendUntil(edit, '0', static_cast<std::int32_t>(keep));
}

void convert(const std::string& text, TEditType type, const RegionalSettings& settings,
             EditValues& values)
{
    bool converted = false;
    if (type == etInteger) {
        // The integer reading accepts blanks in front, as the padding puts them there.
        const std::size_t first = text.find_first_not_of(' ');
        std::int32_t value = 0;
        converted =
            first != std::string::npos && tryStrToInt(std::string_view(text).substr(first), value);
        if (converted)
            values.valueInteger = value;
    } else {
        long double value = 0;
        converted = tryStrToFloat(text, settings, value);
        if (converted)
            values.valueFloat = value;
    }
    if (!converted) {
        values.valueInteger = 0;
        values.valueFloat = 0;
    }
}

} // namespace

bool isTypedCharacter(char character, char editKeyByTab)
{
    const auto code = static_cast<unsigned char>(character);
    if (code >= 32 && code != 127)
        return true;
    return code == 8 || code == 13 || code == 27 || character == editKeyByTab;
}

EditKeyResult filterEditKey(char key, EditXPText& edit, const EditKeyOptions& options,
                            const RegionalSettings& settings)
{
    // Tested first, so this character is neither filtered nor able to clear the text, even when it
    // is Esc.
    if (key == options.editKeyByTab)
        return {0, true};
    if (key == kEscapeKey && !options.readOnly)
        edit.setText(std::string());

    const bool numeric = options.editType == etInteger || options.editType == etFloat;
    // Unsigned, because a plain char may be signed and would make codes above 127 negative.
    const auto code = static_cast<unsigned char>(key);
    // Esc is outside the set, so in a numeric edit it comes back as kRefusedKey after clearing the
    // text.
    if (options.editType == etInteger && !inIntegerSet(code))
        key = kRefusedKey;
    if (options.editType == etFloat) {
        if (!inIntegerSet(code) && key != ',' && key != '.')
            key = kRefusedKey;
        // Either sign counts as a separator already present: with "1,5" in the edit, a typed "."
        // is refused.
        if (key == ',' || key == '.') {
            const std::string text = edit.text();
            key = contains(text, ',') || contains(text, '.') ? kRefusedKey
                                                             : settings.decimalSeparator;
        }
    }
    // A first minus is accepted at any cursor position, since the exit formatting moves it to the
    // front.
    if (numeric) {
        if (key == ' ' || (key == '-' && contains(edit.text(), '-')))
            key = kRefusedKey;
    }
    if (options.editType == etString && options.firstCharUpper && edit.text().empty())
        key = cp1252UpperCase(key);
    return {key, false};
}

void formatEditOnExit(EditXPText& edit, const EditExitOptions& options,
                      const RegionalSettings& settings, EditValues& values)
{
    const bool numeric = options.editType == etInteger || options.editType == etFloat;
    const std::int32_t target = options.editLengthAlign;

    // An empty string edit stays empty instead of being filled with blanks.
    if (options.editType == etString && !edit.text().empty() && target > 0)
        padString(edit, options);
    if (options.editType == etInteger && options.editAlign == etAlignValue && target > 0)
        prependUntil(edit, ' ', target);
    if (numeric)
        moveMinusToFront(edit);
    if (options.editType == etFloat && options.editPrecision > 0)
        forceDecimals(edit, options.editPrecision, settings.decimalSeparator);
    // Runs after the decimals are forced so that they count towards the length: "3.5" with
    // precision 2 and target 7 becomes "3.50", then "0003.50".
    if (options.editType == etFloat && options.editAlign == etAlignValue && target > 0)
        prependUntil(edit, '0', target);
    if (numeric) {
        const std::string text = edit.text();
        if (!text.empty())
            convert(text, options.editType, settings, values);
    }
}

char cp1252UpperCase(char character)
{
    const auto code = static_cast<unsigned char>(character);
    // These letters lie 0x20 above their capitals, as 0xE9 does above 0xC9. 0xF7 is the division
    // sign and has no capital.
    if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7))
        return static_cast<char>(code - 0x20);
    switch (code) {
    case 0x9A: // s caron
    case 0x9C: // oe
    case 0x9E: // z caron
        return static_cast<char>(code - 0x10);
    // Subtracting 0x20 here would give 0xDF, the sharp s, so the capital is named directly.
    case 0xFF: // y diaeresis
        return static_cast<char>(0x9F);
    default:
        return character;
    }
}

} // namespace vek
