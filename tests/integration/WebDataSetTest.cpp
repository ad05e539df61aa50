/*
 * Runs openFromWebServer on a real data set over loopback HTTP and checks the request sent, the
 * state the data set is left in and what was shown. A test sets the answer and status first and
 * then makes the call; the fixture's handler, on a server thread, stores the request and replies,
 * and the test reads the stored requests back as a copy taken under the shared mutex. Recording
 * seams keep the wait windows and message boxes for inspection. Two tables feed the parameterized
 * tests, one for form encoding and one for the outcomes of a call.
 */
#include "data/VEKAppDataSet.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/packet/PacketWriter.h"

#include "support/ExpectThrowKind.h"
#include "support/LocalHttpServer.h"
#include "support/ProxyProcess.h"
#include "support/RecordingMessageSeam.h"
#include "support/RecordingWaitSeam.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The web result set against a loopback server whose answers each test chooses: the request
// on the wire, every outcome of a call, the wait window and the boxes.

namespace {

using namespace std::chrono_literals;

using vek::TVEKAppDataSet;

// An error page carries its message between these two markers. The box is expected to show the
// text between them and none of the markup.
const std::string kOpen = "<p align=center><strong><font face=Arial color=#990000 size=6>";
const std::string kClose = "</font></strong></p>";
// What a later open raises when the data set holds no packet. It starts with the name the fixture
// gives its data set, so the two must change together.
const std::string kMissingData = "Qry_Teste: Provedor de dados ou base de dados perdidos";

// Builds a packet with an integer column and then a string column. The order matters, because
// rowsAfterReopen and the look-up tests read the fields by position.
vek::DataPacket packetOf(const std::vector<std::pair<std::int64_t, std::string>>& rows)
{
    vek::DataPacket packet;
    packet.fields = {{"PEDIDO", vek::ftInteger, 0, 0, 0}, {"NOME", vek::ftString, 40, 0, 0}};
    for (const auto& [order, name] : rows)
        packet.rows.push_back({order, name});
    return packet;
}

// These constants are initialized from top to bottom at start-up, so a packet has to stand above
// the texts that are written from it.
const std::string kPreviousXml =
    vek::writePacket(packetOf({{1, "Anterior"}}), vek::PacketEncoding::Xml);
// Both names hold a single byte above 0x7F, so a round trip that drops or recodes such bytes fails
// the comparison. The blank after \x80 also ends the escape, which would otherwise take in any hex
// digit that follows.
const vek::DataPacket kAnswerPacket = packetOf({{10, "Jos\xE9"}, {11, "\x80 Maria"}});
const std::string kAnswerXml = vek::writePacket(kAnswerPacket, vek::PacketEncoding::Xml);
const std::string kAnswerBinary = vek::writePacket(kAnswerPacket, vek::PacketEncoding::Binary);

// The title is in capitals on purpose: the outcome table shows that the same page with a
// lower-case title is not taken for an error page but loaded as a packet.
std::string errorPage(const std::string& message)
{
    return "<HTML><HEAD><TITLE>VEK.Net</TITLE></HEAD><BODY>" + kOpen + message + kClose +
           "</BODY></HTML>";
}

// A copy of what a test needs from a request, since the handler's reference is good only during
// the handler. A header that was not sent is stored as an empty string.
struct Received
{
    std::string path;
    std::string contentType;
    std::string body;
    std::string proxyAuthorization;
    // The client's own port. It stays the same for the life of a TCP connection, so two requests
    // with equal ports came over one connection.
    int remotePort = 0;
};

// Records the wait windows open at each box.
class BoxSeam : public vek::test::RecordingMessageSeam
{
public:
    explicit BoxSeam(const vek::test::RecordingWaitSeam& wait) : m_wait(wait) {}
    int show(const vek::MessageRequest& request) override
    {
        // Taken at the moment of the box, because a count read after the call could not tell
        // whether the wait window closed before the box or after it.
        waitWindowsAtBox.push_back(m_wait.openWindows());
        return RecordingMessageSeam::show(request);
    }
    std::vector<int> waitWindowsAtBox;

private:
    const vek::test::RecordingWaitSeam& m_wait;
};

class WebDataSet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Matches any path, so a wrongly built address still arrives and is judged by the recorded
        // path instead of failing as a missing page.
        m_http.server().Post(".*", [this](const httplib::Request& request,
                                          httplib::Response& response) {
            // The handler runs on a server thread while the test reads the list from its own, so
            // both sides go through this mutex.
            std::lock_guard lock(m_mutex);
            m_received.push_back({request.path, request.get_header_value("Content-Type"),
                                  request.body, request.get_header_value("Proxy-Authorization"),
                                  request.remote_port});
            response.status = m_status;
            response.set_content(m_answer, "application/octet-stream");
        });
        m_http.start();
        // The request bodies expected below come from these values: db=base, u=ana, and an empty p
        // because no password is set.
        m_data.setURL(m_http.url());
        m_data.setDataBaseName("base");
        m_data.setUser("ana");
        m_data.setRequestLimits(5000ms, 20s);
    }

    // Returns a copy, so a caller can examine it without holding the lock. The mutex is not
    // recursive: calling this while already holding it would deadlock.
    std::vector<Received> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    /// The data set as a caller left it: open on one earlier row, then closed.
    void loadPrevious()
    {
        // Setting the XML opens the set at once, which the assertion confirms. The outcome tests
        // rely on this to see that a call really closes it.
        m_data.setXmlData(kPreviousXml);
        ASSERT_TRUE(m_data.active());
    }

    // Shows which packet the set still holds: it closes, opens again without a new call, and
    // returns lines such as "1 Anterior". When there is no readable packet the open raises, and
    // the exception goes on to the caller.
    std::vector<std::string> rowsAfterReopen()
    {
        std::vector<std::string> rows;
        m_data.close();
        m_data.open();
        for (m_data.first(); !m_data.eof(); m_data.next())
            rows.push_back(m_data.field(0).asString() + " " + m_data.field(1).asString());
        return rows;
    }

    vek::test::LocalHttpServer m_http;
    std::mutex m_mutex;
    std::vector<Received> m_received;
    std::string m_answer;
    int m_status = 200;
    vek::test::RecordingWaitSeam m_wait;
    // Keeps a reference to m_wait, so it has to be declared after it; members are built in order
    // of declaration and destroyed in reverse.
    BoxSeam m_boxes{m_wait};
    TVEKAppDataSet m_data{"Qry_Teste"};
};

