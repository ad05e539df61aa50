// vek-webserver --port P [--database NAME=TARGET ...] [--users FILE] [--config FILE] [...]
// (--help lists every option)
//
// The reference web server of the module's web protocol over real Firebird databases. It serves
// only the databases it is configured for: a request's db must be a configured NAME, and the
// server attaches to that name's TARGET; for a database file the user and password must verify
// against the users file, and the file is then attached through a Firebird server that this
// process runs for its files, as that user with a password only this process knows (so that
// the engine holds every statement to the user's grants); for a Firebird server's database
// Firebird checks them.
// POST .../<module>/login with the fields db, u, p answers "true" when those credentials
// attach to that database, else "false". POST .../<module>/sql with the fields z, db, u, p, q
// runs q there in one transaction: a select answers a data packet (XML unless --encoding
// binary; zlib-compressed when z is true), another statement an empty body, a failure the
// error page with Firebird's message. Requests run at once on the server's threads, each on an
// attachment of its own; a statement's attachment is kept for the next statement with the same
// database, user and password (a minute at most unused). With --port 0 the system picks a free
// port; the port in use is printed on standard output ("listening on HOST:PORT") once the server
// accepts requests. One line per request goes to standard error, never the password.
// With --cert and --key (PEM files: the certificate chain, then its private key) it speaks
// https only.

#include "platform/core/base/Exception.h"
#include "platform/core/firebird/EmbeddedEngine.h"
#include "server/Access.h"
#include "server/AccessRoutes.h"
#include "server/EngineServer.h"
#include "server/HttpServer.h"
#include "server/MemoryRelease.h"
#include "server/ServerOptions.h"
#include "server/SessionPool.h"
#include "server/WebRouter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>

