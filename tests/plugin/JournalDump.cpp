// Prints the records of a delivery-list journal (its changes replayed), one line each: the order
// number and the payment type ("1003 DN"). Exit status 0, 1 when the file cannot be read (the
// reason on standard error), 2 when there is no file.
#include "platform/core/base/AtomicFile.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/RecordFile.h"
#include "screens/DeliveryJournal.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vek-test-journal FILE\n");
        return 1;
    }
    try {
        const auto bytes = vek::readWholeFile(argv[1]);
        if (!bytes)
            return 2;
        const auto records = vek::DeliveryJournal::replay(*bytes);
        // The first record names the fields: Codigo, Cliente, Cidade, Valor, Tipo, Pedido.
        for (std::size_t r = 1; r < records.size(); ++r) {
            const vek::Record& record = records[r];
            const auto* pedido =
                record.size() == 6 ? std::get_if<std::int64_t>(&record[5]) : nullptr;
            const auto* tipo = record.size() == 6 ? std::get_if<std::string>(&record[4]) : nullptr;
            std::printf("%lld %s\n", pedido ? static_cast<long long>(*pedido) : -1LL,
                        tipo ? tipo->c_str() : "?");
        }
        return 0;
    } catch (const vek::Exception& failure) {
        std::fprintf(stderr, "%s: %s\n", failure.className(), failure.what());
        return 1;
    }
}