// Three calls in a row must reuse the connection, and each must replace the rows of the one
// before.
TEST_F(WebDataSet, LookUpsGoOverOneKeptConnection)
{
    m_answer = kAnswerXml;
    for (int i = 0; i < 3; ++i) {
        m_data.openFromWebServer("select * from pedidos", false);
        ASSERT_TRUE(m_data.active());
        m_data.first();
        EXPECT_EQ(m_data.field(1).asString(), "Jos\xE9");
    }
    const auto requests = received();
    ASSERT_EQ(requests.size(), 3u);
    // Equal client ports prove the reuse; a new connection made while the first was still open
    // would have a port of its own.
    EXPECT_EQ(requests[1].remotePort, requests[0].remotePort);
    EXPECT_EQ(requests[2].remotePort, requests[0].remotePort);
}

// A kept connection may be dead by the time of the next call. The second look-up must then connect
// again by itself, with no error and no box.
TEST_F(WebDataSet, LookUpAfterTheServerClosedTheIdleConnectionLoadsItsRows)
{
    m_http.stop();
    // The timeout is changed while the server is stopped, so that the restarted server works with
    // it from its first connection.
    m_http.server().set_keep_alive_timeout(1);
    m_http.start();
    // The address is read again because the restarted server may be listening on another port.
    m_data.setURL(m_http.url());
    m_answer = kAnswerXml;
    m_data.openFromWebServer("select * from pedidos", false);
    // Half a second longer than the server's keep-alive of one second, so the idle connection has
    // been closed from the server's side.
    std::this_thread::sleep_for(1500ms);
    m_data.openFromWebServer("select * from pedidos", false);
    ASSERT_TRUE(m_data.active());
    m_data.first();
    EXPECT_EQ(m_data.field(1).asString(), "Jos\xE9");
    EXPECT_TRUE(m_boxes.requests.empty());
    const auto requests = received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].remotePort, requests[0].remotePort);
}

