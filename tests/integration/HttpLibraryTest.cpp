// The HTTP client loads libcurl at its first request: a program without it starts, and a
// request made where the library is missing or broken fails with an error naming the library.
#include "support/LocalHttpServer.h"
#include "support/ProgramRun.h"
#include "support/RowName.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using vek::test::runCommand;
using vek::test::shellQuoted;

struct BrokenLibraryCase
{
    const char* name;
    const char* stub; ///< what lies under libcurl.so.4 in the library folder: a file, or a library
    const char* expected; ///< a part of the error the request fails with
};

const BrokenLibraryCase kBrokenLibraries[] = {
    {"NotALibrary", "text", "The HTTP library libcurl.so.4 cannot be loaded ("},
    {"EmptyFile", "empty", "The HTTP library libcurl.so.4 cannot be loaded ("},
    {"LibraryWithoutItsRoutines", VEK_EMPTY_LIBRARY,
     "The HTTP library does not have the routines the client calls: libcurl.so.4 lacks "
     "curl_global_init, curl_easy_init,"},
};

class HttpClientLibrary : public ::testing::TestWithParam<BrokenLibraryCase>
{
};

// The program starts (nothing loads libcurl at its start) and its request fails with the
// library's name, what is wrong with it and what to install, nothing else sent.
TEST_P(HttpClientLibrary, BrokenLibraryIsNamedInTheError)
{
    const BrokenLibraryCase& row = GetParam();
    vek::test::TemporaryFolder folder;
    const std::string library = folder.file("libcurl.so.4");
    const std::string stub = row.stub;
    if (stub == "text") {
        std::ofstream(library) << "not a library\n";
    } else if (stub == "empty") {
        std::ofstream{library};
    } else {
        std::filesystem::copy_file(stub, library);
    }
    int requests = 0;
    vek::test::LocalHttpServer http;
    http.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content("answer", "text/plain");
    });
    http.start();
    const auto run = runCommand("LD_LIBRARY_PATH=" + shellQuoted(folder.file("")) + " " +
                                shellQuoted(VEK_HTTP_POST_PROGRAM) + " " +
                                shellQuoted(http.url() + "/vek/sql") + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("EHttpError 2: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(row.expected), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("install libcurl (the Debian package libcurl4)"), std::string::npos)
        << run.out;
    EXPECT_EQ(requests, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientLibrary, ::testing::ValuesIn(kBrokenLibraries),
                         vek::test::byName);

// With the system's library the same program's request goes through.
TEST(HttpClientLibraryLoaded, RequestSucceedsWithTheSystemsLibrary)
{
    vek::test::LocalHttpServer http;
    http.server().Post(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("answer", "text/plain");
    });
    http.start();
    const auto run = runCommand(shellQuoted(VEK_HTTP_POST_PROGRAM) + " " +
                                shellQuoted(http.url() + "/vek/sql") + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "answer\n");
}

// The programs that make no request do not load libcurl at their start: it is no dependency
// of the module, the demo host or the request program.
TEST(HttpClientLibraryLoaded, NoProgramDependsOnIt)
{
    for (const char* program : {VEK_HTTP_POST_PROGRAM, VEK_HOST_PROGRAM, VEK_MODULE_LIBRARY}) {
        const auto run = runCommand("readelf -d " + shellQuoted(program) + " 2>&1");
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("(NEEDED)"), std::string::npos) << program;
        EXPECT_EQ(run.out.find("libcurl"), std::string::npos) << program << "\n" << run.out;
    }
}

} // namespace
