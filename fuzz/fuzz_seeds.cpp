// Writes the seeds of the fuzz corpora: packets of every field type and of the look-up, in
// both encodings, and zlib streams of them. Usage: fuzz_seeds DIR
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "support/PacketSamples.h"

#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    const auto write = [&](const char* target, const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(root / target);
        std::ofstream(root / target / name, std::ios::binary) << bytes;
    };
    const vek::DataPacket samples[] = {vek::test::everyTypePacket(), vek::test::lookupPacket(3),
                                       vek::test::lookupPacket(0)};
    int number = 0;
    for (const auto& packet : samples) {
        const std::string name = "seed" + std::to_string(++number);
        const std::string binary = vek::writeBinaryPacket(packet);
        const std::string xml = vek::writeXmlPacket(packet);
        write("fuzz_binary_packet", name, binary);
        write("fuzz_xml_packet", name, xml);
        write("fuzz_xml_packet", name + "-utf8", vek::writeXmlPacket(packet, true));
        write("fuzz_decompress_load", name + "-binary", vek::deflateZlib(binary));
        write("fuzz_decompress_load", name + "-xml", vek::deflateZlib(xml));
    }
    return 0;
}
