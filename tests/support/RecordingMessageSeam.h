#pragma once

#include "platform/core/base/MessageSeam.h"

#include <functional>
#include <vector>

namespace vek::test {

/// Records every box and answers at once; installed for its lifetime.
class RecordingMessageSeam : public MessageSeam
{
public:
    RecordingMessageSeam() : m_previous(setMessageSeam(this)) {}
    ~RecordingMessageSeam() override { setMessageSeam(m_previous); }
    RecordingMessageSeam(const RecordingMessageSeam&) = delete;
    RecordingMessageSeam& operator=(const RecordingMessageSeam&) = delete;

    int show(const MessageRequest& request) override
    {
        requests.push_back(request);
        if (onShow)
            onShow();
        return answer ? answer : ((request.buttons & ButtonYes) ? ButtonYes : ButtonOk);
    }

    std::vector<MessageRequest> requests;
    int answer = 0; ///< 0 answers Yes when offered, else Ok
    /// Runs while the box counts as up, as the user's input during a modal box would.
    std::function<void()> onShow;

private:
    MessageSeam* m_previous;
};

} // namespace vek::test
