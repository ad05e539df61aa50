/*
 * Decides whether a request may use a configured database, and with which target, user and
 * password it attaches. Both admits look up the database name first, pass the credentials straight
 * on for a target that is not embedded, and otherwise ask a cache of verified logins before a slow
 * Argon2 check. One admit runs that check on the calling thread; the other hands it to a queue and
 * answers through a callback. They share State, whose mutex guards the cache; the user and target
 * maps are filled in the constructor and read without a lock afterwards.
 */
#include "server/Access.h"

#include "server/CredentialHash.h"
#include "server/WebRouter.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <unordered_map>

namespace vek::server {
namespace {

constexpr std::size_t kMaxUsersFileBytes = 4 << 20;
// Each check takes tens of megabytes for a tenth of a second: a few at a time, so that a flood
// of wrong passwords costs time, not the server's memory.
constexpr std::ptrdiff_t kConcurrentChecks = 4;

bool isPasswordHash(const std::string& hash)
{
    // crypto_pwhash_STRBYTES counts the terminating zero, so a text of that length or more cannot
    // be one that libsodium wrote.
    return hash.size() < crypto_pwhash_STRBYTES &&
           (hash.rfind("$argon2id$", 0) == 0 || hash.rfind("$argon2i$", 0) == 0);
}

void startSodium()
{
    // sodium_init returns 1 when the library is already started, so repeated calls pass; a
    // negative result is the failure.
    if (sodium_init() < 0)
        throw Exception("libsodium cannot start");
}

} // namespace

std::vector<UserEntry> readUsersFile(const std::string& path)
{
    const std::string text = readSmallFile(path, kMaxUsersFileBytes, "users file");
    std::vector<UserEntry> users;
    std::size_t lineNumber = 0;
    for (const std::string& line : splitLines(text)) {
        // Counted before the skip below, so that blank and comment lines count too and the number
        // matches what an editor shows.
        ++lineNumber;
        // An empty line meets the first test, so line[0] is read just for a line that has
        // characters.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
            continue;
        const std::size_t colon = line.find(':');
        const std::string where = "the users file " + path + ", line " + std::to_string(lineNumber);
        // The first colon divides the line: "ana:$argon2id$..." gives colon 3, the user "ana" and
        // a hash starting at 4. A zero byte is refused because the hash later goes to libsodium as
        // a C string, which would end there.
        if (colon == std::string::npos || colon == 0 || line.find('\0') != std::string::npos ||
            !isPasswordHash(line.substr(colon + 1)))
            throw StartRefused(where + ": not user:hash (a line of vek-webserver --hash-password)");
        UserEntry entry{line.substr(0, colon), line.substr(colon + 1)};
        // Without this the second entry would vanish silently: the constructor's emplace keeps the
        // first of two equal keys.
        const bool repeated = std::any_of(users.begin(), users.end(),
                                          [&](const UserEntry& u) { return u.user == entry.user; });
        if (repeated)
            throw StartRefused(where + ": the user " + entry.user + " is named twice");
        users.push_back(std::move(entry));
    }
    return users;
}

std::string hashPassword(const std::string& password)
{
    startSodium();
    std::array<char, crypto_pwhash_STRBYTES> text{};
    // Draws a new random salt, so one password gives a different text on each call. The text
    // carries salt and limits, so verifying needs nothing else.
    if (crypto_pwhash_str(text.data(), password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception("not enough memory to hash the password");
    return text.data();
}

struct Access::State
{
    using Key = CredentialHash::Value;
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const
        {
            std::size_t value = 0;
            // The key is itself a hash, so its leading bytes (8 where size_t has 8) already spread
            // well over the buckets. They are copied because the key need not be aligned for a
            // size_t.
            std::copy_n(key.begin(), sizeof value, reinterpret_cast<unsigned char*>(&value));
            return value;
        }
    };

    std::map<std::string, std::string> targets; // NAME -> TARGET
    std::map<std::string, std::string> hashes;  // user -> hash
    FileRouter router;
    std::chrono::seconds cacheTime;
    std::size_t cacheEntries;
    Clock clock;
    CredentialHash hasher;

    mutable std::mutex mutex;
    mutable std::unordered_map<Key, std::chrono::steady_clock::time_point, KeyHash> verified;
    mutable std::counting_semaphore<kConcurrentChecks> checks{kConcurrentChecks};
    mutable std::atomic<std::size_t> verifications{0};
    mutable std::once_flag decoyMade;
    mutable std::string decoy;
    std::unique_ptr<PasswordChecks> queue;

    /// The keyed hash of user and password: the cache's key.
    Key keyOf(const std::string& user, const std::string& password) const
    {
        return hasher.of(user, password);
    }

    bool remembered(const Key& key) const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto where = verified.find(key);
        if (where == verified.end())
            return false;
        // The moment of expiry counts as expired: with a cacheTime of 60 s, a login remembered at
        // second 100 is found at 159 and erased at 160. Being found does not move the expiry.
        if (clock() < where->second)
            return true;
        verified.erase(where);
        return false;
    }

    void remember(const Key& key) const
    {
        // Either zero turns the cache off. With cacheEntries 0 the code below would go on to erase
        // the end iterator of an empty map.
        if (cacheTime.count() == 0 || cacheEntries == 0)
            return;
        const auto now = clock();
        const std::lock_guard<std::mutex> lock(mutex);
        // Expired logins go first; if the cache is still full, the one that expires soonest goes.
        // With 4096 live entries of 4096 allowed, one is dropped and the insertion brings the size
        // back to 4096.
        if (verified.size() >= cacheEntries) {
            std::erase_if(verified, [now](const auto& entry) { return entry.second <= now; });
            if (verified.size() >= cacheEntries) {
                const auto oldest = std::min_element(
                    verified.begin(), verified.end(),
                    [](const auto& left, const auto& right) { return left.second < right.second; });
                verified.erase(oldest);
            }
        }
        verified[key] = now + cacheTime;
    }

    /// The slow check; an unknown user is checked against a decoy, so that the time taken does
    /// not tell an unknown user from a wrong password: another user's hash, which costs what
    /// the users' checks cost (its answer is not used), or one made at the interactive limits.
    bool check(const std::string* hash, const std::string& password) const
    {
        if (!hash && !hashes.empty())
            hash = &hashes.begin()->second;
        if (!hash) {
            // Reached when no users are configured. If hashing throws, the flag stays unset and
            // the next caller tries again.
            std::call_once(decoyMade, [this] {
                std::array<unsigned char, 16> noise;
                randombytes_buf(noise.data(), noise.size());
                decoy = hashPassword(std::string(noise.begin(), noise.end()));
            });
            hash = &decoy;
        }
        // Both admits come through here, so the bound covers the callers' threads and the queue's
        // together.
        checks.acquire();
        ++verifications;
        const bool good =
            crypto_pwhash_str_verify(hash->c_str(), password.data(), password.size()) == 0;
        checks.release();
        return good;
    }
};

const std::string& Access::refusedCredentials()
{
    static const std::string text = "Your user name and password are not defined. Ask your "
                                    "database administrator to set up a Firebird login.";
    return text;
}

const std::string& Access::refusedBusy()
{
    static const std::string text =
        "The server has too many logins to check just now. Try again in a moment.";
    return text;
}

const std::string& Access::refusedDatabase()
{
    static const std::string text =
        "This server serves no database of that name. Ask its administrator to configure it.";
    return text;
}

Access::Access(std::vector<DatabaseEntry> databases, std::vector<UserEntry> users,
               std::chrono::seconds cacheTime, std::size_t cacheEntries, Clock clock,
               PasswordChecks::Settings checks)
    : m_state(std::make_unique<State>())
{
    m_state->queue = std::make_unique<PasswordChecks>(checks);
    startSodium();
    // Of two entries with the same name the first stays, since emplace leaves an existing key
    // alone.
    for (DatabaseEntry& entry : databases)
        m_state->targets.emplace(std::move(entry.name), std::move(entry.target));
    for (UserEntry& entry : users)
        m_state->hashes.emplace(std::move(entry.user), std::move(entry.hash));
    m_state->cacheTime = cacheTime;
    m_state->cacheEntries = cacheEntries;
    // Calling an empty std::function throws, so the default is put in once here rather than tested
    // at each use.
    m_state->clock = clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now);
}

