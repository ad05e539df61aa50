#pragma once

#include "platform/qt/widgets/DataSource.h"
#include "screens/behaviour/DeliveriesBehaviour.h"
#include "ui_FormPrincipal.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCloseEvent;
class QKeyEvent;
class QRadioButton;

namespace vek {

namespace qt {
class FocusTracker;
}

class Exception;
class TDateField;
class TFloatField;
class TIntegerField;
class TStringField;

/// The deliveries screen's Qt face: the widgets from FormPrincipal.ui (reachable by their
/// names) and the data sources that bind them, with the screen's behaviour (components and
/// handlers) behind them. It forwards the widgets' events to the behaviour and answers what the
/// behaviour asks of them. It frees itself when closed.
class TFormPrincipal : public QWidget, public Ui::TFormPrincipal, private DeliveriesFace
{
    Q_OBJECT

    DeliveriesBehaviour m_behaviour;

public:
    /// onClosed runs once the screen has disconnected on its close: the plug-in tells the host
    /// there. Empty for a screen no host opened.
    explicit TFormPrincipal(QWidget* parent = nullptr, std::function<void()> onClosed = {});
    ~TFormPrincipal() override;

    /// Restyles every column title of grid: steel-blue background (red 86, green 125, blue 176),
    /// white bold text; the title font's face and size stay.
    void StyleGridTitles(TDBGrid& grid);

    /// The application-wide exception hook while this screen is the newest (see
    /// DeliveriesBehaviour::HandleAppException).
    void HandleAppException(const std::string& sender, const Exception& failure);
    /// Appends one record (Windows-1252 texts) to the error log; never fails to its caller.
    void WriteErrorLog(const std::string& description, const std::string& errorType,
                       const std::string& focusedObject, const std::string& module);
    const ErrorLog& errorLog() const { return m_behaviour.errorLog(); }
    void setErrorLog(ErrorLog log);

    /// The close request, from the host or from the screen itself: disconnects AIBVEK, runs
    /// the close notification given at creation (the host's ResetLibOpen), and lets the screen
    /// go; it frees itself once the close has finished. A failing disconnect goes to the
    /// exception hook and the screen closes all the same.
    void FormClose(QCloseEvent& event);

    /// Offers back a list that a screen which did not close left in the journal (see
    /// DeliveriesBehaviour::RecoverDeliveryList). Once per screen, after it is shown.
    void RecoverDeliveryList();
    void setJournalFolders(std::vector<std::string> folders);
    const DeliveryJournal& deliveryJournal() const { return m_behaviour.deliveryJournal(); }

    /// The behaviour's components, under the names the form gives them.
    TInfoIBDatabase& AIBVEK = m_behaviour.AIBVEK;
    TInfoIBTransaction& Tr_Pedidos = m_behaviour.Tr_Pedidos;
    TInfoIBQuery& Qry_Pedidos = m_behaviour.Qry_Pedidos;
    TDataSource DS_Pedidos;
    TClientDataSet& CS_Dados = m_behaviour.CS_Dados;
    TDataSource DS_Dados;

    TIntegerField* const Qry_PedidosPEDIDO = m_behaviour.Qry_PedidosPEDIDO;
    TDateField* const Qry_PedidosDATA = m_behaviour.Qry_PedidosDATA;
    TIntegerField* const Qry_PedidosCOD_CLIENTE = m_behaviour.Qry_PedidosCOD_CLIENTE;
    TStringField* const Qry_PedidosNOME_RAZAO = m_behaviour.Qry_PedidosNOME_RAZAO;
    TStringField* const Qry_PedidosCIDADE = m_behaviour.Qry_PedidosCIDADE;
    TFloatField* const Qry_PedidosTOTAL = m_behaviour.Qry_PedidosTOTAL;

    TIntegerField* const CS_DadosCodigo = m_behaviour.CS_DadosCodigo;
    TStringField* const CS_DadosCliente = m_behaviour.CS_DadosCliente;
    TStringField* const CS_DadosCidade = m_behaviour.CS_DadosCidade;
    TFloatField* const CS_DadosValor = m_behaviour.CS_DadosValor;
    TStringField* const CS_DadosTipo = m_behaviour.CS_DadosTipo;
    TIntegerField* const CS_DadosPedido = m_behaviour.CS_DadosPedido;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpWidgets();
    void bindHandlers();
    bool paymentKeyPress(QRadioButton& button, QKeyEvent& event);
    QWidget* control(DeliveriesControl control) const;
    QRadioButton* paymentButton(DeliveriesControl button) const;
    DeliveriesControl paymentControl(const QRadioButton& button) const;

    std::string orderText() const override;
    void setOrderText(const std::string& text) override;
    void setOrderFieldMovesFocus(bool moves) override;
    bool isChecked(DeliveriesControl button) const override;
    void check(DeliveriesControl button) override;
    void moveFocus(DeliveriesControl control) override;
    std::string activeControlName() const override;
    std::string caption() const override;
    void showOrder(const OrderTexts& texts) override;
    void runReport(TClientDataSet& list, const DeliveryTotalTexts& totals) override;
    void closeScreen() override;

    qt::FocusTracker* m_focusTracker = nullptr;
};

} // namespace vek
