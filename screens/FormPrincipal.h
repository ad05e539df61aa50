#pragma once

#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "platform/core/base/VirtualKeys.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/qt/widgets/DataSource.h"
#include "screens/DeliveryJournal.h"
#include "screens/ErrorLog.h"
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
    /// executable, or in the user's state folder of "vek" when that one cannot be written, dated
    /// with the current local time in the system's regional settings.
    const ErrorLog& errorLog() const { return m_errorLog; }
    void setErrorLog(ErrorLog log);

    /// The close request, from the host or from the screen itself: disconnects AIBVEK, runs
    /// the close notification given at creation (the host's ResetLibOpen), and lets the screen go; it
    /// frees itself once the close has finished. A failing disconnect goes to the exception
    /// hook and the screen closes all the same.
    void FormClose(QCloseEvent& event);

    /// Takes the delivery list's journal (VEKEntregas.dat beside the error log, or in the
    /// user's state folder when that folder cannot be written) and, when a screen that did not
    /// close left a list there, asks "Recuperar a lista de entregas anterior (%d pedidos)?"
    /// (recoveryQuestion: "1 pedido" for one):
    /// Sim loads it into CS_Dados as it was, Não drops it. From then on every change of the
    /// list is written to the journal; closing the screen, or the list becoming empty at any
    /// time after a print, removes it. Journal failures go to the error log only. Once per screen, after it
    /// is shown.
    void RecoverDeliveryList();
    /// The folders the journal may go in, the first that can be written; by default the
    /// executable's folder and the user's state folder of "vek".
    void setJournalFolders(std::vector<std::string> folders);
    const DeliveryJournal& deliveryJournal() const { return m_journal; }

    /// The order field receives the focus: its text is cleared.
    void EPedidoEnter(QObject* sender);
    /// Enter in the order field looks the order up: a fresh transaction, the text converted to
    /// an integer ("'%s' is not a valid integer value" otherwise), the query opened on it. A
    /// found order moves the focus to G1, from which the same Enter goes on to RDinheiro; a
    /// missing one shows "Pedido não encontrado." and, like a failed conversion, leaves the
    /// focus and the text in the order field. Other keys: nothing.
    void EPedidoKeyDown(QObject* sender, TKey& key, TShiftState shift);
    /// The arrows along the payment-type row: left to the previous button, right to the next,
    /// none past either end.
    void RDinheiroKeyDown(QObject* sender, TKey& key, TShiftState shift);
    void RChequeKeyDown(QObject* sender, TKey& key, TShiftState shift);
    void RDuplicataKeyDown(QObject* sender, TKey& key, TShiftState shift);
    void RPromissoriaKeyDown(QObject* sender, TKey& key, TShiftState shift);
    /// Enter (character 13) on any payment-type button adds the order as BtAdicionarClick does.
    void RDinheiroKeyPress(QObject* sender, char& key);
    /// Appends the looked-up order (empty values when none is) with the selected payment type,
    /// then moves the focus to the order field.
    void BtAdicionarClick();
    /// Deletes the list's current record; an empty list refuses through the exception hook.
    void BtExcluirClick();
    /// Empties the list and moves the focus to the order field.
    void BtLimparClick();
    /// Sums the list per payment type and shows the report with the five totals, modally.
    void BtImprimirClick();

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void setUpComponents();
    void setUpWidgets();
    void bindHandlers();
    /// Runs a handler that acts on the order or the list: guarded, and dropped while another
    /// such handler is still running (a box or the preview spins an event loop). A close
    /// request that arrived meanwhile is carried out once it has returned.
    template <typename Body> void runAction(Body&& body);
    void addDelivery();
    void lookUpOrder();
    bool paymentKeyPress(QRadioButton& button, QKeyEvent& event);

    void logJournalFailure(const Exception& failure);

    ErrorLog m_errorLog;
    std::vector<std::string> m_journalFolders;
    DeliveryJournal m_journal;
    std::function<void()> m_onClosed;
    qt::FocusTracker* m_focusTracker = nullptr;
    int m_exceptionHookToken = 0;
    int m_actionsRunning = 0;
    bool m_closeRequested = false;
};

} // namespace vek