// Fixes the order of the fields and the closing "&". The two blanks after the statement arrive as
// "++", so the text is not trimmed. The answer stays empty, which a plain select accepts without
// raising.
TEST_F(WebDataSet, SendsTheExampleBodyByteForByte)
{
    m_data.openFromWebServer("select 1 from t  ", false);
    const auto requests = received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/ivekwebserver.dll/sql");
    EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "z=false&db=base&u=ana&p=&q=select+1+from+t++&");
}

struct EncodingCase
{
    const char* name;
    std::string value;
    std::string encoded;
};

// Letters and digits go as they are, a blank becomes "+", and other bytes become "%" with two
// capital hex digits. That includes "-", "_", "." and "~", which many encoders leave alone: "a-b"
// must arrive as "a%2Db".
const EncodingCase kEncodings[] = {
    {"Blank", "ana maria", "ana+maria"},
    {"Quote", "d'arc", "d%27arc"},
    {"Byte233", "jos\xE9", "jos%E9"},
    {"EveryOtherByte", "a-b_c.d~e/f:g", "a%2Db%5Fc%2Ed%7Ee%2Ff%3Ag"},
    {"PlusAndPercent", "1+1=2%", "1%2B1%3D2%25"},
    {"Empty", "", ""},
};

class WebDataSetEncodings : public WebDataSet, public ::testing::WithParamInterface<EncodingCase>
{
};

// Puts one value into the database name, user, password and a statement parameter, so a single
// body comparison covers the four places where it is encoded.
TEST_P(WebDataSetEncodings, WriteEachFieldFormEncoded)
{
    m_data.setDataBaseName(GetParam().value);
    m_data.setUser(GetParam().value);
    m_data.setPassword(GetParam().value);
    m_data.params().createParam(vek::ftString, "v", vek::ptInput).setAsString(GetParam().value);
    m_data.openFromWebServer("update t set a = :v", false);
    ASSERT_EQ(received().size(), 1u);
    const std::string& e = GetParam().encoded;
    // The value in the text is quoted and its quotes doubled by the inlining first.
    std::string quoted = "'";
    // For "d'arc" this gives 'd''arc' in quotes, which the loop below encodes as %27d%27%27arc%27.
    // The empty value still leaves its two quotes, %27%27.
    for (const char c : GetParam().value)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    quoted += "'";
    std::string encodedQuoted;
    for (const char c : quoted) {
        // The cast keeps a byte such as 0xE9 positive. A negative value is not valid for isalnum,
        // and it would print as more than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        // The limit of 0x80 stops a locale that counts 0xE9 as a letter from letting it through
        // unencoded.
        if (std::isalnum(byte) && byte < 0x80) {
            encodedQuoted += c;
        } else if (c == ' ') {
            encodedQuoted += '+';
        } else {
            // Room for the percent sign, two hex digits and the terminating null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encodedQuoted += hex;
        }
    }
    EXPECT_EQ(received()[0].body, "z=false&db=" + e + "&u=" + e + "&p=" + e +
                                      "&q=update+t+set+a+%3D+" + encodedQuoted + "&");
}

INSTANTIATE_TEST_SUITE_P(Table, WebDataSetEncodings, ::testing::ValuesIn(kEncodings),
                         vek::test::byName);

