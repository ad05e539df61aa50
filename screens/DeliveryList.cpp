/*
 * Defines the delivery list's fields on a data set and returns references to them.
 */
#include "screens/DeliveryList.h"

#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"

namespace vek {

DeliveryListFields addDeliveryListFields(TClientDataSet& list)
{
    // Initializers in braces run left to right, which fixes the field order that journal records
    // depend on.
    DeliveryListFields fields{list.addIntegerField("Codigo"),    list.addStringField("Cliente", 40),
                              list.addStringField("Cidade", 30), list.addFloatField("Valor"),
                              list.addStringField("Tipo", 2),    list.addIntegerField("Pedido")};
    // Split because the hex escape would otherwise take in the d.
    fields.codigo.setDisplayLabel("C\xF3"
                                  "digo");
    fields.valor.setDisplayFormat("0.00");
    return fields;
}

} // namespace vek
