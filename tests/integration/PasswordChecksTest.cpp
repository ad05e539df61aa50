// The queue of the web server's password checks as a flood of wrong passwords meets it: a full
// queue refuses at once, one address or user name cannot take the whole queue (and waits for
// the refusals past its share), wrong passwords
// make the next check of their address and user name wait longer each time while others pass,
// a right one ends the wait, and a check whose client left is not made.

#include "server/PasswordChecks.h"
#include "server/Access.h"

#include "support/RowName.h"
#include "support/ServedDatabases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vek::server::PasswordChecks;
using Clock = std::chrono::steady_clock;
using Outcome = PasswordChecks::Outcome;

/// What the checks answered, for the test to wait on.
struct Answers
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<Outcome, std::string>> got;

    std::function<void(Outcome, const std::string&)> sink()
    {
        return [this](Outcome outcome, const std::string& reason) {
            std::lock_guard lock(mutex);
            got.emplace_back(outcome, reason);
            changed.notify_all();
        };
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return got.size() >= count; });
    }
    std::size_t count(Outcome outcome)
    {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count_if(
            got.begin(), got.end(), [&](const auto& entry) { return entry.first == outcome; }));
    }
};

/// Holds every check that runs until it is opened.
struct Door
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int inside = 0;

    void wait()
    {
        std::unique_lock lock(mutex);
        ++inside;
        changed.notify_all();
        changed.wait_for(lock, 10s, [this] { return open; });
    }
    void letIn()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool waitInside(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return inside >= count; });
    }
};

PasswordChecks::Check check(const std::string& address, const std::string& user, bool right,
                            Answers& answers)
{
    return {address, user, [right] { return right; }, {}, answers.sink()};
}

PasswordChecks::Settings settings(std::chrono::milliseconds firstDelay = 0ms)
{
    PasswordChecks::Settings made;
    made.threads = 2;
    made.queued = 6;
    made.queuedPerKey = 3;
    made.firstDelay = firstDelay;
    made.longestDelay = 4s;
    return made;
}

struct BoundCase
{
    const char* name;
    // Where the checks that fill the queue come from: "address" one address, many users;
    // "user" one user name, many addresses; "many" each of its own.
    std::string spread;
    std::size_t refusedAtOnce;
    std::size_t refused;
    std::string reason;
};

const BoundCase kBounds[] = {
    // Past their share they are refused unchecked, once their delay has passed: not at once,
    // so that the flood waits for its answers.
    {"OneAddressTakesItsShareOnly", "address", 0, 9,
     "3 password checks from that address are waiting"},
    {"OneUserNameTakesItsShareOnly", "user", 0, 9,
     "3 password checks of that user name are waiting"},
    {"ManyClientsFillTheQueue", "many", 6, 6, "6 password checks are waiting"},
};

class QueueBounds : public ::testing::TestWithParam<BoundCase>
{
};

TEST_P(QueueBounds, RefuseWithTheirReason)
{
    const BoundCase& row = GetParam();
    Door door;
    Answers answers;
    PasswordChecks checks(settings(100ms));
    // Two checks of other clients hold both threads.
    for (int i = 0; i < 2; ++i)
        checks.submit({"10.0.0." + std::to_string(100 + i),
                       "busy" + std::to_string(i),
                       [&door] {
                           door.wait();
                           return true;
                       },
                       {},
                       answers.sink()});
    ASSERT_TRUE(door.waitInside(2));
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        const std::string address = row.spread == "address" ? "10.0.0.1" : "10.0.1." + n;
        const std::string user = row.spread == "user" ? "ana" : "user" + n;
        checks.submit(check(address, user, false, answers));
    }
    EXPECT_EQ(answers.count(Outcome::Refused), row.refusedAtOnce);
    door.letIn();
    ASSERT_TRUE(answers.waitFor(14, 10s));
    EXPECT_EQ(answers.count(Outcome::Refused), row.refused);
    EXPECT_EQ(answers.count(Outcome::Wrong), 12 - row.refused);
    {
        std::lock_guard lock(answers.mutex);
        const auto refusal = std::find_if(answers.got.begin(), answers.got.end(),
                                          [](auto& got) { return got.first == Outcome::Refused; });
        ASSERT_NE(refusal, answers.got.end());
        EXPECT_EQ(refusal->second, row.reason);
    }
    EXPECT_EQ(checks.waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, QueueBounds, ::testing::ValuesIn(kBounds), vek::test::byName);

