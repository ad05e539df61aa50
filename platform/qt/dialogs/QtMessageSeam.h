#pragma once

#include "platform/core/base/MessageSeam.h"

namespace vek::qt {

/// The seam that shows real Qt message boxes, modal to the active window. A bare carriage
/// return of the text becomes a line break on screen only.
class QtMessageSeam : public MessageSeam
{
public:
    int show(const MessageRequest& request) override;
};

/// Installs a process-wide QtMessageSeam unless a seam is already installed (tests install a
/// recorder first).
void installQtMessageSeamIfNone();

} // namespace vek::qt
