#include "screens/behaviour/DeliveriesBehaviour.h"

#include "data/PedidosSql.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/base/StateFolder.h"
#include "platform/core/dataset/DateTimeField.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/text/NumberConversions.h"
#include "platform/core/text/SystemClock.h"
#include "screens/DeliveryList.h"
#include "screens/DeliveryTotals.h"
#include "screens/RecoveryQuestion.h"

namespace vek {

namespace {

/// The text a read-only text shows of field: as the field displays it, blank for a value it
/// cannot show.
std::string shownText(const TField& field)
{
    try {
        return field.displayText();
    } catch (const std::exception&) {
        return std::string();
    }
}

} // namespace

DeliveriesBehaviour::DeliveriesBehaviour(DeliveriesFace& face, const RegionalSettings& settings,
                                         std::function<void()> onClosed)
    : m_face(face), m_errorLog(executableFolder(), &now, settings, userStateFolder("vek")),
      m_journalFolders{executableFolder(), userStateFolder("vek")},
      m_journal([this](const Exception& failure) { logJournalFailure(failure); }),
      m_onClosed(std::move(onClosed))
{
    setUpComponents(settings);
    Qry_Pedidos.addListener(this);
    // FormCreate: the newest screen takes the hook.
    m_exceptionHookToken =
        installExceptionHandler([this](const std::string& sender, const Exception& failure) {
            HandleAppException(sender, failure);
        });
}

DeliveriesBehaviour::~DeliveriesBehaviour()
{
    Qry_Pedidos.removeListener(this);
    // A screen freed without its close (its host window went first) ends cleanly all the same.
    m_journal.close();
    // A newer screen may have taken the hook over; then it stays with that one.
    removeExceptionHandler(m_exceptionHookToken);
}

void DeliveriesBehaviour::setUpComponents(const RegionalSettings& settings)
{
    AIBVEK.setName("AIBVEK");
    AIBVEK.setLoginPrompt(false);
    AIBVEK.setDefaultTransaction(&Tr_Pedidos);
    AIBVEK.setIdleTimer(0);
    AIBVEK.setSQLDialect(3);
    AIBVEK.setTraceFlags(0);
    AIBVEK.setUseRegProps(true);
    AIBVEK.setAlwaysConnected(false);
    TInfoMultiTierProps& props = *AIBVEK.infoMultiTierProps();
    // The web settings keep their defaults (module names, no compression, no proxy).
    props.setActive(false);
    props.setShowWait(false);

    Tr_Pedidos.setName("Tr_Pedidos");
    Tr_Pedidos.setDefaultDatabase(&AIBVEK);

    Qry_Pedidos.setDatabase(&AIBVEK);
    Qry_Pedidos.setTransaction(&Tr_Pedidos);
    Qry_Pedidos.setReadOnly(true);
    Qry_Pedidos.setSQL(std::vector<std::string>(kPedidosSql.begin(), kPedidosSql.end()));
    Qry_Pedidos.setRegionalSettings(settings);
    Qry_PedidosPEDIDO = &Qry_Pedidos.addIntegerField("PEDIDO");
    Qry_PedidosDATA = &Qry_Pedidos.addDateField("DATA");
    Qry_PedidosCOD_CLIENTE = &Qry_Pedidos.addIntegerField("COD_CLIENTE");
    Qry_PedidosNOME_RAZAO = &Qry_Pedidos.addStringField("NOME_RAZAO", 50);
    Qry_PedidosCIDADE = &Qry_Pedidos.addStringField("CIDADE", 30);
    Qry_PedidosTOTAL = &Qry_Pedidos.addFloatField("TOTAL");
    Qry_PedidosTOTAL->setDisplayFormat("#,###,###,##0.00");

    CS_Dados.setRegionalSettings(settings);
    const DeliveryListFields list = addDeliveryListFields(CS_Dados);
    CS_DadosCodigo = &list.codigo;
    CS_DadosCliente = &list.cliente;
    CS_DadosCidade = &list.cidade;
    CS_DadosValor = &list.valor;
    CS_DadosTipo = &list.tipo;
    CS_DadosPedido = &list.pedido;
    CS_Dados.createDataSet();
}

void DeliveriesBehaviour::HandleAppException(const std::string&, const Exception& failure)
{
    WriteErrorLog(failure.what(), failure.className(), m_face.activeControlName(),
                  m_face.caption());
    showMessage(MessageKind::Information, applicationTitle(), errorBoxText(failure.what()));
}

void DeliveriesBehaviour::WriteErrorLog(const std::string& description,
                                        const std::string& errorType,
                                        const std::string& focusedObject, const std::string& module)
{
    m_errorLog.write(description, errorType, focusedObject, module);
}

void DeliveriesBehaviour::setErrorLog(ErrorLog log)
{
    m_errorLog = std::move(log);
}

void DeliveriesBehaviour::setJournalFolders(std::vector<std::string> folders)
{
    m_journalFolders = std::move(folders);
}

void DeliveriesBehaviour::logJournalFailure(const Exception& failure)
{
    WriteErrorLog(failure.what(), failure.className(), m_face.activeControlName(),
                  m_face.caption());
}

void DeliveriesBehaviour::RecoverDeliveryList()
{
    const std::weak_ptr<char> alive = m_life;
    guarded([&] {
        const std::vector<Record> records = m_journal.open(m_journalFolders, CS_Dados);
        if (!records.empty()) {
            const std::string question = recoveryQuestion(records.size());
            const int answer = showMessage(MessageKind::Confirmation, applicationTitle(), question,
                                           ButtonYes | ButtonNo);
            // Closed while asking: the journal stays for the next screen.
            if (alive.expired())
                return;
            if (answer == ButtonYes) {
                try {
                    DeliveryJournal::load(CS_Dados, records);
                } catch (const Exception& failure) {
                    m_journal.setAside(failure);
                }
            } else {
                m_journal.discard();
            }
        }
        m_journal.attach(CS_Dados);
    });
}

template <typename Body> void DeliveriesBehaviour::runAction(Body&& body)
{
    // A box or the preview runs an event loop: an input that reaches the screen meanwhile must
    // not start a second action on the query or the list, nor may a close free the screen under
    // the one running.
    if (m_actionsRunning > 0)
        return;
    ++m_actionsRunning;
    const std::weak_ptr<char> alive = m_life;
    guarded(body);
    if (alive.expired())
        return;
    --m_actionsRunning;
    if (m_closeRequested && m_actionsRunning == 0) {
        m_closeRequested = false;
        m_face.closeScreen();
    }
}

void DeliveriesBehaviour::EPedidoEnter()
{
    m_face.setOrderText(std::string());
}

void DeliveriesBehaviour::EPedidoKeyDown(TKey& key, TShiftState)
{
    if (key != VK_RETURN)
        return;
    // The Enter goes on to the order field, which would move the focus on from wherever the
    // look-up leaves it: only a found order lets it, so that after a failure the focus and the
    // typed text stay in the order field.
    m_face.setOrderFieldMovesFocus(false);
    runAction([this] { lookUpOrder(); });
}

void DeliveriesBehaviour::lookUpOrder()
{
    try {
        Tr_Pedidos.setActive(false);
        Tr_Pedidos.setActive(true);
        Qry_Pedidos.close();
        const std::int32_t pedido = strToInt(m_face.orderText());
        Qry_Pedidos.params()[0].setAsInteger(pedido);
        Qry_Pedidos.openQuery();
    } catch (const EIBError& failure) {
        // An attachment that is gone (the database shut down, the connection broken) fails
        // every later call: let it go, so that the next look-up's transaction connects again.
        if (isLostAttachment(failure.iscCode()))
            guarded([this] { AIBVEK.setConnected(false); });
        throw;
    }
    if (Qry_Pedidos.recordCount() > 0) {
        m_face.setOrderFieldMovesFocus(true);
        m_face.moveFocus(DeliveriesControl::G1);
    } else {
        const std::weak_ptr<char> alive = m_life;
        showMessage(MessageKind::Error, applicationTitle(), "Pedido n\xE3o encontrado.");
        if (!alive.expired())
            m_face.moveFocus(DeliveriesControl::EPedido);
    }
}

void DeliveriesBehaviour::RDinheiroKeyDown(TKey& key, TShiftState)
{
    if (key == VK_RIGHT)
        m_face.moveFocus(DeliveriesControl::RCheque);
}

void DeliveriesBehaviour::RChequeKeyDown(TKey& key, TShiftState)
{
    if (key == VK_LEFT)
        m_face.moveFocus(DeliveriesControl::RDinheiro);
    else if (key == VK_RIGHT)
        m_face.moveFocus(DeliveriesControl::RDuplicata);
}

void DeliveriesBehaviour::RDuplicataKeyDown(TKey& key, TShiftState)
{
    if (key == VK_LEFT)
        m_face.moveFocus(DeliveriesControl::RCheque);
    else if (key == VK_RIGHT)
        m_face.moveFocus(DeliveriesControl::RPromissoria);
}

void DeliveriesBehaviour::RPromissoriaKeyDown(TKey& key, TShiftState)
{
    if (key == VK_LEFT)
        m_face.moveFocus(DeliveriesControl::RDuplicata);
}

void DeliveriesBehaviour::paymentKeyDown(DeliveriesControl button, TKey& key, TShiftState shift)
{
    switch (button) {
    case DeliveriesControl::RDinheiro:
        RDinheiroKeyDown(key, shift);
        break;
    case DeliveriesControl::RCheque:
        RChequeKeyDown(key, shift);
        break;
    case DeliveriesControl::RDuplicata:
        RDuplicataKeyDown(key, shift);
        break;
    case DeliveriesControl::RPromissoria:
        RPromissoriaKeyDown(key, shift);
        break;
    default:
        break;
    }
}

void DeliveriesBehaviour::RDinheiroKeyPress(char& key)
{
    if (key == '\r')
        runAction([this] { addDelivery(); });
}

void DeliveriesBehaviour::paymentFocused(DeliveriesControl button, bool byMouse)
{
    if (!byMouse)
        m_face.check(button);
}

void DeliveriesBehaviour::BtAdicionarClick()
{
    runAction([this] { addDelivery(); });
}

void DeliveriesBehaviour::addDelivery()
{
    CS_Dados.append();
    try {
        CS_DadosCodigo->setAsInteger(Qry_PedidosCOD_CLIENTE->asInteger());
        CS_DadosCliente->setAsString(Qry_PedidosNOME_RAZAO->asString());
        CS_DadosCidade->setAsString(Qry_PedidosCIDADE->asString());
        CS_DadosValor->setAsFloat(Qry_PedidosTOTAL->asFloat());
        CS_DadosPedido->setAsInteger(Qry_PedidosPEDIDO->asInteger());
        if (m_face.isChecked(DeliveriesControl::RDinheiro))
            CS_DadosTipo->setAsString("DN");
        if (m_face.isChecked(DeliveriesControl::RCheque))
            CS_DadosTipo->setAsString("CH");
        if (m_face.isChecked(DeliveriesControl::RDuplicata))
            CS_DadosTipo->setAsString("DP");
        if (m_face.isChecked(DeliveriesControl::RPromissoria))
            CS_DadosTipo->setAsString("PR");
        CS_Dados.post();
    } catch (...) {
        // A half-filled record must not be posted by the next move through the list.
        CS_Dados.cancel();
        throw;
    }
    m_face.moveFocus(DeliveriesControl::EPedido);
}

void DeliveriesBehaviour::BtExcluirClick()
{
    runAction([this] { CS_Dados.deleteRecord(); });
}

void DeliveriesBehaviour::BtLimparClick()
{
    runAction([this] {
        CS_Dados.emptyDataSet();
        m_face.moveFocus(DeliveriesControl::EPedido);
    });
}

void DeliveriesBehaviour::BtImprimirClick()
{
    runAction([this] {
        const DeliveryTotals totals = totalsByTipo(CS_Dados, *CS_DadosTipo, *CS_DadosValor);
        const DeliveryTotalTexts texts = formatTotals(totals, CS_Dados.regionalSettings());
        const std::weak_ptr<char> alive = m_life;
        m_face.runReport(CS_Dados, texts);
        if (alive.expired())
            return;
        m_journal.listPrinted();
    });
}

bool DeliveriesBehaviour::closeRequested()
{
    // The close waits for the action whose box or preview is up; it is carried out when that
    // action returns.
    if (m_actionsRunning > 0) {
        m_closeRequested = true;
        return false;
    }
    FormClose();
    return true;
}

void DeliveriesBehaviour::FormClose()
{
    // A connection that fails to go down must not keep the screen open: the failure is reported
    // and the database component's own destruction drops what is left of it.
    guarded([this] { AIBVEK.setConnected(false); });
    m_journal.close();
    if (m_onClosed)
        m_onClosed();
}

OrderTexts DeliveriesBehaviour::orderTexts() const
{
    return OrderTexts{shownText(*Qry_PedidosDATA), shownText(*Qry_PedidosTOTAL),
                      shownText(*Qry_PedidosCOD_CLIENTE), shownText(*Qry_PedidosNOME_RAZAO),
                      shownText(*Qry_PedidosCIDADE)};
}

void DeliveriesBehaviour::dataSetEvent(TClientDataSet&, DataEvent event, const TField*)
{
    // The read-only texts follow the look-up query's current record.
    if (event == DataEvent::Destroying || event == DataEvent::UpdateRecord ||
        event == DataEvent::UpdateState)
        return;
    m_face.showOrder(orderTexts());
}

} // namespace vek