/// When each of count checks of address and user ran, from the first submitted.
std::vector<std::chrono::milliseconds> timesOfChecks(PasswordChecks& checks, int count,
                                                     const std::string& address,
                                                     const std::string& user, bool right)
{
    std::vector<std::chrono::milliseconds> times;
    const auto started = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::promise<void> ran;
        checks.submit({address,
                       user,
                       [right] { return right; },
                       {},
                       [&ran](Outcome, const std::string&) { ran.set_value(); }});
        if (ran.get_future().wait_for(20s) != std::future_status::ready)
            break;
        times.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
    }
    return times;
}

TEST(PasswordDelays, GrowWithEachWrongPasswordOfAnAddress)
{
    PasswordChecks checks(settings(150ms));
    // Each from another user name: the address alone is delayed.
    std::vector<std::chrono::milliseconds> times;
    const auto started = Clock::now();
    for (int i = 0; i < 4; ++i) {
        std::promise<void> ran;
        checks.submit({"10.0.0.1",
                       "user" + std::to_string(i),
                       [] { return false; },
                       {},
                       [&ran](Outcome, const std::string&) { ran.set_value(); }});
        ASSERT_EQ(ran.get_future().wait_for(20s), std::future_status::ready);
        times.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
    }
    // The first at once, then after 150, 300 and 600 ms more: 1050 ms at least in all.
    EXPECT_LT(times[0], 150ms);
    EXPECT_GE(times[1], 150ms);
    EXPECT_GE(times[2], 450ms);
    EXPECT_GE(times[3], 1050ms);
}

TEST(PasswordDelays, GrowWithEachWrongPasswordOfAUserName)
{
    PasswordChecks checks(settings(150ms));
    std::vector<std::chrono::milliseconds> times;
    const auto started = Clock::now();
    for (int i = 0; i < 3; ++i) {
        std::promise<void> ran;
        checks.submit({"10.0.0." + std::to_string(i),
                       "ana",
                       [] { return false; },
                       {},
                       [&ran](Outcome, const std::string&) { ran.set_value(); }});
        ASSERT_EQ(ran.get_future().wait_for(20s), std::future_status::ready);
        times.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
    }
    EXPECT_GE(times[1], 150ms);
    EXPECT_GE(times[2], 450ms);
}

TEST(PasswordDelays, ARightPasswordEndsTheDelay)
{
    PasswordChecks checks(settings(400ms));
    const auto wrong = timesOfChecks(checks, 2, "10.0.0.1", "ana", false);
    ASSERT_EQ(wrong.size(), 2u);
    // The right one waits out the delay the wrong ones left ...
    const auto right = timesOfChecks(checks, 1, "10.0.0.1", "ana", true);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_GE(right[0], 700ms);
    // ... and the next checks of both wait no more.
    const auto after = timesOfChecks(checks, 2, "10.0.0.1", "ana", true);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_LT(after[1], 350ms);
}

// A remembered login is a right password too: it ends the delays of its address and user.
TEST(PasswordDelays, ARememberedLoginEndsTheDelay)
{
    PasswordChecks checks(settings(2s));
    ASSERT_EQ(timesOfChecks(checks, 1, "10.0.0.1", "ana", false).size(), 1u);
    checks.rightElsewhere("10.0.0.1", "ana");
    const auto after = timesOfChecks(checks, 1, "10.0.0.1", "beto", false);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_LT(after[0], 1s);
}

