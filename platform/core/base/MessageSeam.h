#pragma once

#include <string>

namespace vek {

enum class MessageKind { Information, Warning, Error, Confirmation };

/// Buttons of a box, combined as flags; the answer is one of them.
enum MessageButton : int {
    ButtonOk = 1,
    ButtonCancel = 2,
    ButtonYes = 4,
    ButtonNo = 8,
};

/// One message box: its kind, caption and exact text (Windows-1252; a bare carriage return is
/// the platform's line break and stays in the text), and the buttons it offers.
struct MessageRequest
{
    MessageKind kind = MessageKind::Information;
    std::string caption;
    std::string text;
    int buttons = ButtonOk;
};

/// Where every message box of the module opens. The Qt layer installs a seam that shows real
/// boxes; tests install one that records the request and answers at once.
class MessageSeam
{
public:
    virtual ~MessageSeam() = default;
    /// Shows the box modally and returns the button chosen.
    virtual int show(const MessageRequest& request) = 0;
};

/// Installs the seam (not owned; nullptr removes it) and returns the one it replaces.
MessageSeam* setMessageSeam(MessageSeam* seam);
MessageSeam* messageSeam();

/// Shows a box through the installed seam. With no seam installed it writes the text to
/// standard error and answers the first of the buttons (Ok, Yes, No, Cancel).
int showMessage(MessageKind kind, const std::string& caption, const std::string& text,
                int buttons = ButtonOk);

/// The caption of the module's boxes: the application's title, set by the host side.
const std::string& applicationTitle();
void setApplicationTitle(std::string title);

} // namespace vek
