// What the compressed path does with an answer: DecompressStream, then load the inflated bytes
// into a client data set. Either step may fail with its own failure kind, nothing else.
#include "data/VEKUtils.h"
#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::stringstream source(std::string(reinterpret_cast<const char*>(data), size));
    std::stringstream target;
    try {
        // A bound well below the fuzzer's memory limit.
        vek::decompressStream(source, target, std::size_t{64} << 20);
    } catch (const vek::EZlibError&) {
        return 0;
    }
    vek::TClientDataSet dataSet("Qry_Pedidos");
    try {
        dataSet.loadFromStream(target);
        for (dataSet.first(); !dataSet.eof(); dataSet.next())
            for (int f = 0; f < dataSet.fieldCount(); ++f)
                (void)dataSet.field(f).displayText();
    } catch (const vek::EDatabaseError&) {
    } catch (const vek::EConvertError&) {
    }
    return 0;
}
