#pragma once

#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/qt/widgets/DataSource.h"
#include "screens/ErrorLog.h"
#include "ui_FormPrincipal.h"

#include <QWidget>

#include <functional>
#include <string>

class QCloseEvent;

namespace vek {

namespace qt {
class FocusTracker;
}

class Exception;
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
    /// onClosed runs once the screen has disconnected on its close: the plug-in tells the host
    /// there. Empty for a screen no host opened.
    explicit TFormPrincipal(QWidget* parent = nullptr, std::function<void()> onClosed = {});
    ~TFormPrincipal() override;

    /// Restyles every column title of grid: steel-blue background (red 86, green 125, blue 176),
    /// white bold text; the title font's face and size stay.
    void StyleGridTitles(TDBGrid& grid);

    /// The application-wide exception hook while this screen is the newest: appends the failure
    /// to the error log with the screen's active control and caption, then shows an information
    /// box and returns when the user closes it. sender is not used.
    void HandleAppException(const std::string& sender, const Exception& failure);
    /// Appends one record (Windows-1252 texts) to the error log; never fails to its caller.
    void WriteErrorLog(const std::string& description, const std::string& errorType,
                       const std::string& focusedObject, const std::string& module);

    /// The log WriteErrorLog appends to: by default "VEKError.log" in the folder of the running
    /// executable, dated with the current local time in the system's regional settings.
    const ErrorLog& errorLog() const { return m_errorLog; }
    void setErrorLog(ErrorLog log);

    /// The close request, from the host or from the screen itself: disconnects AIBVEK, runs
    /// the close notification given at creation (the host's ResetLibOpen), and lets the screen go; it
    /// frees itself once the close has finished. A failing disconnect goes to the exception
    /// hook and the screen closes all the same.
    void FormClose(QCloseEvent& event);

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void setUpComponents();
    void setUpWidgets();

    ErrorLog m_errorLog;
    std::function<void()> m_onClosed;
    qt::FocusTracker* m_focusTracker = nullptr;
    int m_exceptionHookToken = 0;
};

} // namespace vek
