#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace vek::server {

/// "60 s", or "400 ms" for a limit of no whole seconds: a time limit as the log and the
/// cancel messages name it.
std::string durationText(std::chrono::milliseconds duration);

/// Lets another thread stop the work of one request: the HTTP core cancels it when the client
/// hangs up, its time runs out or the server stops, while the handler says, for as long as a
/// statement runs, how to stop that statement. Thread-safe.
class Cancellation
{
public:
    /// The reasons the HTTP core cancels for: phrases that follow "because".
    static std::string clientLeft();
    static std::string timeRanOut(std::chrono::milliseconds limit);
    static std::string serverStops();

    /// Marks the request cancelled for reason and calls the canceller set now, if any. Only the
    /// first call counts.
    void cancel(const std::string& reason);
    bool cancelled() const;
    /// Why it was cancelled; empty while it is not.
    std::string reason() const;
    /// What a cancelled request answers: "The statement was cancelled because " and the reason
    /// ("the client closed the connection", say).
    std::string message() const;

    /// While it lives, cancel() calls its canceller (at once when the request is cancelled
    /// already). Its end waits for a canceller that runs, so that nothing is stopped after the
    /// work it was set for has ended.
    class Running
    {
    public:
        Running(Cancellation& owner, std::function<void()> canceller);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        Cancellation& m_owner;
    };

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::string m_reason;
    std::function<void()> m_canceller;
};

} // namespace vek::server
