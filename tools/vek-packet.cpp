// vek-packet: shows, checks and converts data packet files.
//
//   vek-packet [--json] FILE          prints the fields and rows (an aligned table by default)
//   vek-packet --to xml|binary FILE OUT   writes the packet in the other encoding
//
// FILE holds a packet of either encoding, or a zlib stream holding one (a compressed answer of
// the web server). A packet that cannot be read: its message on standard error, exit status 1.
// The file is read within the answer limit of the module (VEK_ANSWER_LIMIT_MB).
#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"
#include "platform/core/base/WholeFile.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "protocol/RequestLimits.h"
#include "protocol/WebProtocol.h"
#include "tools/PacketTool.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace vek;

constexpr const char* kUsage = "usage: vek-packet [--json] FILE\n"
                               "       vek-packet --to xml|binary FILE OUT\n";

int usage()
{
    std::cerr << kUsage;
    return 2;
}

int help()
{
    std::cout << kUsage
              << "\n"
                 "Shows, checks and converts data packet files of either encoding, or a zlib\n"
                 "stream holding one (a compressed answer of the web server).\n"
                 "\n"
                 "  FILE                  prints the fields and rows as an aligned table\n"
                 "  --json FILE           prints them as JSON\n"
                 "  --to xml|binary FILE OUT\n"
                 "                        writes the packet to OUT in the encoding given\n"
                 "  --help, -h            shows this help and exits\n"
                 "\n"
                 "A packet that cannot be read: its message on standard error, exit status 1.\n"
                 "Files larger than the answer limit (VEK_ANSWER_LIMIT_MB) are refused unread.\n";
    return 0;
}

// The whole file, refused before it is read when it alone is larger than the limit. Only a
// regular file is read: a named pipe is never waited on, a link never followed.
std::string readFile(const std::string& path, std::size_t limit)
{
    WholeFile file = readWhole(path, limit > 0 ? limit : kAnySize);
    switch (file.status) {
    case WholeFile::Status::Read:
        break;
    case WholeFile::Status::Missing:
        throw Exception("cannot open " + path + ": there is no such file");
    case WholeFile::Status::NotRegular:
        throw Exception("cannot read " + path + ": it is " + file.kind + ", not a file");
    case WholeFile::Status::TooLarge:
        throw Exception(answerLimitText(limit));
    }
    return std::move(file.content);
}

DataPacket load(const std::string& path)
{
    const std::size_t limit = answerLimitSetting();
    const std::string bytes = readFile(path, limit);
    // An answer the web server gave as its error page says why: its message, as the module
    // shows it, in place of the packet reader's complaint about HTML.
    if (bytes.find(resources::kErrorPageTitle) != std::string::npos) {
        const std::string message = resources::serverMessageOf(bytes);
        throw Exception("the file is the web server's error page, not a data packet: " +
                        (message.empty() ? std::string("(no message on it)") : message));
    }
    return tool::loadPacket(bytes, limit);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
        return help();
    try {
        if (arguments.size() == 4 && arguments[0] == "--to") {
            PacketEncoding encoding;
            if (arguments[1] == "xml")
                encoding = PacketEncoding::Xml;
            else if (arguments[1] == "binary")
                encoding = PacketEncoding::Binary;
            else
                return usage();
            const std::string bytes = writePacket(load(arguments[2]), encoding);
            std::ofstream out(arguments[3], std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out)
                throw Exception("cannot write " + arguments[3]);
            return 0;
        }
        if (arguments.size() == 2 && arguments[0] == "--json") {
            std::cout << tool::packetJson(load(arguments[1]));
            return 0;
        }
        if (arguments.size() == 1 && !arguments[0].empty() && arguments[0][0] != '-') {
            std::cout << tool::packetTable(load(arguments[0]));
            return 0;
        }
        return usage();
    } catch (const std::exception& failure) {
        std::cerr << tool::utf8(failure.what()) << "\n";
        return 1;
    }
}
