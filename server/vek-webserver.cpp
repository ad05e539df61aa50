// vek-webserver --port P [--bind 127.0.0.1] [--encoding xml|binary] [--cert FILE --key FILE]
//
// The reference web server of the module's web protocol over a real Firebird database.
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
#include "server/Cancellation.h"
#include "server/ErrorPage.h"
#include "server/FirebirdSession.h"
#include "server/HttpServer.h"
#include "server/SessionPool.h"
#include "server/SqlHandler.h"
#include "server/WebRouter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <pthread.h>
#include <signal.h>

namespace {

struct Options
{
    int port = -1;
    std::string bind = "127.0.0.1";
    std::string encoding = "xml";
    std::string certificate;
    std::string key;
};

int usage()
{
    std::fprintf(stderr, "usage: vek-webserver --port P [--bind 127.0.0.1] [--encoding xml|binary] "
                         "[--cert FILE --key FILE]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (argument == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535)
                return false;
            options.port = static_cast<int>(port);
        } else if (argument == "--bind") {
            options.bind = value;
        } else if (argument == "--encoding") {
            if (value != "xml" && value != "binary")
                return false;
            options.encoding = value;
        } else if (argument == "--cert") {
            options.certificate = value;
        } else if (argument == "--key") {
            options.key = value;
        } else {
            return false;
        }
    }
    // A certificate goes with its key: one without the other is a mistake, not plain http.
    if (options.certificate.empty() != options.key.empty())
        return false;
    return options.port >= 0;
}

vek::server::WebAnswer login(const vek::server::FormFields& fields, vek::server::Cancellation&)
{
    try {
        vek::server::FirebirdSession session(fields.value("db"), fields.value("u"),
                                             fields.value("p"));
        return {200, "true"};
    } catch (const vek::Exception&) {
        return {200, "false"};
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return usage();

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
    router.add("login", &login,
               [](const std::string&) { return vek::server::WebAnswer{200, "false"}; });
    // Requests run on a pool of threads; each may keep an attachment of the same credentials,
    // so that under load no request pays for attaching while its neighbours reuse theirs.
    const unsigned requestThreads = std::max(8u, std::thread::hardware_concurrency());
    vek::server::SessionPool sessions(std::chrono::seconds(60), requestThreads,
                                      std::max<std::size_t>(64, requestThreads));
    router.add("sql", [encoding, &sessions](const vek::server::FormFields& fields,
                                            vek::server::Cancellation&) {
        return vek::server::answerSql(fields, encoding, sessions);
    }, [](const std::string& message) {
        return vek::server::WebAnswer{200, vek::server::errorPage(message),
                                      "text/html; charset=windows-1252"};
    });
    // Neither the password nor the statement (which may carry secrets) is logged.
    router.setLoggedFields({"db", "u", "z"});

    vek::server::HttpServer server(router, vek::server::HttpLimits(), requestThreads);
    int port = -1;
    try {
        if (!options.certificate.empty())
            server.useTls(options.certificate, options.key);
        port = server.listen(options.bind, options.port);
    } catch (const vek::Exception& failure) {
        std::fprintf(stderr, "vek-webserver: %s\n", failure.what());
        return 1;
    }
    std::thread stopper([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });
    std::printf("listening on %s:%d\n", options.bind.c_str(), port);
    std::fflush(stdout);
    server.run();
    // The server also ends without a signal: wake the stopper.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}