Access::~Access()
{
    // The queued functions use m_state and the State behind it, so the queue is ended while both
    // are still whole.
    m_state->queue.reset();
}

Access::Decision Access::admit(const std::string& db, const std::string& user,
                               const std::string& password) const
{
    const auto target = m_state->targets.find(db);
    if (target == m_state->targets.end())
        return {std::nullopt, refusedDatabase(), {}, {}};
    if (!isEmbeddedTarget(target->second))
        return {target->second, {}, user, password};
    const State::Key key = m_state->keyOf(user, password);
    if (!m_state->remembered(key)) {
        const auto hash = m_state->hashes.find(user);
        const bool good =
            m_state->check(hash == m_state->hashes.end() ? nullptr : &hash->second, password);
        // A good result alone is not enough: an unknown user "zed" who sends the password of the
        // first user in the map verifies against that user's hash, and is refused here because the
        // name was not found.
        if (!good || hash == m_state->hashes.end())
            return {std::nullopt, refusedCredentials(), {}, {}};
        m_state->remember(key);
    }
    // The cache remembers the password check, not the decision, so the router is asked again for a
    // remembered login.
    return fileDecision(target->second, user, password);
}

Access::Decision Access::fileDecision(const std::string& path, const std::string& user,
                                      const std::string& password) const
{
    if (!m_state->router)
        return {path, {}, user, password};
    std::optional<FileRoute> route = m_state->router(path, user);
    // A verified user without a route gets the same text as a wrong password.
    if (!route)
        return {std::nullopt, refusedCredentials(), {}, {}};
    return {std::move(route->target), {}, std::move(route->user), std::move(route->password)};
}

