// vek-packet run as a person runs it: files in, text and files out, exit statuses.
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "support/PacketSamples.h"
#include "support/ProgramRun.h"
#include "support/RowName.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ToolRun = vek::test::CommandRun;

// Runs vek-packet with arguments (each quoted), standard error joined to standard output.
ToolRun vekPacket(const std::string& arguments)
{
    // Callers put single quotes around each path they pass, so a path may hold spaces but no
    // single quote.
    return vek::test::runCommand(std::string("'") + VEK_PACKET_PROGRAM + "' " + arguments +
                                 " 2>&1");
}

struct MeasuredRun
{
    // Stays -1 when the pipe cannot be made or the child is ended by a signal, so it never passes
    // for a real exit status.
    int status = -1;
    std::string out;
    long peakKilobytes = 0; ///< the child's largest resident size
};

// Runs vek-packet with arguments and one more environment variable, standard error joined to
// standard output, and measures the child's peak memory.
MeasuredRun vekPacketMeasured(const std::vector<std::string>& arguments,
                              const std::string& variable)
{
    // Forks by hand instead of using runCommand because wait4 reports the resource use of exactly
    // the process it waits for; a shell or other children in between would blur the figure.
    MeasuredRun run;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    // Under AddressSanitizer freed blocks wait in a quarantine that would count as memory held.
    std::string sanitizer = "ASAN_OPTIONS=";
    if (const char* options = std::getenv("ASAN_OPTIONS"))
        sanitizer += std::string(options) + ":";
    // Appended after the caller's own options, which are kept: detect_leaks=0 in the environment
    // becomes ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16.
    sanitizer += "quarantine_size_mb=16";
    const pid_t child = ::fork();
    // Both output streams go to the pipe before the program is replaced. putenv keeps the pointer
    // and makes no copy, so the two strings must live until execv, as they do here. The _exit is
    // reached only if execv fails; it leaves without running the exit handlers inherited from the
    // test program, and 127 is the status a shell gives for a command it cannot find.
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::putenv(const_cast<char*>(variable.c_str()));
        ::putenv(const_cast<char*>(sanitizer.c_str()));
        std::vector<char*> argv{const_cast<char*>(VEK_PACKET_PROGRAM)};
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(VEK_PACKET_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its own copy of the write end, otherwise read would never report the
    // end of the output. Reading comes before wait4 because a child that fills the pipe blocks
    // until someone empties it, and so would never exit.
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) == child) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Linux gives ru_maxrss in kilobytes, the unit the bomb cases compare with.
        run.peakKilobytes = usage.ru_maxrss;
    }
    return run;
}