namespace {

using vek::server::ServerOptions;

/// The part of the stop time left for the files' Firebird server to stop (EngineServer gives
/// it that long after SIGTERM, then kills it).
constexpr std::chrono::seconds kEngineStop{3};

/// Runs work on a thread of its own: the end of the process waits for it only for a time.
/// Work still running then is left behind, and the process ends with _Exit.
std::future<void> onItsOwn(std::function<void()> work)
{
    std::packaged_task<void()> task(std::move(work));
    std::future<void> ended = task.get_future();
    std::thread(std::move(task)).detach();
    return ended;
}

/// --hash-password USER: one line of standard input, the password, becomes the users file's
/// line "USER:HASH" on standard output.
int printPasswordHash(const std::string& user)
{
    std::string password;
    if (!std::getline(std::cin, password) && password.empty()) {
        std::fprintf(stderr, "vek-webserver: --hash-password: no password on standard input\n");
        return 2;
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty()) {
        std::fprintf(stderr, "vek-webserver: --hash-password: the password is empty\n");
        return 2;
    }
    try {
        const std::string line = user + ":" + vek::server::hashPassword(password);
        std::printf("%s\n", line.c_str());
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vek-webserver: %s\n", failure.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    ServerOptions options;
    std::unique_ptr<vek::server::Access> access;
    std::vector<std::string> userNames;
    try {
        options = vek::server::parseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::fputs(vek::server::usageText().c_str(), stdout);
            return 0;
        }
        if (!options.hashPasswordUser.empty())
            return printPasswordHash(options.hashPasswordUser);
        std::vector<vek::server::UserEntry> users;
        if (!options.usersPath.empty())
            users = vek::server::readUsersFile(options.usersPath);
        for (const vek::server::UserEntry& user : users)
            userNames.push_back(user.user);
        access = std::make_unique<vek::server::Access>(options.databases, std::move(users),
                                                       options.credentialCache);
    } catch (const vek::server::OptionError& failure) {
        std::fprintf(stderr, "vek-webserver: %s\n(vek-webserver --help lists the options)\n",
                     failure.what());
        return 2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vek-webserver: %s\n", failure.what());
        return 1;
    }

    // SIGTERM and SIGINT are taken by one thread that stops the server; blocked before any
    // other thread starts (the password checks' start with the first login) so that none of
    // them receives the signal.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    vek::server::releaseFreedMemoryPromptly();
    // Database files open here may be open in the user's other programs at the same time.
    try {
        vek::prepareEmbeddedEngine();
    } catch (const vek::Exception& failure) {
        std::fprintf(stderr, "vek-webserver: %s\n", failure.what());
        return 1;
    }
    // Database files are served through a Firebird server of this process's own, which checks
    // every attachment's password (a statement's own attachments included) and holds each user
    // to the database's grants; it starts before any thread does.
    std::unique_ptr<vek::server::EngineServer> engine;
    try {
        vek::server::EngineServer::Settings settings;
        for (const vek::server::DatabaseEntry& entry : options.databases) {
            if (vek::server::isEmbeddedTarget(entry.target))
                settings.files.push_back(entry);
        }
        if (!settings.files.empty()) {
            settings.users = userNames;
            settings.program = options.firebirdServer;
            engine = std::make_unique<vek::server::EngineServer>(std::move(settings));
            access->routeFiles([&engine](const std::string& path, const std::string& user)
                                   -> std::optional<vek::server::Access::FileRoute> {
                const std::string address = engine->address(path);
                const std::string secret = engine->secret(user);
                if (address.empty() || secret.empty())
                    return std::nullopt;
                return vek::server::Access::FileRoute{address, user, secret};
            });
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vek-webserver: %s\n", failure.what());
        return 1;
    }

    vek::server::WebRouter router;
    const vek::PacketEncoding encoding =
        options.encoding == "binary" ? vek::PacketEncoding::Binary : vek::PacketEncoding::Xml;
    // Requests run on a pool of threads; each may keep an attachment of the same credentials,
    // so that under load no request pays for attaching while its neighbours reuse theirs.
    const unsigned requestThreads = options.workerThreads();
    vek::server::SessionPool sessions(vek::server::SessionPool::kIdleLimit, requestThreads,
                                      std::max<std::size_t>(64, requestThreads));
    vek::server::addProtocolRoutes(router, *access, encoding, sessions, options.sql);

    vek::server::HttpLimits limits = options.http;
    // The files' server stops after the web server, within the same stop time: it is given
    // up to 3 s of it (then killed).
    if (engine)
        limits.stopTime = std::max<std::chrono::milliseconds>(std::chrono::seconds(1),
                                                              limits.stopTime - kEngineStop);
    vek::server::HttpServer server(router, limits, requestThreads);
    int port = -1;
    try {
        if (!options.certificate.empty())
            server.useTls(options.certificate, options.key);
        port = server.listen(options.bind, options.port);
    } catch (const vek::Exception& failure) {
        std::fprintf(stderr, "vek-webserver: %s\n", failure.what());
        return 1;
    }
    // When the stop was asked first: the whole end, the files' server's included, is held to
    // the stop time from then.
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> stopAsked{0};
    const auto stop = [&server, &stopAsked] {
        Clock::rep none = 0;
        stopAsked.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
        server.stop();
    };
    std::thread stopper([&stop, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        stop();
    });
    std::atomic<bool> engineFailed{false};
    if (engine) {
        engine->supervise(
            [&stop, &engineFailed](const std::string& message) {
                std::fprintf(stderr, "vek-webserver: %s\n", message.c_str());
                engineFailed = true;
                stop();
            },
            // The kept attachments were to the server that ended: the next requests attach anew.
            [&sessions] { sessions.clear(); });
    }
    std::printf("listening on %s:%d\n", options.bind.c_str(), port);
    std::fflush(stdout);
    server.run();
    const int status = engineFailed ? 1 : 0;
    const Clock::rep asked = stopAsked;
    const Clock::time_point stopEnd =
        (asked != 0 ? Clock::time_point(Clock::duration(asked)) + options.http.stopTime
                    : Clock::now() + kEngineStop);
    if (engine)
        engine->endSupervision();
    // Past the stop time with a statement that ignored its cancel: end now, as a stop must
    // (the engine's files are written as they go, and what did not commit rolls back). The
    // files' server is stopped first, as it would be at a normal end.
    if (server.stoppedWithHandlersRunning()) {
        engine.reset();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    // The kept attachments are detached before the files' server stops. A server that no
    // longer answers (stopped, say) holds a detach for ever: the detaching gets what is left
    // of the stop time but the files' server's part, and what outlasts it is left to the end
    // of the process, whose closed connections the servers see.
    std::future<void> detached = onItsOwn([&sessions] { sessions.clear(); });
    const bool detachedInTime =
        detached.wait_until(stopEnd - (engine ? kEngineStop : std::chrono::seconds(0))) ==
        std::future_status::ready;
    if (!detachedInTime)
        std::fprintf(stderr, "vek-webserver: the kept attachments are not detached within the "
                             "stop time (their server does not answer): cut\n");
    // Once the files' server has stopped, the attachments to it are gone as well.
    engine.reset();
    if (!detachedInTime && detached.wait_until(stopEnd) != std::future_status::ready) {
        std::fprintf(stderr, "vek-webserver: stopped at the end of the stop time with attachments "
                             "not detached\n");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    // The server also ends without a signal: wake the stopper.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return status;
}
