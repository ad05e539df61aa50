// Prints the records of a delivery-list journal (its changes replayed), one line each: the order
// number and the payment type ("1003 DN"). Exit status 0, 1 when the file cannot be read (the
// reason on standard error), 2 when there is no file.
//   vek-test-journal FILE
// With --write, makes FILE a journal of the screen's list holding one delivery per ORDER:TIPO
// argument ("1001:DN"), as a host that crashed leaves it.
//   vek-test-journal --write FILE ORDER:TIPO ...
#include "platform/core/base/AtomicFile.h"
#include "platform/core/base/WholeFile.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/RecordFile.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "screens/DeliveryJournal.h"
#include "screens/DeliveryList.h"

#include <cstdio>
#include <string>

namespace {

int writeJournal(const char* path, int count, char** deliveries)
{
    // The fields of the screen's list CS_Dados, in its order.
    vek::TClientDataSet list;
    vek::addDeliveryListFields(list);
    list.createDataSet();
    for (int i = 0; i < count; ++i) {
        const std::string delivery = deliveries[i];
        const std::size_t colon = delivery.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "not ORDER:TIPO: %s\n", delivery.c_str());
            return 1;
        }
        const int pedido = std::stoi(delivery.substr(0, colon));
        list.append();
        list.fieldByName("Codigo").setAsInteger(pedido % 100);
        list.fieldByName("Cliente").setAsString("Cliente " + std::to_string(pedido));
        list.fieldByName("Cidade").setAsString("S\xE3o Paulo");
        list.fieldByName("Valor").setAsFloat(pedido / 10.0);
        list.fieldByName("Tipo").setAsString(delivery.substr(colon + 1));
        list.fieldByName("Pedido").setAsInteger(pedido);
        list.post();
    }
    vek::replaceFile(path, vek::DeliveryJournal::encode(list));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--write") {
        try {
            return writeJournal(argv[2], argc - 3, argv + 3);
        } catch (const vek::Exception& failure) {
            std::fprintf(stderr, "%s: %s\n", failure.className(), failure.what());
            return 1;
        }
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: vek-test-journal FILE\n"
                             "       vek-test-journal --write FILE ORDER:TIPO ...\n");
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
