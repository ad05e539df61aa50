#pragma once

#include <cstdint>

namespace vek {

class EditXPText;
struct RegionalSettings;

/// Kind of content of a typed edit; the ordinals are those stored in form files.
enum TEditType : std::uint8_t {
    etString = 0,
    etInteger = 1,
    etFloat = 2,
};

/// Padding of a typed edit's text on exit; the ordinals are those stored in form files.
enum TEditAlign : std::uint8_t {
    etAlignRight = 0,
    etAlignLeft = 1,
    etAlignCenter = 2,
    etAlignNone = 3,
    etAlignValue = 4,
};

/// The character code that stands for a refused character: it still reaches the key-press
/// event, and the edit inserts nothing for it.
inline constexpr char kRefusedKey = 15;
inline constexpr char kEscapeKey = 27;

/// What the key filter needs of the edit besides its text.
struct EditKeyOptions
{
    TEditType editType = etString;
    char editKeyByTab = '\r';
    bool readOnly = false;
    bool firstCharUpper = false;
};

/// The outcome of the key filter for one typed character.
struct EditKeyResult
{
    /// The character for the key-press processing; 0 when it was consumed.
    char key = 0;
    /// The character was the edit's EditKeyByTab: the focus goes to the next control.
    bool moveFocus = false;
};

/// Whether a character that a key types (a Windows-1252 byte) goes through the key filter:
/// printable characters, backspace, carriage return, Esc and the edit's EditKeyByTab. Other
/// control characters are editing shortcuts (copy, paste, select all) left to the edit itself.
bool isTypedCharacter(char character, char editKeyByTab);

/// The key filter for one typed character (a Windows-1252 byte). Esc clears the text through
/// edit unless the edit is read-only; every other decision is returned. The decimal separator
/// typed for "," or "." is the one of settings.
EditKeyResult filterEditKey(char key, EditXPText& edit, const EditKeyOptions& options,
                            const RegionalSettings& settings);

/// What the exit formatting needs of the edit besides its text.
struct EditExitOptions
{
    TEditType editType = etString;
    TEditAlign editAlign = etAlignNone;
    std::int32_t editLengthAlign = 0;
    std::int32_t editPrecision = 0;
};

/// The values a typed edit converts its text into.
struct EditValues
{
    std::int32_t valueInteger = 0;
    long double valueFloat = 0;
};

/// The formatting of the text when the focus leaves the edit: padding, the minus moved to the
/// front, the decimals forced, then the conversion into values. Every change is one assignment
/// through edit (each padding character one assignment). values is changed only by a
/// conversion of a non-empty numeric text: on success the value of the edit's type, on failure
/// both become 0. The decimal separator is the one of settings.
void formatEditOnExit(EditXPText& edit, const EditExitOptions& options,
                      const RegionalSettings& settings, EditValues& values);

/// The Windows-1252 character in upper case (the accented letters, "\x9A", "\x9C", "\x9E" and
/// "\xFF" included); other characters unchanged.
char cp1252UpperCase(char character);

} // namespace vek
