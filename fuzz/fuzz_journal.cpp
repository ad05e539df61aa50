// The delivery-list journal's reader on any bytes, as a whole file and as the payload of a file
// with a true header and checksum (so that the fuzzer gets past the checksum): it reads them or
// fails as a read failure. Records it reads and writes again give the same bytes; a journal of
// the delivery list's fields loads whole into the list and encodes back to the same bytes.
// The same bytes also go after a whole empty list as changes, raw and cut into pieces that each
// get a true header and checksum: the journal reads or fails as a read failure, what it reads
// loads whole, and the list written whole reads back as the same records.
#include "platform/core/base/Exception.h"
#include "platform/core/base/RecordFile.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "screens/DeliveryJournal.h"
#include "screens/DeliveryList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string littleEndian(std::uint64_t value, std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFFu);
    return bytes;
}

void check(std::string_view file)
{
    std::vector<vek::Record> records;
    try {
        records =
            vek::readRecordFile(file, vek::DeliveryJournal::kMagic, vek::DeliveryJournal::kVersion);
    } catch (const vek::EReadError&) {
        return;
    }
    vek::RecordWriter writer(vek::DeliveryJournal::kMagic, vek::DeliveryJournal::kVersion);
    for (const vek::Record& record : records) {
        writer.beginRecord(static_cast<std::uint32_t>(record.size()));
        for (const vek::RecordValue& value : record)
            writer.addValue(value);
    }
    if (writer.finish() != file)
        std::abort();

    vek::TClientDataSet list("CS_Dados");
    vek::addDeliveryListFields(list);
    list.createDataSet();
    std::vector<vek::Record> deliveries;
    try {
        deliveries = vek::DeliveryJournal::decode(file, list);
    } catch (const vek::EReadError&) {
        return;
    }
    // What decode lets through, the list takes whole.
    vek::DeliveryJournal::load(list, deliveries);
    if (static_cast<std::size_t>(list.recordCount()) != deliveries.size() ||
        vek::DeliveryJournal::encode(list) != file)
        std::abort();
}

void makeList(vek::TClientDataSet& list)
{
    vek::addDeliveryListFields(list);
    list.createDataSet();
}

void checkChanges(const std::string& file)
{
    vek::TClientDataSet list("CS_Dados");
    makeList(list);
    std::vector<vek::Record> deliveries;
    try {
        deliveries = vek::DeliveryJournal::decode(file, list);
    } catch (const vek::EReadError&) {
        return;
    }
    vek::DeliveryJournal::load(list, deliveries);
    if (static_cast<std::size_t>(list.recordCount()) != deliveries.size() ||
        vek::DeliveryJournal::decode(vek::DeliveryJournal::encode(list), list) != deliveries)
        std::abort();
}

// The bytes as changes after an empty list: raw, and as pieces (each led by its length byte)
// with true headers and checksums.
void checkAsChanges(std::string_view bytes)
{
    vek::TClientDataSet empty("CS_Dados");
    makeList(empty);
    const std::string list = vek::DeliveryJournal::encode(empty);
    checkChanges(list + std::string(bytes));
    std::string changes = list;
    while (!bytes.empty()) {
        const std::size_t size =
            std::min<std::size_t>(static_cast<unsigned char>(bytes[0]), bytes.size() - 1);
        const std::string_view payload = bytes.substr(1, size);
        bytes.remove_prefix(1 + size);
        std::string change = std::string(vek::DeliveryJournal::kChangeMagic) +
                             littleEndian(vek::DeliveryJournal::kVersion, 4) +
                             littleEndian(payload.size(), 8);
        change += payload;
        change += littleEndian(vek::crc32(change), 4);
        changes += change;
    }
    checkChanges(changes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    std::string file = std::string(vek::DeliveryJournal::kMagic) +
                       littleEndian(vek::DeliveryJournal::kVersion, 4) + littleEndian(size, 8);
    file += bytes;
    file += littleEndian(vek::crc32(file), 4);
    check(file);
    checkAsChanges(bytes);
    return 0;
}