// The statement counts as a select in spite of its leading blanks and capitals. The carriage
// return and the line feed each turn into a blank before encoding, so "++" follows SELECT where
// "%0D%0A" would otherwise stand.
TEST_F(WebDataSet, SelectWithCapitalsAndLineBreakAsksForCompression)
{
    m_data.setCompressed(true);
    m_answer = vek::deflateZlib(kAnswerXml);
    m_data.openFromWebServer("  SELECT\r\n* from t", false);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].body, "z=true&db=base&u=ana&p=&q=++SELECT++%2A+from+t&");
    EXPECT_TRUE(m_data.active());
    EXPECT_EQ(m_data.recordCount(), 2);
}

// The request path is appended to the address as it stands, with no slash removed, so a trailing
// slash in the address shows up twice.
TEST_F(WebDataSet, AddressEndingInSlashGivesADoubledSlash)
{
    m_data.setURL(m_http.url() + "/");
    m_data.openFromWebServer("update t set a = 1", false);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].path, "//ivekwebserver.dll/sql");
}

// How a call leaves the data set, as seen by opening it again. With no packet the open raises
// kMissingData; with the previous one kept, the row "1 Anterior" comes back; with a bad packet
// kept, the previous one is gone and the open fails with the load error.
enum class After {
    OpenOnAnswer,
    ClosedNoPacket,
    ClosedPreviousKept,
    ClosedBadPacketKept,
};

// The values index the array of expected names in the outcome test, so the order here and there
// must match.
enum class Raises { Nothing, Http, Zlib, Database };

// The answer is a function, so it is built when its case runs. The z member is the value expected
// on the wire and may differ from compressed: a compressed update still goes out as "false".
struct OutcomeCase
{
    const char* name;
    bool compressed;
    const char* sql;
    std::function<std::string()> answer;
    int status;
    const char* z;
    After after;
    Raises raises;
    /// The box's text, or its end after the load error's message ("*" + end); none when null.
    std::optional<std::string> box;
};

// XML that breaks off inside the metadata, so it starts like a packet but cannot be read as one.
const std::string kBadPacket = "<?xml version=\"1.0\"?><DATAPACKET><METADATA>";

