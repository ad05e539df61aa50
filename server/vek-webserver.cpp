// vek-webserver --port P [--database NAME=TARGET ...] [--users FILE] [--config FILE] [...]
// (--help lists every option)
//
// The reference web server of the module's web protocol over real Firebird databases. It serves
// only the databases it is configured for: a request's db must be a configured NAME, and the
// server attaches to that name's TARGET; for a file of the embedded engine the user and
// password must verify against the users file, for a Firebird server Firebird checks them.
// POST .../<module>/login with the fields db, u, p answers "true" when those credentials
// attach to that database, else "false". POST .../<module>/sql with the fields z, db, u, p, q
// runs q there in one transaction: a select answers a data packet (XML unless --encoding
// binary; zlib-compressed when z is true), another statement an empty body, a failure the
// error page with Firebird's message. Requests run at once on the server's threads, each on an
// attachment of its own; a statement's attachment is kept for the next statement with the same
// database, user and password (a minute at most unused). With --port 0 the system picks a free port; the
// port in use is printed on standard output ("listening on HOST:PORT") once the server
// accepts requests. One line per request goes to standard error, never the password.
// With --cert and --key (PEM files: the certificate chain, then its private key) it speaks
// https only.

#include "platform/core/base/Exception.h"
#include "platform/core/firebird/EmbeddedEngine.h"
#include "server/Access.h"
#include "server/AccessRoutes.h"
#include "server/ServerOptions.h"
#include "server/SessionPool.h"
#include "server/WebRouter.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>

namespace {

using vek::server::ServerOptions;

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

/// An https server when a certificate is given, else a plain one; null when the certificate
/// or the key cannot be read.
std::unique_ptr<httplib::Server> makeServer(const ServerOptions& options)
{
    if (options.certificate.empty())
        return std::make_unique<httplib::Server>();
    auto server =
        std::make_unique<httplib::SSLServer>(options.certificate.c_str(), options.key.c_str());
    if (!server->is_valid()) {
        std::fprintf(stderr, "vek-webserver: cannot use the certificate %s with the key %s\n",
                     options.certificate.c_str(), options.key.c_str());
        return nullptr;
    }
    return server;
}

} // namespace

int main(int argc, char** argv)
{
    ServerOptions options;
    std::unique_ptr<vek::server::Access> access;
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
    // other thread starts so that none of them receives the signal.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Database files open here may be open in the user's other programs at the same time.
    try {
        vek::prepareEmbeddedEngine();
    } catch (const vek::Exception& failure) {
        std::fprintf(stderr, "vek-webserver: %s\n", failure.what());
        return 1;
    }

    vek::server::WebRouter router;
    const vek::PacketEncoding encoding =
        options.encoding == "binary" ? vek::PacketEncoding::Binary : vek::PacketEncoding::Xml;
    router.add("login", [&access](const vek::server::FormFields& fields) {
        return vek::server::answerAdmittedLogin(fields, *access);
    });
    // Requests run on a pool of threads; each may keep an attachment of the same credentials,
    // so that under load no request pays for attaching while its neighbours reuse theirs.
    const unsigned requestThreads = options.workerThreads();
    vek::server::SessionPool sessions(std::chrono::seconds(60), requestThreads,
                                      std::max<std::size_t>(64, requestThreads));
    router.add("sql", [encoding, &sessions, &access](const vek::server::FormFields& fields) {
        return vek::server::answerAdmittedSql(fields, *access, encoding, sessions);
    });
    // Neither the password nor the statement (which may carry secrets) is logged.
    router.setLoggedFields({"db", "u", "z"});

    const std::unique_ptr<httplib::Server> tlsOrPlain = makeServer(options);
    if (!tlsOrPlain)
        return 1;
    httplib::Server& server = *tlsOrPlain;
    server.new_task_queue = [requestThreads] { return new httplib::ThreadPool(requestThreads); };
    // An answer goes out in parts (headers, body, TLS records): without this the last part of
    // each answer on a kept connection waits for the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    // A client keeps its connection for the next request; a worker waits on a kept connection
    // while it is idle, so the wait is short, and a busy client gives its worker up after a
    // hundred requests.
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(2);
    router.install(server);

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(options.bind.c_str());
    } else if (!server.bind_to_port(options.bind.c_str(), port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "vek-webserver: cannot listen on %s:%d\n", options.bind.c_str(),
                     options.port);
        return 1;
    }
    std::atomic<bool> listenEnded{false};
    std::thread stopper([&server, &listenEnded, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // A signal that comes before the server runs would find nothing to stop, and the
        // server would then run on: wait until it runs (or has given up).
        while (!server.is_running() && !listenEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    });
    std::printf("listening on %s:%d\n", options.bind.c_str(), port);
    std::fflush(stdout);
    const bool ok = server.listen_after_bind();
    listenEnded = true;
    if (stopper.joinable()) {
        // The server also ends without a signal (a listen failure): wake the stopper.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return ok ? 0 : 1;
}
