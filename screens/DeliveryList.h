#pragma once

namespace vek {

class TClientDataSet;
class TFloatField;
class TIntegerField;
class TStringField;

/// The fields of the delivery list (the screen's CS_Dados), in their order: the customer's
/// code, name and city, the order's value, the payment type's two letters and the order
/// number. The list's journal keeps records of exactly these fields in this order, so the
/// screen, the journal's tests, benchmark and fuzz targets all make the list here.
struct DeliveryListFields
{
    TIntegerField& codigo;
    TStringField& cliente;
    TStringField& cidade;
    TFloatField& valor;
    TStringField& tipo;
    TIntegerField& pedido;
};

/// Adds the six fields to list, labelled and formatted as the screen shows them (the code as
/// "Código", the value as 0.00). The caller adds any field of its own after them and calls
/// createDataSet.
DeliveryListFields addDeliveryListFields(TClientDataSet& list);

} // namespace vek
