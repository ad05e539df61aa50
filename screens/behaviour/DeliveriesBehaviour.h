#pragma once

#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "platform/core/base/VirtualKeys.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/DataSetListener.h"
#include "platform/core/text/RegionalSettings.h"
#include "screens/DeliveryJournal.h"
#include "screens/ErrorLog.h"
#include "screens/behaviour/DeliveriesFace.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vek {

class Exception;
class TDateField;
class TFloatField;
class TIntegerField;
class TStringField;

/// The deliveries screen's behaviour, apart from any toolkit: its components (the database
/// AIBVEK, the transaction Tr_Pedidos, the look-up query Qry_Pedidos, the delivery list
/// CS_Dados with its journal, the error log) and every handler of the screen, run against the
/// face that shows it. The face must outlive the behaviour; it forwards its widgets' events to
/// the handlers below. Creating the behaviour installs the application-wide exception hook,
/// destroying it removes the hook when it still leads here. User-interface thread only.
class DeliveriesBehaviour : private DataSetListener
{
public:
    /// settings are the user's regional settings, for the look-up, the list and the error
    /// log. onClosed runs once the screen has disconnected on its close: the plug-in tells the
    /// host there. Empty for a screen no host opened.
    DeliveriesBehaviour(DeliveriesFace& face, const RegionalSettings& settings,
                        std::function<void()> onClosed = {});
    ~DeliveriesBehaviour() override;
    DeliveriesBehaviour(const DeliveriesBehaviour&) = delete;
    DeliveriesBehaviour& operator=(const DeliveriesBehaviour&) = delete;

    /// The application-wide exception hook while this screen is the newest: appends the failure
    /// to the error log with the face's active control and caption, then shows an information
    /// box and returns when the user closes it. sender is not used.
    void HandleAppException(const std::string& sender, const Exception& failure);
    /// Appends one record (Windows-1252 texts) to the error log; never fails to its caller.
    void WriteErrorLog(const std::string& description, const std::string& errorType,
                       const std::string& focusedObject, const std::string& module);

    /// The log WriteErrorLog appends to: by default "VEKError.log" in the folder of the running
    /// executable, or in the user's state folder of "vek" when that one cannot be written, dated
    /// with the current local time in the regional settings given.
    const ErrorLog& errorLog() const { return m_errorLog; }
    void setErrorLog(ErrorLog log);

    /// A close request, from the host or from the screen itself. While an action's box or
    /// preview is up it answers false and the close waits: the face is asked to close again
    /// once the action returns. Otherwise it runs FormClose and answers true: the face lets the
    /// screen go.
    bool closeRequested();
    /// Disconnects AIBVEK, closes the journal and runs the close notification given at
    /// creation. A failing disconnect goes to the exception hook and the close goes on.
    void FormClose();

    /// Takes the delivery list's journal (VEKEntregas.dat in the first of the journal folders
    /// that can be written) and, when a screen that did not close left a list there, asks
    /// "Recuperar a lista de entregas anterior (%d pedidos)?" (recoveryQuestion: "1 pedido" for
    /// one): Sim loads it into CS_Dados as it was, Não drops it. From then on every change of the
    /// list is written to the journal; closing the screen, or the list becoming empty at any time
    /// after a print, removes it. Journal failures go to the error log only. Once per screen, after
    /// it is shown.
    void RecoverDeliveryList();
    /// The folders the journal may go in, the first that can be written; by default the
    /// executable's folder and the user's state folder of "vek".
    void setJournalFolders(std::vector<std::string> folders);
    const DeliveryJournal& deliveryJournal() const { return m_journal; }

    /// The order field receives the focus: its text is cleared.
    void EPedidoEnter();
    /// Enter in the order field looks the order up: a fresh transaction, the text converted to
    /// an integer ("'%s' is not a valid integer value" otherwise), the query opened on it. A
    /// found order moves the focus to G1 and lets the field's own Enter go on (to RDinheiro);
    /// a missing one shows "Pedido não encontrado." and, like a failed conversion, leaves the
    /// focus and the text in the order field. Other keys: nothing.
    void EPedidoKeyDown(TKey& key, TShiftState shift);
    /// The arrows along the payment-type row: left to the previous button, right to the next,
    /// none past either end. The key is not consumed.
    void RDinheiroKeyDown(TKey& key, TShiftState shift);
    void RChequeKeyDown(TKey& key, TShiftState shift);
    void RDuplicataKeyDown(TKey& key, TShiftState shift);
    void RPromissoriaKeyDown(TKey& key, TShiftState shift);
    /// The key-down handler of the payment-type button given; other controls: nothing.
    void paymentKeyDown(DeliveriesControl button, TKey& key, TShiftState shift);
    /// Enter (character 13) on any payment-type button adds the order as BtAdicionarClick does.
    void RDinheiroKeyPress(char& key);
    /// A payment-type button received the focus: from the keyboard or the program it becomes
    /// the selected one; a mouse click selects through the click itself.
    void paymentFocused(DeliveriesControl button, bool byMouse);
    /// Appends the looked-up order (empty values when none is) with the selected payment type,
    /// then moves the focus to the order field.
    void BtAdicionarClick();
    /// Deletes the list's current record; an empty list refuses through the exception hook.
    void BtExcluirClick();
    /// Empties the list and moves the focus to the order field.
    void BtLimparClick();
    /// Sums the list per payment type and has the face show the report with the five totals,
    /// modally.
    void BtImprimirClick();

    /// What the read-only texts show of the looked-up order now.
    OrderTexts orderTexts() const;

    TInfoIBDatabase AIBVEK{nullptr};
    TInfoIBTransaction Tr_Pedidos{nullptr};
    TInfoIBQuery Qry_Pedidos{"Qry_Pedidos"};
    TClientDataSet CS_Dados{"CS_Dados"};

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
    void setUpComponents(const RegionalSettings& settings);
    /// Runs a handler that acts on the order or the list: guarded, and dropped while another
    /// such handler is still running (a box or the preview spins an event loop). A close
    /// request that arrived meanwhile is carried out once it has returned.
    template <typename Body> void runAction(Body&& body);
    void addDelivery();
    void lookUpOrder();
    void logJournalFailure(const Exception& failure);
    void dataSetEvent(TClientDataSet& dataSet, DataEvent event, const TField* field) override;

    DeliveriesFace& m_face;
    ErrorLog m_errorLog;
    std::vector<std::string> m_journalFolders;
    DeliveryJournal m_journal;
    std::function<void()> m_onClosed;
    int m_exceptionHookToken = 0;
    int m_actionsRunning = 0;
    bool m_closeRequested = false;
    /// Expires with the behaviour: a handler checks it after each box or preview, whose event
    /// loop may have freed the screen.
    std::shared_ptr<char> m_life = std::make_shared<char>();
};

} // namespace vek
