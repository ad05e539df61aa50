#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vek {

/// Ctrl+C (SIGINT) and SIGTERM as a request to close the host, read on the user-interface
/// thread from the event loop. Both signals are blocked in every thread of the process and read
/// from a signal descriptor, so that no handler runs inside a thread of a library: the Firebird
/// client installs handlers of its own that shut its engine down under the open screens, and a
/// handler that interrupts one of the engine's threads leaves a later detach spinning.
class HostSignals : public QObject
{
    Q_OBJECT

public:
    /// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread started after it.
    /// Call first thing in main, before any library starts a thread.
    static void blockBeforeThreadsStart();

    /// onSignal runs with the signal's number on the thread that created this object.
    explicit HostSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~HostSignals() override;
    HostSignals(const HostSignals&) = delete;
    HostSignals& operator=(const HostSignals&) = delete;

private:
    void readSignals();

    std::function<void(int)> m_onSignal;
    int m_descriptor = -1;
    QSocketNotifier* m_notifier = nullptr;
};

/// Answers the application's active modal window as its user would to get out: a message box
/// with its cancel or only button (Escape), any other dialog rejected. Returns false when no
/// modal window is up. A window that stays up after Escape is rejected at the next call.
bool dismissModalWindow();

} // namespace vek
