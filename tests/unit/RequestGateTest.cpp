// The web server's decision on a request's headers: which requests are refused with which
// status, which are answered at once, and which get their body read.
#include "server/RequestGate.h"
#include "server/Cancellation.h"
#include "server/WebRouter.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

namespace {

using vek::server::GateDecision;
using vek::server::RequestHead;
using Kind = GateDecision::Kind;

using vek::test::byName;

// One request head and the decision expected for it. The status is compared only for requests that
// are answered or refused, so rows that are read carry 0.
struct GateCase
{
    const char* name;
    RequestHead head;
    // Whether the server is shutting down when the headers arrive.
    bool stopping;
    Kind kind;
    int status;
    bool keepAlive;
    // Whether the client is to be told to go ahead and send its body.
    bool sendContinue;
};

// A form post that passes every check, so that each row can change just what it is about.
RequestHead post(std::string_view target)
{
    RequestHead head;
    head.method = "POST";
    head.target = target;
    head.fieldCount = 3;
    head.keepAlive = true;
    head.contentLength = 20;
    head.contentType = "application/x-www-form-urlencoded";
    return head;
}

// Works on a copy of the head. The change is a plain function pointer, so the lambdas in the table
// cannot capture anything.
RequestHead with(RequestHead head, void (*change)(RequestHead&))
{
    change(head);
    return head;
}

// A request without a body: it has neither length nor content type.
RequestHead get(std::string_view target)
{
    RequestHead head;
    head.method = "GET";
    head.target = target;
    head.fieldCount = 1;
    head.keepAlive = true;
    return head;
}

// The limits behind the rows are set in the test below: 10 header fields and 1000 bytes of body.
// The rows also fix which check wins. Too many fields come before a foreign origin, an origin is
// refused even on the health check, and stopping comes before an unknown action. The action is the
// part after the slash in the path, and the path ends at the question mark, so "/vek?/sql" names
// none.
const GateCase kGateCases[] = {
    {"FormPostIsRead", post("/vek/sql"), false, Kind::Read, 0, false, false},
    {"QueryPartIsNotThePath", post("/vek/login?x=1"), false, Kind::Read, 0, false, false},
    {"PostWithoutTypeIsRead", with(post("/vek/sql"), [](RequestHead& h) { h.contentType.reset(); }),
     false, Kind::Read, 0, false, false},
    {"FormTypeWithCharsetInAnyCaseIsRead",
     with(post("/vek/sql"),
          [](RequestHead& h) { h.contentType = "Application/X-WWW-Form-Urlencoded; charset=x"; }),
     false, Kind::Read, 0, false, false},
    {"ChunkedBodyWithoutLengthIsRead",
     with(post("/vek/sql"), [](RequestHead& h) { h.contentLength.reset(); }), false, Kind::Read, 0,
     false, false},
    {"ExpectContinueGetsContinue",
     with(post("/vek/sql"), [](RequestHead& h) { h.expect = "100-Continue"; }), false, Kind::Read,
     0, false, true},
    {"OtherExpectationGetsNoContinue",
     with(post("/vek/sql"), [](RequestHead& h) { h.expect = "200-ok"; }), false, Kind::Read, 0,
     false, false},
    {"BodyAtTheLimitIsRead", with(post("/vek/sql"), [](RequestHead& h) { h.contentLength = 1000; }),
     false, Kind::Read, 0, false, false},
    {"BodyPastTheLimitIs413",
     with(post("/vek/sql"), [](RequestHead& h) { h.contentLength = 1001; }), false, Kind::Refuse,
     413, false, false},
    {"HugeAnnouncedBodyIs413",
     with(post("/vek/sql"), [](RequestHead& h) { h.contentLength = UINT64_MAX; }), false,
     Kind::Refuse, 413, false, false},
    {"JsonBodyIs415",
     with(post("/vek/sql"), [](RequestHead& h) { h.contentType = "application/json"; }), false,
     Kind::Refuse, 415, false, false},
    {"EmptyContentTypeIs415", with(post("/vek/sql"), [](RequestHead& h) { h.contentType = ""; }),
     false, Kind::Refuse, 415, false, false},
    {"FieldsAtTheLimitAreRead", with(post("/vek/sql"), [](RequestHead& h) { h.fieldCount = 10; }),
     false, Kind::Read, 0, false, false},
    {"FieldsPastTheLimitAre431", with(post("/vek/sql"), [](RequestHead& h) { h.fieldCount = 11; }),
     false, Kind::Refuse, 431, false, false},
    {"TooManyFieldsWinOverOrigin",
     with(post("/vek/sql"),
          [](RequestHead& h) {
              // Two reasons to refuse at once. The expected 431 shows that the number of fields is
              // checked before the origin.
              h.fieldCount = 11;
              h.hasOrigin = true;
          }),
     false, Kind::Refuse, 431, false, false},
    {"OriginIs403", with(post("/vek/sql"), [](RequestHead& h) { h.hasOrigin = true; }), false,
     Kind::Refuse, 403, false, false},
    {"OriginOnHealthIs403", with(get("/health"), [](RequestHead& h) { h.hasOrigin = true; }), false,
     Kind::Refuse, 403, false, false},
    {"HealthIs200Kept", get("/health"), false, Kind::Answer, 200, true, false},
    {"HealthOnClosingConnectionIsNotKept",
     with(get("/health"), [](RequestHead& h) { h.keepAlive = false; }), false, Kind::Answer, 200,
     false, false},
    {"HealthWithQueryIs200", get("/health?now"), false, Kind::Answer, 200, true, false},
    {"HealthWhileStoppingIs503", get("/health"), true, Kind::Answer, 503, false, false},
    {"PostToHealthIs404", post("/health"), false, Kind::Refuse, 404, false, false},
    {"LowerCaseGetIs404", with(get("/health"), [](RequestHead& h) { h.method = "get"; }), false,
     Kind::Refuse, 404, false, false},
    {"GetOfAnActionIs404", get("/vek/sql"), false, Kind::Refuse, 404, false, false},
    {"UnknownActionIs404", post("/vek/drop"), false, Kind::Refuse, 404, false, false},
    {"ActionWithoutAPartBeforeIs404", post("/sql"), false, Kind::Refuse, 404, false, false},
    {"ActionAfterQueryIs404", post("/vek?/sql"), false, Kind::Refuse, 404, false, false},
    {"EmptyTargetIs404", post(""), false, Kind::Refuse, 404, false, false},
    // Its headers came after the stop: answered, never run, so a balancer may send it on.
    {"ActionWhileStoppingIs503", post("/vek/sql"), true, Kind::Refuse, 503, false, false},
    {"UnknownWhileStoppingIs503", post("/vek/drop"), true, Kind::Refuse, 503, false, false},
};

class RequestGate : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(RequestGate, DecidesAsTheServerAnswers)
{
    const GateCase& row = GetParam();
    vek::server::WebRouter router;
    // The handler does nothing, because the decision needs only the names that are registered. Any
    // other action, such as "drop", is unknown.
    const auto nothing = [](const vek::server::FormFields&, vek::server::Cancellation&) {
        return vek::server::WebAnswer{};
    };
    router.add("sql", nothing);
    router.add("login", nothing);
    vek::server::HttpLimits limits;
    limits.headerCount = 10;
    limits.bodyBytes = 1000;

