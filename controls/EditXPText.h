#pragma once

#include <string>

namespace vek {

/// The text of an edit as the typed-input rules read and assign it (Windows-1252 bytes). Each
/// setText is one assignment of the edit's text and raises the edit's change notification; text
/// always answers the edit's current text, so a change handler that alters it is seen by the
/// next step.
class EditXPText
{
public:
    virtual ~EditXPText() = default;
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
};

} // namespace vek
