// The binary packet reader on any bytes: it reads them or fails as a data-set failure. A packet
// it reads and writes again reads back to the same bytes. A client data set takes the same
// bytes (its own store, not the packet's model) with the same rows, and shows every value.
#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"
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
    {
        vek::TClientDataSet dataSet("Qry_Pedidos");
        try {
            dataSet.setXmlData(bytes); // fails only where fields clash, such as by name
            if (static_cast<std::size_t>(dataSet.recordCount()) != packet.rows.size())
                std::abort();
            for (dataSet.first(); !dataSet.eof(); dataSet.next())
                for (int f = 0; f < dataSet.fieldCount(); ++f)
                    (void)dataSet.field(f).displayText();
        } catch (const vek::EDatabaseError&) {
        } catch (const vek::EConvertError&) {
        }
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