// While one address waits out its delay, a check of another address and user runs at once.
TEST(PasswordDelays, OthersPassAFloodersWait)
{
    // The answers outlive the checks, whose end refuses what still waits.
    Answers flood;
    PasswordChecks checks(settings(3s));
    ASSERT_EQ(timesOfChecks(checks, 1, "10.0.0.1", "SYSDBA", false).size(), 1u);
    checks.submit(check("10.0.0.1", "SYSDBA", false, flood));
    checks.submit(check("10.0.0.1", "outro", false, flood));
    const auto other = timesOfChecks(checks, 1, "10.0.0.2", "ana", true);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_LT(other[0], 1s);
    EXPECT_EQ(flood.count(Outcome::Wrong), 0u);
}

TEST(PasswordChecksQueue, CheckWhoseClientLeftIsNotMade)
{
    PasswordChecks checks(settings(2s));
    ASSERT_EQ(timesOfChecks(checks, 1, "10.0.0.1", "ana", false).size(), 1u);
    std::atomic<bool> left{false};
    std::atomic<bool> verified{false};
    std::promise<std::string> answered;
    checks.submit({"10.0.0.1", "ana",
                   [&verified] {
                       verified = true;
                       return false;
                   },
                   [&left] { return left.load(); },
                   [&answered](Outcome outcome, const std::string& reason) {
                       answered.set_value(outcome == Outcome::Refused ? reason : "checked");
                   }});
    std::this_thread::sleep_for(200ms);
    left = true;
    auto answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(answer.get(), "the client left");
    EXPECT_FALSE(verified);
    EXPECT_EQ(checks.made(), 1u);
}

TEST(PasswordChecksQueue, EndRefusesWhatWaits)
{
    Answers answers;
    {
        PasswordChecks checks(settings(5s));
        ASSERT_EQ(timesOfChecks(checks, 1, "10.0.0.1", "ana", false).size(), 1u);
        checks.submit(check("10.0.0.1", "ana", true, answers));
    }
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].first, Outcome::Refused);
    EXPECT_EQ(answers.got[0].second, "the server stops");
}

// The access rules through the queue: remembered logins are decided on the caller's thread
// while a check is held; a full queue refuses with its own text.
TEST(AccessLater, RememberedLoginsNeverWaitForAHeldCheck)
{
    const std::vector<vek::server::DatabaseEntry> databases = {{"vendas", "/srv/vendas.fdb"}};
    const std::vector<vek::server::UserEntry> users = {
        {"ana", vek::test::fastPasswordHash("certa")},
        {"beto", vek::test::fastPasswordHash("outra")}};
    PasswordChecks::Settings few = settings(3s);
    few.threads = 1;
    few.queued = 2;
    const vek::server::Access access(databases, users, 300s, 100, {}, few);
    ASSERT_TRUE(access.admit("vendas", "ana", "certa").target);
    const auto decide = [&](const std::string& user, const std::string& password,
                            const std::string& address) {
        auto decided = std::make_shared<std::promise<vek::server::Access::Decision>>();
        auto future = decided->get_future();
        access.admit("vendas", user, password, address, {},
                     [decided](vek::server::Access::Decision decision) {
                         decided->set_value(std::move(decision));
                     });
        return future;
    };
    auto first = decide("beto", "errada", "10.0.0.9");
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(first.get().refusal, vek::server::Access::refusedCredentials());
    // The next two wait out the delay of that address and user in the queue of two; the
    // third finds it full.
    auto second = decide("beto", "errada2", "10.0.0.9");
    auto third = decide("beto", "outra", "10.0.0.9");
    auto fourth = decide("beto", "errada4", "10.0.0.9");
    ASSERT_EQ(fourth.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(fourth.get().refusal, vek::server::Access::refusedBusy());
    auto remembered = decide("ana", "certa", "10.0.0.9");
    ASSERT_EQ(remembered.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(remembered.get().target);
    EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(access.verifications(), 2u);
}

} // namespace
