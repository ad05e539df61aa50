#include "platform/win32/Win32MessageSeam.h"

#include "platform/core/base/MessageSeam.h"
#include "platform/win32/Win32Cp1252.h"

#include <windows.h>

namespace vek::win32 {
namespace {

UINT styleOf(const MessageRequest& request)
{
    UINT style = MB_TASKMODAL;
    switch (request.kind) {
    case MessageKind::Information:
        style |= MB_ICONINFORMATION;
        break;
    case MessageKind::Warning:
        style |= MB_ICONWARNING;
        break;
    case MessageKind::Error:
        style |= MB_ICONERROR;
        break;
    case MessageKind::Confirmation:
        style |= MB_ICONQUESTION;
        break;
    }
    const int buttons = request.buttons;
    if ((buttons & ButtonYes) && (buttons & ButtonNo))
        style |= (buttons & ButtonCancel) ? MB_YESNOCANCEL : MB_YESNO;
    else if ((buttons & ButtonOk) && (buttons & ButtonCancel))
        style |= MB_OKCANCEL;
    else
        style |= MB_OK;
    return style;
}

int answerOf(int pressed)
{
    switch (pressed) {
    case IDYES:
        return ButtonYes;
    case IDNO:
        return ButtonNo;
    case IDCANCEL:
        return ButtonCancel;
    default:
        return ButtonOk;
    }
}

// Real boxes: the text exactly as the module has it, a bare carriage return being the system's
// own line break in a box.
class Win32MessageSeam : public MessageSeam
{
public:
    int show(const MessageRequest& request) override
    {
        const std::wstring text = wideFromCp1252(request.text);
        const std::wstring caption = wideFromCp1252(request.caption);
        // The control that had the focus has it again once the box is gone (the system gives
        // it back to the active window itself, not to the control inside it).
        const HWND focused = ::GetFocus();
        const int pressed =
            ::MessageBoxW(::GetActiveWindow(), text.c_str(), caption.c_str(), styleOf(request));
        if (focused && ::IsWindow(focused))
            ::SetFocus(focused);
        return answerOf(pressed);
    }
};

} // namespace

void installWin32MessageSeamIfNone()
{
    static Win32MessageSeam seam;
    if (!messageSeam())
        setMessageSeam(&seam);
}

} // namespace vek::win32
