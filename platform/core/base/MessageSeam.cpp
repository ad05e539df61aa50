/*
 * Passes each message box to one process-wide seam and falls back to standard error when none is
 * set, so a caller gets a button back either way.
 */
#include "platform/core/base/MessageSeam.h"

#include <cstdio>

namespace vek {
namespace {

MessageSeam* g_seam = nullptr;

// Built on first use, so a title set during another file's static initialisation already finds its
// string.
std::string& titleStorage()
{
    static std::string title;
    return title;
}

} // namespace

MessageSeam* setMessageSeam(MessageSeam* seam)
{
    MessageSeam* previous = g_seam;
    g_seam = seam;
    return previous;
}

MessageSeam* messageSeam()
{
    return g_seam;
}

int showMessage(MessageKind kind, const std::string& caption, const std::string& text,
                int buttons)
{
    const MessageRequest request{kind, caption, text, buttons};
    if (g_seam)
        return g_seam->show(request);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // Fixed preference, not flag order: Yes with Cancel (6) answers Yes, though Cancel is the
    // lower bit.
    for (const int button : {ButtonOk, ButtonYes, ButtonNo, ButtonCancel}) {
        if (buttons & button)
            return button;
    }
    return ButtonOk;
}

const std::string& applicationTitle()
{
    return titleStorage();
}

void setApplicationTitle(std::string title)
{
    titleStorage() = std::move(title);
}

} // namespace vek
