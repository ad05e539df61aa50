#pragma once

#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "platform/core/ClientDataSet.h"
#include "platform/qt/DataSource.h"
#include "ui_FormPrincipal.h"

#include <QWidget>

namespace vek {

class TDateField;
class TFloatField;
class TIntegerField;
class TStringField;

/// The deliveries screen: the order field and the looked-up order, the payment type, the
/// delivery list and its buttons (widgets from FormPrincipal.ui, reachable by their names), with
/// its database, transaction, look-up query, delivery list and data sources. It frees itself
/// when closed.
class TFormPrincipal : public QWidget, public Ui::TFormPrincipal
{
    Q_OBJECT

public:
    explicit TFormPrincipal(QWidget* parent = nullptr);
    ~TFormPrincipal() override;

    /// Restyles every column title of grid: steel-blue background (red 86, green 125, blue 176),
    /// white bold text; the title font's face and size stay.
    void StyleGridTitles(TDBGrid& grid);

    TInfoIBDatabase AIBVEK{nullptr};
    TInfoIBTransaction Tr_Pedidos{nullptr};
    TInfoIBQuery Qry_Pedidos{"Qry_Pedidos"};
    TDataSource DS_Pedidos;
    TClientDataSet CS_Dados{"CS_Dados"};
    TDataSource DS_Dados;

    TIntegerField* Qry_PedidosPEDIDO;
    TDateField* Qry_PedidosDATA;
    TIntegerField* Qry_PedidosCOD_CLIENTE;
    TStringField* Qry_PedidosNOME_RAZAO;
    TStringField* Qry_PedidosCIDADE;
    TFloatField* Qry_PedidosTOTAL;

    TIntegerField* CS_DadosCodigo;
    TStringField* CS_DadosCliente;
    TStringField* CS_DadosCidade;
    TFloatField* CS_DadosValor;
    TStringField* CS_DadosTipo;
    TIntegerField* CS_DadosPedido;

private:
    void setUpComponents();
    void setUpWidgets();
};

} // namespace vek