// Compression is requested only for a select, meaning the word followed by a blank or line break,
// not by a tab or inside a parenthesis. A plain answer that cannot be loaded ends in a box and
// raises nothing, while a compressed one raises and shows no box. A refused status raises before
// the answer is used, so the previous packet stays.
const OutcomeCase kOutcomes[] = {
    {"CompressedSelectLoaded", true, "select * from t", [] { return vek::deflateZlib(kAnswerXml); },
     200, "true", After::OpenOnAnswer, Raises::Nothing, std::nullopt},
    {"CompressedBinarySelectLoaded", true, "select * from t",
     [] { return vek::deflateZlib(kAnswerBinary); }, 200, "true", After::OpenOnAnswer,
     Raises::Nothing, std::nullopt},
    {"PlainSelectLoaded", false, "select * from t", [] { return kAnswerXml; }, 200, "false",
     After::OpenOnAnswer, Raises::Nothing, std::nullopt},
    {"PlainBinarySelectLoaded", false, "select * from t", [] { return kAnswerBinary; }, 200,
     "false", After::OpenOnAnswer, Raises::Nothing, std::nullopt},
    {"PlainSelectEmptyAnswer", false, "select * from t", [] { return std::string(); }, 200, "false",
     After::ClosedNoPacket, Raises::Nothing, std::nullopt},
    {"NoSelectAnswerIgnored", false, "update t set a = 1", [] { return kAnswerXml; }, 200, "false",
     After::ClosedPreviousKept, Raises::Nothing, std::nullopt},
    {"CompressedUpdateGoesPlainAndIsIgnored", true, "update t set a = 1", [] { return kAnswerXml; },
     200, "false", After::ClosedPreviousKept, Raises::Nothing, std::nullopt},
    {"TabAfterSelectIsNoSelect", false, "select\t* from t", [] { return kAnswerXml; }, 200, "false",
     After::ClosedPreviousKept, Raises::Nothing, std::nullopt},
    {"ParenthesisIsNoSelect", true, "(select * from t)", [] { return kAnswerXml; }, 200, "false",
     After::ClosedPreviousKept, Raises::Nothing, std::nullopt},
    {"ErrorPage", false, "select * from nada", [] { return errorPage("Table unknown\nNADA"); }, 200,
     "false", After::ClosedPreviousKept, Raises::Nothing, std::string("Table unknown\nNADA")},
    {"ErrorPageForAnUpdate", false, "update nada set a = 1",
     [] { return errorPage("Table unknown"); }, 200, "false", After::ClosedPreviousKept,
     Raises::Nothing, std::string("Table unknown")},
    {"ErrorPageWithoutMarkers", false, "select * from t",
     [] { return std::string("<HTML><TITLE>VEK.Net</TITLE>falhou</HTML>"); }, 200, "false",
     After::ClosedPreviousKept, Raises::Nothing, std::string()},
    {"LowerCaseTitleIsLoadedAndFails", false, "select * from t",
     [] { return "<HTML><title>VEK.Net</title>" + kOpen + "Table unknown" + kClose + "</HTML>"; },
     200, "false", After::ClosedBadPacketKept, Raises::Nothing, std::string("*\r\rTable unknown")},
    {"PlainPacketUnreadable", false, "select * from t", [] { return kBadPacket; }, 200, "false",
     After::ClosedBadPacketKept, Raises::Nothing, std::string("*\r\r")},
    {"LineBreakOnlyIsUnreadable", false, "select * from t", [] { return std::string("\r\n"); }, 200,
     "false", After::ClosedBadPacketKept, Raises::Nothing, std::string("*\r\r")},
    {"PlainStatusRefused", false, "select * from t", [] { return kAnswerXml; }, 500, "false",
     After::ClosedPreviousKept, Raises::Http, std::nullopt},
    {"CompressedStatusRefused", true, "select * from t", [] { return kAnswerXml; }, 503, "true",
     After::ClosedPreviousKept, Raises::Http, std::nullopt},
    {"CompressedAnswerIsNoZlib", true, "select * from t", [] { return errorPage("x"); }, 200,
     "true", After::ClosedPreviousKept, Raises::Zlib, std::nullopt},
    {"CompressedAnswerTruncated", true, "select * from t",
     [] {
         const std::string packed = vek::deflateZlib(kAnswerXml);
         // A zlib stream ends with a four-byte checksum, so dropping six bytes also removes the
         // last two bytes of the compressed data.
         return packed.substr(0, packed.size() - 6);
     },
     200, "true", After::ClosedPreviousKept, Raises::Zlib, std::nullopt},
    {"CompressedPacketUnreadable", true, "select * from t",
     [] { return vek::deflateZlib(kBadPacket); }, 200, "true", After::ClosedBadPacketKept,
     Raises::Database, std::nullopt},
    {"CompressedEmptyAnswer", true, "select * from t", [] { return std::string(); }, 200, "true",
     After::ClosedNoPacket, Raises::Database, std::nullopt},
};

