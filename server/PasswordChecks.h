#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vek::server {

/// The slow password checks of logins, run on threads of their own, so that the workers that
/// serve remembered credentials never wait behind them, and held so that a flood of wrong
/// passwords costs its sender time:
/// - a check waits in a bounded queue; past its bound a login is refused at once;
/// - past the checks waiting for one address or one user name, a login is refused unchecked
///   once the delay of its address and user name has passed (a few of them at a time; past
///   that, at once), so that a flood from one address waits for its answers;
/// - after a wrong password, the next check of the same address and of the same user name
///   waits a delay that doubles with each wrong password in a row (up to the longest), and a
///   right password ends the delay of both;
/// - one check at a time runs for an address and for a user name.
/// Waiting costs no thread: a check is a few strings in the queue. The threads start with the
/// first check. Thread-safe.
class PasswordChecks
{
public:
    struct Settings
    {
        /// Checks that run at once (each takes tens of megabytes for a tenth of a second).
        unsigned threads = 4;
        /// Checks waiting, in all, and for one address or one user name.
        std::size_t queued = 64;
        std::size_t queuedPerKey = 8;
        /// Logins past their share held until their delay has passed, in all.
        std::size_t held = 1024;
        /// The delay after the first wrong password in a row, and the longest.
        std::chrono::milliseconds firstDelay{250};
        std::chrono::milliseconds longestDelay{std::chrono::seconds(8)};
        /// Addresses and user names whose wrong passwords are remembered; past it those
        /// longest unheard of are forgotten.
        std::size_t remembered = 10000;
    };

    enum class Outcome {
        Right,
        Wrong,
        Refused ///< not checked: the queue was full, the client left, or the server stops
    };

    struct Check
    {
        std::string address;
        std::string user;
        /// The slow check itself: true for a right password.
        std::function<bool()> verify;
        /// True once nobody waits for the answer (the client left); may be empty.
        std::function<bool()> abandoned;
        /// Called once, from any thread, with why a refused check was not made.
        std::function<void(Outcome, const std::string& reason)> done;
    };

    explicit PasswordChecks(Settings settings);
    PasswordChecks() : PasswordChecks(Settings()) {}
    /// Refuses the checks still waiting and waits for those that run.
    ~PasswordChecks();
    PasswordChecks(const PasswordChecks&) = delete;
    PasswordChecks& operator=(const PasswordChecks&) = delete;

    /// Queues check, or refuses it at once (done on this thread) when the queue has no room.
    void submit(Check check);

    /// A right password of address and user came another way (a remembered login): ends the
    /// delays of both, as a check that found it right would.
    void rightElsewhere(const std::string& address, const std::string& user);

    /// The checks made so far.
    std::size_t made() const;
    /// The checks waiting now.
    std::size_t waiting() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vek::server
