#pragma once

#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "data/PedidosSql.h"
#include "platform/core/dataset/DateTimeField.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"

#include <string>
#include <vector>

namespace vek::test {

/// The deliveries screen's data components in web-server mode, as the settings file would set
/// them: the database, its transaction and the look-up query with its six persistent fields.
struct WebScreen
{
    WebScreen()
    {
        database.setUseRegProps(false);
        database.setDefaultTransaction(&transaction);
        database.infoMultiTierProps()->setActive(true);
        transaction.setDefaultDatabase(&database);
        query.setDatabase(&database);
        query.setTransaction(&transaction);
        query.setSQL(std::vector<std::string>(kPedidosSql.begin(), kPedidosSql.end()));
        pedido = &query.addIntegerField("PEDIDO");
        data = &query.addDateField("DATA");
        codCliente = &query.addIntegerField("COD_CLIENTE");
        nome = &query.addStringField("NOME_RAZAO", 50);
        cidade = &query.addStringField("CIDADE", 30);
        total = &query.addFloatField("TOTAL");
    }

    /// The screen's look-up of an order: a new transaction, the parameter, the query opened.
    void lookUp(int order)
    {
        transaction.setActive(false);
        transaction.setActive(true);
        query.params().paramByName("xpedido").setAsInteger(order);
        query.close();
        query.openQuery();
    }

    TInfoIBDatabase database{nullptr};
    TInfoIBTransaction transaction{nullptr};
    TInfoIBQuery query{"Qry_Pedidos"};
    TIntegerField* pedido = nullptr;
    TDateField* data = nullptr;
    TIntegerField* codCliente = nullptr;
    TStringField* nome = nullptr;
    TStringField* cidade = nullptr;
    TFloatField* total = nullptr;
};

} // namespace vek::test
