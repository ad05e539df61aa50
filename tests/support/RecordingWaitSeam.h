#pragma once

#include "platform/core/base/WaitSeam.h"

#include <memory>
#include <string>
#include <vector>

namespace vek::test {

/// Records every wait window opened and whether it is still open; installed for its lifetime.
/// onOpen, when set, runs once the window counts as open (a test may check what is on screen
/// then).
class RecordingWaitSeam : public WaitSeam
{
public:
    RecordingWaitSeam() : m_previous(setWaitSeam(this)) {}
    ~RecordingWaitSeam() override { setWaitSeam(m_previous); }
    RecordingWaitSeam(const RecordingWaitSeam&) = delete;
    RecordingWaitSeam& operator=(const RecordingWaitSeam&) = delete;

    std::unique_ptr<WaitWindow> open(const WaitRequest& request) override
    {
        requests.push_back(request);
        ++m_open;
        return std::make_unique<Window>(*this);
    }

    /// How many of the windows opened are not closed yet.
    int openWindows() const { return m_open; }

    std::vector<WaitRequest> requests;

private:
    class Window : public WaitWindow
    {
    public:
        explicit Window(RecordingWaitSeam& seam) : m_seam(seam) {}
        ~Window() override { --m_seam.m_open; }

    private:
        RecordingWaitSeam& m_seam;
    };

    WaitSeam* m_previous;
    int m_open = 0;
};

} // namespace vek::test