// An existing file of the same name is overwritten. The stream is closed at the end of its
// statement, so the bytes are written out before the path is handed to the program.
std::string file(const std::string& name, const std::string& bytes)
{
    const std::string path = vek::test::tempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The name is in Windows-1252 bytes, where E9 is é and 80 is the euro sign, so the expected UTF-8
// output shows that the tool converts the text. The quotation marks in it make the JSON case cover
// escaping too.
vek::DataPacket twoRows()
{
    vek::DataPacket packet = vek::test::lookupPacket(2);
    packet.rows[1][3] = vek::test::text("Jos\xE9 \"Z\xE9\" \x80");
    return packet;
}

TEST(VekPacket, ConvertsBetweenTheEncodingsAndReadsBackEqual)
{
    const vek::DataPacket packet = vek::test::everyTypePacket();
    const std::string binary = file("every.cds", vek::writeBinaryPacket(packet));
    const std::string xml = file("every.xml", vek::writeXmlPacket(packet));
    const std::string toXml = vek::test::tempDir() + "/to.xml";
    const std::string toBinary = vek::test::tempDir() + "/to.cds";
    ASSERT_EQ(vekPacket("--to xml '" + binary + "' '" + toXml + "'").status, 0);
    ASSERT_EQ(vekPacket("--to binary '" + xml + "' '" + toBinary + "'").status, 0);
    // The encoding check shows that the form really changed, and the comparison after it that the
    // content did not. Without the first, a tool that merely copied its input would pass.
    EXPECT_EQ(vek::detectPacketEncoding(contents(toXml)), vek::PacketEncoding::Xml);
    EXPECT_EQ(vek::detectPacketEncoding(contents(toBinary)), vek::PacketEncoding::Binary);
    EXPECT_EQ(vek::readPacket(contents(toXml)), packet);
    EXPECT_EQ(vek::readPacket(contents(toBinary)), packet);
}

TEST(VekPacket, PrintsAnAlignedTable)
{
    const ToolRun run = vekPacket("'" + file("two.xml", vek::writeXmlPacket(twoRows())) + "'");
    EXPECT_EQ(run.status, 0);
    // A column is as wide as its longest name, type or value; numbers are set to the right and
    // text to the left. Width counts characters, not bytes: "Padaria São João nº 0" has 21
    // characters, and so does its rule, though it takes 24 bytes in UTF-8.
    EXPECT_EQ(run.out,
              "PEDIDO     DATA        COD_CLIENTE  NOME_RAZAO             CIDADE        TOTAL\n"
              "ftInteger  ftDate      ftInteger    ftString(50)           ftString(30)  ftFloat\n"
              "---------  ----------  -----------  ---------------------  ------------  -------\n"
              "     1000  2024-01-01            0  Padaria São João nº 0  NULL           1234.5\n"
              "     1001  2024-01-02            1  José \"Zé\" €            São Paulo     1234.87\n"
              "2 rows\n");
}

// Floating point: the table as a person reads it (15 significant digits, as the screen shows
// it), JSON with every digit the double needs.
struct NumberCase
{
    const char* name;
    double value;
    const char* listed;
    const char* json;
};

// The two columns differ only where 15 digits are too few: 0.1 + 0.2 is listed as 0.3 but needs
// 0.30000000000000004 in JSON. Where fewer digits already read back as the same double, as with
// 195.36, JSON stays short too.
const NumberCase kNumbers[] = {
    // The demo's total of order 1001: its sum lands one step below 195.36.
    {"SumOneStepBelowItsDecimal", 195.35999999999999, "195.36", "195.35999999999999"},
    {"ExactDecimal", 195.36, "195.36", "195.36"},
    {"PointOneAndPointTwo", 0.1 + 0.2, "0.3", "0.30000000000000004"},
    {"Whole", 40000, "40000", "40000"},
    {"Negative", -1234.87, "-1234.87", "-1234.87"},
    {"Huge", 1.5e300, "1.5e+300", "1.5e+300"},
    {"Tiny", 1e-7, "1e-07", "1e-07"},
    {"SixteenDigits", 1234567890.123456, "1234567890.12346", "1234567890.123456"},
};

class VekPacketNumbers : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(VekPacketNumbers, TableReadableJsonExact)
{
    const NumberCase& row = GetParam();
    vek::DataPacket packet;
    packet.fields = {vek::PacketField{"TOTAL", vek::ftFloat}};
    packet.rows = {{row.value}};
    const std::string path = file(std::string("number-") + row.name + ".cds",
                                  vek::writeBinaryPacket(packet));
    const ToolRun table = vekPacket("'" + path + "'");
    EXPECT_EQ(table.status, 0);
    const std::string listed(row.listed);
    // The type name ftFloat makes the column at least 7 wide. "0.3" gets 4 spaces in front and a
    // rule of 7, while "1234567890.12346" gets no spaces and a rule of 16. The sizes are unsigned,
    // so the comparison must come first to keep 7 - size from wrapping round.
    const std::string pad(listed.size() < 7 ? 7 - listed.size() : 0, ' ');
    const std::string rule(std::max<std::size_t>(listed.size(), 7), '-');
    EXPECT_EQ(table.out, "TOTAL\nftFloat\n" + rule + "\n" + pad + listed + "\n1 row\n");
    // The same file is read again, so any difference in digits comes from the output form and not
    // from the packet.
    const ToolRun json = vekPacket("--json '" + path + "'");
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out,
              "{\"fields\": [{\"name\": \"TOTAL\", \"type\": \"ftFloat\", \"size\": 0}], "
              "\"rows\": [\n  [" +
                  std::string(row.json) + "]\n]}\n");
    // JSON's text reads back as the very double the packet holds.
    EXPECT_EQ(std::strtod(row.json, nullptr), row.value);
}

