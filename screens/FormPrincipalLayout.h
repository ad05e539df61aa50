#pragma once

// The deliveries screen's form as a table for a face without Qt, made by
// cmake/VekFormLayout.cmake from FormPrincipal.ui, and the control identifiers the Win32 face
// gives its windows, by which a host or a test names them.

#include <cstring>

namespace vek {

/// One widget of the screen's form: its place in its parent, caption (UTF-8), font and looks.
struct FormWidget
{
    const char* name;
    const char* kind;
    const char* parent;
    int x;
    int y;
    int width;
    int height;
    const char8_t* text;
    int points;
    bool bold;
    bool red;
    bool takesFocus;
};

#include "screens/FormPrincipalLayout.inc"

/// The control identifier of the form's widget at index in kFormWidgets.
inline constexpr int kFormControlIdBase = 1000;

/// The form widget's name of a control identifier; nullptr for one of no widget.
inline const char* formWidgetNameOfId(int id)
{
    const int index = id - kFormControlIdBase;
    constexpr int count = static_cast<int>(sizeof kFormWidgets / sizeof kFormWidgets[0]);
    return index >= 0 && index < count ? kFormWidgets[index].name : nullptr;
}

/// The control identifier of the form widget's name; 0 for none.
inline int formControlIdOf(const char* name)
{
    int index = 0;
    for (const FormWidget& row : kFormWidgets) {
        if (std::strcmp(row.name, name) == 0)
            return kFormControlIdBase + index;
        ++index;
    }
    return 0;
}

} // namespace vek
