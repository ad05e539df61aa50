/*
 * Runs throwing lambdas through vek::guarded and checks where each failure ends up: with the
 * installed handler, or in a message box when no handler is set. The handler outlives the call
 * that installs it, so a test that installs one removes it by its token before ending; a leftover
 * would take the failure that another test expects in a box.
 */
#include "platform/core/base/ExceptionHook.h"

#include "support/RecordingMessageSeam.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Received
{
    std::string sender;
    std::string kind;
    std::string message;
};

TEST(ExceptionHook, GuardSendsEveryKindToTheHandler)
{
    std::vector<Received> received;
    const int token =
        vek::installExceptionHandler([&](const std::string& sender, const vek::Exception& failure) {
            received.push_back({sender, failure.className(), failure.what()});
        });
    vek::guarded([] { throw vek::EConvertError("'x' is not a valid integer value"); }, "EPedido");
    vek::guarded([] { throw std::runtime_error("plain"); });
    vek::guarded([] { throw 42; });
    // EAbort ends silently and does not reach the handler, which is why four throws leave three
    // records.
    vek::guarded([] { throw vek::EAbort(); });
    vek::removeExceptionHandler(token);

    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].sender, "EPedido");
    EXPECT_EQ(received[0].kind, "EConvertError");
    EXPECT_EQ(received[0].message, "'x' is not a valid integer value");
    EXPECT_EQ(received[1].kind, "Exception");
    EXPECT_EQ(received[1].message, "plain");
    EXPECT_EQ(received[2].kind, "Exception");
}

TEST(ExceptionHook, WithoutHandlerShowsAPlainBox)
{
    vek::test::RecordingMessageSeam boxes;
    vek::guarded([] { throw vek::EDatabaseError("falhou"); });
    vek::guarded([] { throw vek::EAbort(); });
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].kind, vek::MessageKind::Information);
    EXPECT_EQ(boxes.requests[0].text, "falhou");
}

TEST(ExceptionHook, RemovingAReplacedHandlerKeepsTheNewOne)
{
    int first = 0;
    int second = 0;
    const int a = vek::installExceptionHandler([&](auto&, auto&) { ++first; });
    const int b = vek::installExceptionHandler([&](auto&, auto&) { ++second; });
    // Token a went stale when the second install replaced its handler, so this call must leave the
    // handler of b in place.
    vek::removeExceptionHandler(a);
    vek::guarded([] { throw vek::Exception("x"); });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    vek::removeExceptionHandler(b);
    EXPECT_FALSE(vek::hasExceptionHandler());
}

TEST(ExceptionHook, AFailingHandlerDoesNotEscapeTheGuard)
{
    int calls = 0;
    const int token = vek::installExceptionHandler([&](auto&, auto&) {
        ++calls;
        throw std::runtime_error("handler failed");
    });
    EXPECT_NO_THROW(vek::guarded([] { throw vek::Exception("x"); }));
    vek::removeExceptionHandler(token);
    // Exactly one call: the handler's own failure is not handed back to the handler.
    EXPECT_EQ(calls, 1);
}

} // namespace