    const GateDecision decision =
        vek::server::decideRequest(row.head, limits, row.stopping, router);
    EXPECT_EQ(decision.kind, row.kind);
    // A request whose body is to be read has no answer yet, so status and text are compared only
    // for the others, which must bring some text.
    if (row.kind != Kind::Read) {
        EXPECT_EQ(decision.status, row.status);
        EXPECT_FALSE(decision.text.empty());
    }
    EXPECT_EQ(decision.keepAlive, row.keepAlive);
    EXPECT_EQ(decision.sendContinue, row.sendContinue);
}

INSTANTIATE_TEST_SUITE_P(Table, RequestGate, ::testing::ValuesIn(kGateCases), byName);

// A way in which reading a request can fail and the status it is answered with.
struct ReadFailureCase
{
    const char* name;
    vek::server::ReadFailure failure;
    int status; ///< 0: nothing is answered
};

const ReadFailureCase kReadFailures[] = {
    {"HeadersPastTheLimitAre431", vek::server::ReadFailure::HeadersTooLarge, 431},
    {"BodyPastTheLimitIs413", vek::server::ReadFailure::BodyTooLarge, 413},
    {"NoHttpIs400", vek::server::ReadFailure::Unreadable, 400},
    {"TimeOutAnswersNothing", vek::server::ReadFailure::TimedOut, 0},
    {"ClosedAnswersNothing", vek::server::ReadFailure::Closed, 0},
};

class RequestNotRead : public ::testing::TestWithParam<ReadFailureCase>
{
};

// A failure the client can still be told about is refused and the connection closed. After a
// time-out or a closed connection there is no decision at all.
TEST_P(RequestNotRead, IsRefusedAndClosedOrLeft)
{
    const ReadFailureCase& row = GetParam();
    const auto decision = vek::server::decideReadFailure(row.failure);
    if (row.status == 0) {
        EXPECT_FALSE(decision.has_value());
        // There is no decision to look into, so the checks below must be skipped.
        return;
    }
    ASSERT_TRUE(decision.has_value());
    EXPECT_EQ(decision->kind, Kind::Refuse);
    EXPECT_EQ(decision->status, row.status);
    EXPECT_FALSE(decision->keepAlive);
    EXPECT_FALSE(decision->text.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RequestNotRead, ::testing::ValuesIn(kReadFailures), byName);

// The body past the limit is refused with one text, whether its length announced it or it
// grew past the limit as it came.
TEST(RequestGateTexts, BodyTooLargeIsOneText)
{
    vek::server::WebRouter router;
    router.add("sql", [](const vek::server::FormFields&, vek::server::Cancellation&) {
        return vek::server::WebAnswer{};
    });
    vek::server::HttpLimits limits;
    // The request made by post announces 20 bytes, which is past this limit.
    limits.bodyBytes = 10;
    const GateDecision announced =
        vek::server::decideRequest(post("/vek/sql"), limits, false, router);
    const auto grown = vek::server::decideReadFailure(vek::server::ReadFailure::BodyTooLarge);
    ASSERT_TRUE(grown.has_value());
    EXPECT_EQ(announced.status, 413);
    EXPECT_EQ(announced.text, grown->text);
}

} // namespace

namespace {

struct ChargeCase
{
    const char* name;
    // Empty for a chunked body, whose length is not known beforehand.
    std::optional<std::uint64_t> contentLength;
    // Bytes of the body that had already come in together with the headers.
    std::size_t buffered;
    // What is charged for the body while it arrives.
    std::size_t bytes;
    // Whether the request may be turned away when the budget is full.
    bool refusable;
};

// The body limit is 1 MiB here.
const ChargeCase kCharges[] = {
    {"AnnouncedLengthIsCharged", 200000, 100, 200000, true},
    {"BodyThatCameWithTheHeadersIsNotArriving", 200000, 200000, 0, false},
    {"ChunkedIsChargedAtTheBodyLimit", std::nullopt, 0, 1 << 20, true},
    {"SmallBodyIsCountedButNeverRefused", 64 * 1024, 0, 64 * 1024, false},
    {"JustPastSmallMayBeRefused", 64 * 1024 + 1, 0, 64 * 1024 + 1, true},
};

class BodyCharges : public ::testing::TestWithParam<ChargeCase>
{
};

// A length of 200000 is charged in full even if 100 bytes are already here, but costs nothing once
// all of it has come. Without a length the whole limit is charged, here 1048576 bytes. Up to 65536
// bytes a body is counted but not refused; one byte more makes it refusable.
TEST_P(BodyCharges, TakeWhatTheBodyWillHold)
{
    const ChargeCase& row = GetParam();
    vek::server::HttpLimits limits;
    limits.bodyBytes = 1 << 20;
    const vek::server::BodyCharge charge =
        vek::server::bodyCharge(row.contentLength, row.buffered, limits);
    EXPECT_EQ(charge.bytes, row.bytes);
    EXPECT_EQ(charge.refusable, row.refusable);
}

INSTANTIATE_TEST_SUITE_P(Table, BodyCharges, ::testing::ValuesIn(kCharges), byName);

// Both budgets refuse with the same status, so the text is what tells them apart. Only the telling
// words are searched for, which leaves the rest of the sentence free to change.
TEST(BudgetRefusals, Are503AndNameTheBudget)
{
    const GateDecision unsent = vek::server::budgetRefusal(vek::server::FullBudget::UnsentAnswers);
    const GateDecision arriving =
        vek::server::budgetRefusal(vek::server::FullBudget::ArrivingBodies);
    EXPECT_EQ(unsent.kind, Kind::Refuse);
    EXPECT_EQ(unsent.status, 503);
    EXPECT_EQ(arriving.status, 503);
    EXPECT_NE(unsent.text.find("answers not yet sent"), std::string::npos);
    EXPECT_NE(arriving.text.find("bodies arriving"), std::string::npos);
}

} // namespace