INSTANTIATE_TEST_SUITE_P(Table, VekPacketNumbers, ::testing::ValuesIn(kNumbers), vek::test::byName);

TEST(VekPacket, PrintsJsonOfACompressedAnswer)
{
    vek::DataPacket packet = twoRows();
    // These fields are added after the rows were made, so both rows have to grow by four values as
    // well to keep one value for each field.
    packet.fields.push_back({"HORA", vek::ftTimeStamp});
    packet.fields.push_back({"FOTO", vek::ftBlob});
    packet.fields.push_back({"VALOR", vek::ftBCD, 15, 2});
    packet.fields.push_back({"OK", vek::ftBoolean});
    // The values show how JSON writes each type: the time keeps its milliseconds as .250, the
    // bytes 01 02 FF become AQL/ in Base64, and the whole number -1250 with scale 2 becomes
    // -12.50.
    packet.rows[0].insert(packet.rows[0].end(),
                          {vek::encodeDate(2024, 3, 15) + vek::encodeTime(14, 30, 15, 250),
                           vek::test::text("\x01\x02\xFF"), vek::test::whole(-1250), true});
    // Empty values for the four added fields, to be printed as null whatever the type.
    packet.rows[1].insert(packet.rows[1].end(), 4, vek::FieldValue{});
    // No option says that the file is compressed; the tool has to find that out by itself.
    const ToolRun run = vekPacket(
        "--json '" + file("two.z", vek::deflateZlib(vek::writeBinaryPacket(packet))) + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "{\"fields\": [{\"name\": \"PEDIDO\", \"type\": \"ftInteger\", \"size\": 0}, "
        "{\"name\": \"DATA\", \"type\": \"ftDate\", \"size\": 0}, "
        "{\"name\": \"COD_CLIENTE\", \"type\": \"ftInteger\", \"size\": 0}, "
        "{\"name\": \"NOME_RAZAO\", \"type\": \"ftString\", \"size\": 50}, "
        "{\"name\": \"CIDADE\", \"type\": \"ftString\", \"size\": 30}, "
        "{\"name\": \"TOTAL\", \"type\": \"ftFloat\", \"size\": 0}, "
        "{\"name\": \"HORA\", \"type\": \"ftTimeStamp\", \"size\": 0}, "
        "{\"name\": \"FOTO\", \"type\": \"ftBlob\", \"size\": 0}, "
        "{\"name\": \"VALOR\", \"type\": \"ftBCD\", \"size\": 15}, "
        "{\"name\": \"OK\", \"type\": \"ftBoolean\", \"size\": 0}], \"rows\": [\n"
        "  [1000, \"2024-01-01\", 0, \"Padaria São João nº 0\", null, 1234.5, "
        "\"2024-03-15T14:30:15.250\", \"AQL/\", -12.50, true],\n"
        "  [1001, \"2024-01-02\", 1, \"José \\\"Zé\\\" €\", \"São Paulo\", 1234.87, null, null, "
        "null, null]\n"
        "]}\n");
}

TEST(VekPacket, AnUnreadablePacketGivesTheReadersMessageAndStatus1)
{
    const std::string bytes = vek::writeBinaryPacket(twoRows());
    // The full packet has 249 bytes and ends with the 8-byte TOTAL of the second row, which starts
    // at byte 241. With 5 bytes cut off only 3 of those 8 remain, hence the 244 and the 241 in the
    // message.
    const ToolRun cut = vekPacket("'" + file("cut.cds", bytes.substr(0, bytes.size() - 5)) + "'");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "Invalid data packet: floating-point value of 8 bytes runs past the end of "
                       "the packet (244 bytes) at byte 241\n");
    const ToolRun page = vekPacket("--json '" + file("page.html", "<html>erro</html>") + "'");
    EXPECT_EQ(page.status, 1);
    EXPECT_EQ(page.out, "Invalid data packet: the packet starts with element <html> instead of "
                        "DATAPACKET at byte 0\n");
    // Cut inside the zlib stream, so the error comes from decompression, before there is a packet
    // to read.
    const ToolRun truncated =
        vekPacket("'" + file("cut.z", vek::deflateZlib(bytes).substr(0, 20)) + "'");
    EXPECT_EQ(truncated.status, 1);
    EXPECT_EQ(truncated.out, "Data decompression error: the compressed data is truncated\n");
    // Status 2 stands for a command line the tool does not accept, here json as a target of --to
    // and then no arguments at all, as against 1 for a file it cannot use.
    EXPECT_EQ(vekPacket("--to json a b").status, 2);
    EXPECT_EQ(vekPacket("").status, 2);
}