class WebDataSetOutcomes : public WebDataSet, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(WebDataSetOutcomes, LeaveTheDataSetAndShowWhatTheyShould)
{
    const OutcomeCase& c = GetParam();
    // Gives the set an earlier packet, without which a packet kept and a packet lost would look
    // the same afterwards.
    loadPrevious();
    m_answer = c.answer();
    m_status = c.status;
    m_data.setCompressed(c.compressed);
    std::string raised;
    try {
        m_data.openFromWebServer(c.sql, true);
    } catch (const vek::EHttpError&) {
        raised = "http";
    } catch (const vek::EZlibError&) {
        raised = "zlib";
    } catch (const vek::EDatabaseError& failure) {
        // The message is kept after the kind, since the bad-packet case below compares it with
        // what a later open raises.
        raised = std::string("database ") + failure.what();
    }
    const char* expected[] = {"", "http", "zlib", "database"};
    // Compares the word before the first blank. For "http" or an empty string find returns npos,
    // and substr then gives the whole string.
    EXPECT_EQ(raised.substr(0, raised.find(' ')), expected[static_cast<int>(c.raises)]) << raised;

    ASSERT_EQ(received().size(), 1u);
    // The z field comes first in the body, so the text up to the first "&" is that field alone.
    EXPECT_EQ(received()[0].body.substr(0, received()[0].body.find('&')), std::string("z=") + c.z);
    // The wait window was up for the call and is gone, before any box.
    EXPECT_EQ(m_wait.requests.size(), 1u);
    EXPECT_EQ(m_wait.openWindows(), 0);
    if (!c.box) {
        EXPECT_TRUE(m_boxes.requests.empty());
    } else {
        ASSERT_EQ(m_boxes.requests.size(), 1u);
        const vek::MessageRequest& box = m_boxes.requests[0];
        EXPECT_EQ(box.kind, vek::MessageKind::Error);
        EXPECT_EQ(box.buttons, vek::ButtonOk);
        EXPECT_EQ(m_boxes.waitWindowsAtBox, std::vector<int>{0});
        // The load error's wording is not fixed here. "*\r\rTable unknown" asks for a text that
        // ends in "\r\rTable unknown" and has something in front of it.
        if (c.box->starts_with("*")) {
            const std::string end = c.box->substr(1);
            EXPECT_TRUE(box.text.ends_with(end)) << box.text;
            EXPECT_GT(box.text.size(), end.size()) << "the load error's message is missing";
        } else {
            EXPECT_EQ(box.text, *c.box);
        }
    }

