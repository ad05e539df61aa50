// The binary packet reader on any bytes: it reads them or fails as a data-set failure. A packet
// it reads and writes again reads back to the same bytes.
#include "platform/core/base/Exception.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/dataset/packet/PacketWriter.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vek::DataPacket packet;
    try {
        packet = vek::readBinaryPacket(bytes);
    } catch (const vek::EDatabaseError&) {
        return 0;
    }
    std::string written;
    try {
        written = vek::writeBinaryPacket(packet);
    } catch (const vek::EDatabaseError&) {
        return 0; // a value the encoding cannot carry again, such as text over 64 kB
    }
    if (vek::writeBinaryPacket(vek::readBinaryPacket(written)) != written)
        std::abort();
    return 0;
}