// Files that are no packet, as a person may hand them over: what is wrong, status 1, at once
// (a named pipe is never waited on).
struct NotAPacket
{
    const char* name;
    std::function<std::string(const std::string& folder)> make; ///< makes it, returns its path
    std::string expected; ///< the message after the path's folder is put in for FOLDER
};

const NotAPacket kNotPackets[] = {
    {"ErrorPage",
     [](const std::string& folder) {
         // The plain <html> page in the case above gets the packet reader's message. This page of
         // the web server is recognised as such, and its text is shown with the tags taken out.
         const std::string path = folder + "/answer.cds";
         std::ofstream(path, std::ios::binary)
             << "<HTML><HEAD><TITLE>VEK.Net</TITLE></HEAD><BODY><p align=center><strong><font "
                "face=Arial color=#990000 size=6>Your user name and password are not defined. "
                "Ask your database administrator to set up a Firebird login.</font></strong></p>"
                "</BODY></HTML>";
         return path;
     },
     "the file is the web server's error page, not a data packet: Your user name and password "
     "are not defined. Ask your database administrator to set up a Firebird login.\n"},
    {"ErrorPageWithoutMessage",
     [](const std::string& folder) {
         const std::string path = folder + "/answer.cds";
         std::ofstream(path, std::ios::binary) << "<HTML><TITLE>VEK.Net</TITLE></HTML>";
         return path;
     },
     "the file is the web server's error page, not a data packet: (no message on it)\n"},
    {"NamedPipe",
     [](const std::string& folder) {
         // Opening a pipe for reading normally blocks until a writer comes, and none ever does
         // here, so the tool has to tell what the path is without waiting on it.
         const std::string path = folder + "/answer.cds";
         ::mkfifo(path.c_str(), 0600);
         return path;
     },
     "cannot read FOLDER/answer.cds: it is a named pipe, not a file\n"},
    {"Folder",
     [](const std::string& folder) {
         const std::string path = folder + "/answer.cds";
         ::mkdir(path.c_str(), 0700);
         return path;
     },
     "cannot read FOLDER/answer.cds: it is a folder, not a file\n"},
    {"Missing", [](const std::string& folder) { return folder + "/answer.cds"; },
     "cannot open FOLDER/answer.cds: there is no such file\n"},
};

class VekPacketNotAPacket : public ::testing::TestWithParam<NotAPacket>
{
};