    switch (c.after) {
    case After::OpenOnAnswer:
        EXPECT_TRUE(m_data.active());
        EXPECT_EQ(rowsAfterReopen(), (std::vector<std::string>{"10 Jos\xE9", "11 \x80 Maria"}));
        break;
    case After::ClosedNoPacket:
        EXPECT_FALSE(m_data.active());
        EXPECT_THROW_KIND(rowsAfterReopen(), vek::EDatabaseError, kMissingData);
        break;
    case After::ClosedPreviousKept:
        EXPECT_FALSE(m_data.active());
        EXPECT_EQ(rowsAfterReopen(), std::vector<std::string>{"1 Anterior"});
        break;
    case After::ClosedBadPacketKept: {
        EXPECT_FALSE(m_data.active());
        std::string first;
        // The error of this second open is the reference text. If nothing is raised, first stays
        // empty and the check below fails.
        try {
            rowsAfterReopen();
        } catch (const vek::EDatabaseError& failure) {
            first = failure.what();
        }
        EXPECT_FALSE(first.empty()) << "a later open must fail with the load error";
        if (c.raises == Raises::Database) {
            EXPECT_EQ(raised, "database " + first);
        } else if (c.box) {
            // The plain cases show the load error at the start of the box, so the later open must
            // raise exactly the text the box began with.
            EXPECT_EQ(m_boxes.requests[0].text.substr(0, first.size()), first);
        }
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WebDataSetOutcomes, ::testing::ValuesIn(kOutcomes),
                         vek::test::byName);

TEST_F(WebDataSet, UnconvertibleParameterSendsNothingAndLeavesTheDataSetOpen)
{
    loadPrevious();
    // The parameter is created without a value, so it cannot be written into the statement as an
    // integer. This fails after the wait window opens but before anything is sent or the data set
    // is closed.
    m_data.params().createParam(vek::ftInteger, "x", vek::ptInput);
    EXPECT_THROW(m_data.openFromWebServer("select * from t where a = :x", true),
                 vek::EConvertError);
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(m_data.active());
    EXPECT_EQ(m_data.recordCount(), 1);
    EXPECT_EQ(m_wait.requests.size(), 1u);
    EXPECT_EQ(m_wait.openWindows(), 0);
}

TEST_F(WebDataSet, UnreachableServerClosesTheWaitWindowAndRaises)
{
    // The address is taken while the server runs; once it has stopped, nothing listens on that
    // port and the connection is refused.
    const std::string url = m_http.url();
    m_http.stop();
    m_data.setURL(url);
    EXPECT_THROW_KIND(m_data.openFromWebServer("select * from t", true), vek::EHttpError,
                      ::testing::_, [&](const vek::EHttpError& failure) {
                          EXPECT_EQ(failure.curlCode(), 7); // CURLE_COULDNT_CONNECT
                      });
    ASSERT_EQ(m_wait.requests.size(), 1u);
    EXPECT_EQ(m_wait.requests[0].caption, "Aguarde...");
    EXPECT_EQ(m_wait.requests[0].text, "Conectando ao WebServer");
    EXPECT_EQ(m_wait.openWindows(), 0);
    EXPECT_TRUE(m_boxes.requests.empty());
    EXPECT_FALSE(m_data.active());
}

TEST_F(WebDataSet, NoWaitWindowWithoutTheFlag)
{
    m_data.openFromWebServer("update t set a = 1", false);
    EXPECT_TRUE(m_wait.requests.empty());
}

// A loopback "proxy" that records the proxy credentials it is sent and answers itself.
TEST_F(WebDataSet, ProxyCredentialsGoOnlyWithAUserName)
{
    struct Row
    {
        const char* name;
        bool useProxy;
        const char* user;
        const char* password;
        bool throughProxy;
        const char* authorization;
    };
    // A password without a user name still goes through the proxy but carries no credentials. With
    // the proxy off, the host, port and user name stay set and have no effect.
    const Row rows[] = {
        {"UserAndPassword", true, "vek", "S3nha", true, "Basic dmVrOlMzbmhh"},
        {"PasswordWithoutUser", true, "", "S3nha", true, ""},
        {"ProxyOff", false, "vek", "S3nha", false, ""},
    };
    vek::test::LocalHttpServer proxy;
    std::vector<Received> atProxy;
    proxy.server().Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
        // The same mutex guards both lists, so one lock in the test is enough to compare them.
        std::lock_guard lock(m_mutex);
        atProxy.push_back({request.path, "", "", request.get_header_value("Proxy-Authorization")});
        response.set_content("", "text/plain");
    });
    proxy.start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_data.setUseProxy(row.useProxy);
        m_data.setProxyHost("127.0.0.1");
        m_data.setProxyPort(proxy.port());
        m_data.setProxyUser(row.user);
        m_data.setProxyPass(row.password);
        // Both lists keep growing from row to row, so each row is judged by the difference from
        // these counts.
        const std::size_t before = atProxy.size();
        const std::size_t directBefore = received().size();
        m_data.openFromWebServer("update t set a = 1", false);
        std::lock_guard lock(m_mutex);
        EXPECT_EQ(atProxy.size() - before, row.throughProxy ? 1u : 0u);
        // Reads the member directly, because received() would try to take the mutex already held
        // here.
        EXPECT_EQ(m_received.size() - directBefore, row.throughProxy ? 0u : 1u);
        if (row.throughProxy) {
            EXPECT_EQ(atProxy.back().proxyAuthorization, row.authorization);
            // Searched for instead of compared, because a request sent through a proxy can carry
            // the full address in place of the bare path.
            EXPECT_NE(atProxy.back().path.find("/ivekwebserver.dll/sql"), std::string::npos);
        }
    }
}

} // namespace
