// The reader that returns a whole packet, as vek-packet uses it, on any bytes: a packet of
// either encoding or a zlib stream of one, read within a memory limit, or a clean failure.
// Every row it gives has one value per field; its JSON and its table are made; each encoding
// it converts to reads back, and from then on writes again to the same bytes (the first
// conversion may drop what the encoding cannot carry, such as a NUL inside binary text).
#include "platform/core/base/Exception.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "tools/PacketTool.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vek::DataPacket packet;
    try {
        packet = vek::tool::loadPacket(std::string(reinterpret_cast<const char*>(data), size),
                                       std::size_t{64} << 20);
    } catch (const vek::EDatabaseError&) {
        return 0;
    } catch (const vek::EZlibError&) {
        return 0;
    }
    for (const vek::PacketRow& row : packet.rows)
        if (row.size() != packet.fields.size())
            std::abort();
    if (vek::tool::packetJson(packet).empty() || vek::tool::packetTable(packet).empty())
        std::abort();
    for (const auto encoding : {vek::PacketEncoding::Xml, vek::PacketEncoding::Binary}) {
        std::string written;
        try {
            written = vek::writePacket(packet, encoding);
        } catch (const vek::EDatabaseError&) {
            continue; // a value the encoding cannot carry, such as text over 64 kB in binary
        }
        const std::string again = vek::writePacket(vek::readPacket(written), encoding);
        if (vek::writePacket(vek::readPacket(again), encoding) != again)
            std::abort();
    }
    return 0;
}