TEST_P(VekPacketNotAPacket, SaysWhatTheFileIsAndEndsWithStatus1)
{
    // Each row has a folder of its own because they all use the name answer.cds, and mkfifo and
    // mkdir fail on a path that already exists.
    const std::string folder = vek::test::tempDir() + "/not-a-packet-" + GetParam().name;
    std::filesystem::create_directories(folder);
    const std::string path = GetParam().make(folder);
    // If the tool hangs, timeout ends it after 10 seconds with status 124, so the case fails on
    // the status instead of blocking the run.
    const ToolRun run = vek::test::runCommand(std::string("timeout 10 '") + VEK_PACKET_PROGRAM +
                                              "' '" + path + "' 2>&1");
    std::string expected = GetParam().expected;
    // Only messages that quote the path hold the placeholder, once each; the error page messages
    // go through unchanged. The 6 is the length of FOLDER.
    if (const auto at = expected.find("FOLDER"); at != std::string::npos)
        expected.replace(at, 6, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, VekPacketNotAPacket, ::testing::ValuesIn(kNotPackets),
                         vek::test::byName);

// The packet whose second row is marked deleted: the first row is shown, whole.
TEST(VekPacket, ShowsTheRowKeptBeforeADeletedOne)
{
    const std::string packet =
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"B\" fieldtype=\"string\" WIDTH=\"9\"/></FIELDS><PARAMS/></METADATA>"
        "<ROWDATA><ROW RowState=\"4\" A=\"1\" B=\"um\"/><ROW RowState=\"2\" A=\"2\" B=\"dois\"/>"
        "</ROWDATA></DATAPACKET>";
    const std::string path = file("deleted.xml", packet);
    const ToolRun json = vekPacket("--json '" + path + "'");
    EXPECT_EQ(json.status, 0) << json.out;
    // The deleted row must leave nothing behind, not even a row of nulls.
    EXPECT_EQ(json.out, "{\"fields\": [{\"name\": \"A\", \"type\": \"ftInteger\", \"size\": 0}, "
                        "{\"name\": \"B\", \"type\": \"ftString\", \"size\": 9}], \"rows\": [\n"
                        "  [1, \"um\"]\n]}\n");
    const std::string converted = vek::test::tempDir() + "/deleted.cds";
    ASSERT_EQ(vekPacket("--to binary '" + path + "' '" + converted + "'").status, 0);
    // Converting drops the deleted row as well: the binary file holds just the first one, so a
    // later reader cannot bring the second back.
    EXPECT_EQ(vek::readPacket(contents(converted)).rows,
              (std::vector<vek::PacketRow>{{vek::test::whole(1), vek::test::text("um")}}));
}

struct BombCase
{
    const char* name;
    // A function instead of a string, so the tens of megabytes are made only when their case runs
    // and not while the table is set up at program start.
    std::string (*bytes)();
};

// Chosen so that the text stays just below the 64 MB limit: 60 MB of XML is 6 bytes a row and 30
// MB of binary is 3. The size of the data alone therefore does not trip the limit; the cost of the
// rows in memory has to.
constexpr std::size_t kBombRows = 10'000'000;

// Ten million rows of the look-up's six fields, each row NULL in every field: 60 MB of XML in
// some 60 KB of zlib, or 30 MB of binary; each a few GB once read into rows.
const BombCase kBombs[] = {
    {"ZlibOfXmlEmptyRows",
     [] {
         return vek::deflateZlib(vek::test::emptyRowsPacket(kBombRows, vek::PacketEncoding::Xml),
                                 9);
     }},
    {"BinaryEmptyRows",
     [] { return vek::test::emptyRowsPacket(kBombRows, vek::PacketEncoding::Binary); }},
    {"FileLargerThanTheLimit", [] { return std::string(65 << 20, ' '); }},
};

class VekPacketBombs : public ::testing::TestWithParam<BombCase>
{
};

// Within the answer limit of 64 MB, a packet whose rows cost more stops with the limit's
// message, its memory bounded by a small multiple of the limit.
TEST_P(VekPacketBombs, StopAtTheAnswerLimitWithBoundedMemory)
{
    // The bytes are a temporary of this statement, so the test process has released them before it
    // forks the tool.
    const std::string path = file(std::string(GetParam().name) + ".bomb", GetParam().bytes());
    for (const char* mode : {"--json", "--table"}) {
        std::vector<std::string> arguments{mode, path};
        // A table is what the tool prints when given no option, so "--table" serves only as a
        // label for this run and is not passed on.
        if (std::string(mode) == "--table")
            arguments = {path};
        // The limit is set in the child alone; the environment of the test program does not
        // change.
        const MeasuredRun run = vekPacketMeasured(arguments, "VEK_ANSWER_LIMIT_MB=64");
        EXPECT_EQ(run.status, 1) << mode;
        // The whole output is compared, so the tool must not have printed any rows before it
        // stopped.
        EXPECT_EQ(run.out, "The answer is larger than the limit of 64 MB allows\n") << mode;
        // 320 * 1024 kilobytes is 320 MB, five times the limit.
        EXPECT_LT(run.peakKilobytes, 320 * 1024) << mode;
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, VekPacketBombs, ::testing::ValuesIn(kBombs), vek::test::byName);

} // namespace
