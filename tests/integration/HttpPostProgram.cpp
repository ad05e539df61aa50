// Posts one form to the address of its argument with the HTTP client and prints the answer, or
// the failure (its curl code and message) on standard error with exit status 1. Linked without
// libcurl, as the module is: the tests start it with the library missing or broken.
#include "platform/core/base/Exception.h"
#include "platform/core/http/HttpClient.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vek-test-http-post URL\n");
        return 2;
    }
    try {
        vek::HttpClient client;
        client.setConnectTimeout(std::chrono::seconds(5));
        client.setTimeout(std::chrono::seconds(10));
        std::printf("%s\n", client.post(argv[1], {"q=1"}).c_str());
        return 0;
    } catch (const vek::EHttpError& failure) {
        std::fprintf(stderr, "EHttpError %d: %s\n", failure.curlCode(), failure.what());
        return 1;
    }
}