void Access::routeFiles(FileRouter router)
{
    // Stored without a lock, and fileDecision reads it without one, hence the rule to set it
    // before requests come.
    m_state->router = std::move(router);
}

void Access::admit(const std::string& db, const std::string& user, const std::string& password,
                   const std::string& address, std::function<bool()> abandoned,
                   std::function<void(Decision)> done) const
{
    // The same decisions as the admit above; only the slow check is queued.
    const auto target = m_state->targets.find(db);
    if (target == m_state->targets.end())
        return done({std::nullopt, refusedDatabase(), {}, {}});
    if (!isEmbeddedTarget(target->second))
        return done({target->second, {}, user, password});
    const State::Key key = m_state->keyOf(user, password);
    if (m_state->remembered(key)) {
        // The queue did not check this login itself, so it is told of the success by address and
        // user.
        m_state->queue->rightElsewhere(address, user);
        return done(fileDecision(target->second, user, password));
    }
    const auto hash = m_state->hashes.find(user);
    const std::string* known = hash == m_state->hashes.end() ? nullptr : &hash->second;
    PasswordChecks::Check check;
    check.address = address;
    check.user = user;
    // The check runs first and known is tested after it; the other way round an unknown user would
    // be answered without the slow work. The pointer into hashes stays valid because the map is
    // not changed after construction.
    check.verify = [state = m_state.get(), known, password] {
        return state->check(known, password) && known;
    };
    check.abandoned = std::move(abandoned);
    // Everything the answer needs is copied, since the caller's references may be gone when a
    // check's thread calls this. this is held as a plain pointer, so the Access must outlive its
    // queued checks.
    check.done = [this, key, path = target->second, user, password, address,
                  done = std::move(done)](PasswordChecks::Outcome outcome,
                                          const std::string& reason) {
        if (outcome == PasswordChecks::Outcome::Right) {
            // A wrong password is not remembered, so each further try needs a check of its own.
            m_state->remember(key);
            return done(fileDecision(path, user, password));
        }
        if (outcome == PasswordChecks::Outcome::Wrong)
            return done({std::nullopt, refusedCredentials(), {}, {}});
        std::fprintf(stderr, "vek-webserver: the login of %s from %s was refused unchecked: %s\n",
                     printable(user).c_str(), address.c_str(), reason.c_str());
        std::fflush(stderr);
        done({std::nullopt, refusedBusy(), {}, {}});
    };
    // done may already have been called when this returns, as a full queue answers at once.
    m_state->queue->submit(std::move(check));
}

std::size_t Access::verifications() const
{
    return m_state->verifications;
}

} // namespace vek::server
