#include "screens/FormPrincipal.h"

#include "ui_FormPrincipal.h"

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
#include "platform/qt/dialogs/FocusTracker.h"
#include "platform/qt/report/TQuickRep.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/SystemRegionalSettings.h"
#include "platform/qt/widgets/AutoSize.h"
#include "platform/qt/widgets/QtKeys.h"
#include "report/Relatorio.h"
#include "screens/DeliveryTotals.h"
#include "screens/RecoveryQuestion.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace vek {

namespace {

/// The form's fonts are defined in points at 96 dots per inch; request them in pixels so that
/// the layout does not change with the screen's resolution (8 points are 11 pixels).
void usePixelFonts(QWidget& root)
{
    const auto convert = [](QWidget& widget) {
        QFont font = widget.font();
        if (font.pointSizeF() > 0) {
            font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0)));
            widget.setFont(font);
        }
    };
    convert(root);
    for (QWidget* child : root.findChildren<QWidget*>())
        convert(*child);
}

QFont arialPixels(int pixels, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

/// The print button's 32 x 16 picture: the normal image on the left, the disabled one right.
QIcon printerIcon()
{
    QPixmap strip(32, 16);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    const auto drawPrinter = [&painter](int left, const QColor& ink, const QColor& paper) {
        painter.setPen(ink);
        painter.setBrush(paper);
        painter.drawRect(left + 4, 1, 7, 5);   // sheet going in
        painter.setBrush(ink);
        painter.drawRect(left + 1, 6, 13, 5);  // body
        painter.setBrush(paper);
        painter.drawRect(left + 4, 10, 7, 4);  // sheet coming out
    };
    drawPrinter(0, QColor(0, 0, 0), QColor(255, 255, 255));
    drawPrinter(16, QColor(128, 128, 128), QColor(192, 192, 192));
    painter.end();
    QIcon icon;
    icon.addPixmap(strip.copy(0, 0, 16, 16), QIcon::Normal);
    icon.addPixmap(strip.copy(16, 0, 16, 16), QIcon::Disabled);
    return icon;
}

} // namespace

TFormPrincipal::TFormPrincipal(QWidget* parent, std::function<void()> onClosed)
    : QWidget(parent),
      m_errorLog(executableFolder(), &now, qt::systemRegionalSettings(), userStateFolder("vek")),
      m_journalFolders{executableFolder(), userStateFolder("vek")},
      m_journal([this](const Exception& failure) { logJournalFailure(failure); }),
      m_onClosed(std::move(onClosed))
{
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::FramelessWindowHint);
    usePixelFonts(*this);
    setUpComponents();
    setUpWidgets();
    bindHandlers();
    FormCreate();
}

TFormPrincipal::~TFormPrincipal()
{
    // A screen freed without its close (its host window went first) ends cleanly all the same.
    m_journal.close();
    // A newer screen may have taken the hook over; then it stays with that one.
    removeExceptionHandler(m_exceptionHookToken);
}

void TFormPrincipal::FormCreate()
{
    m_focusTracker = new qt::FocusTracker(this);
    m_exceptionHookToken = installExceptionHandler(
        [this](const std::string& sender, const Exception& failure) {
            HandleAppException(sender, failure);
        });
}

void TFormPrincipal::HandleAppException(const std::string&, const Exception& failure)
{
    WriteErrorLog(failure.what(), failure.className(),
                  qt::toCp1252(m_focusTracker->lastFocusedName()), qt::toCp1252(windowTitle()));
    showMessage(MessageKind::Information, applicationTitle(), errorBoxText(failure.what()));
}

void TFormPrincipal::WriteErrorLog(const std::string& description, const std::string& errorType,
                                   const std::string& focusedObject, const std::string& module)
{
    m_errorLog.write(description, errorType, focusedObject, module);
}

void TFormPrincipal::setErrorLog(ErrorLog log)
{
    m_errorLog = std::move(log);
}

void TFormPrincipal::setJournalFolders(std::vector<std::string> folders)
{
    m_journalFolders = std::move(folders);
}

void TFormPrincipal::logJournalFailure(const Exception& failure)
{
    WriteErrorLog(failure.what(), failure.className(),
                  qt::toCp1252(m_focusTracker->lastFocusedName()), qt::toCp1252(windowTitle()));
}

void TFormPrincipal::RecoverDeliveryList()
{
    QPointer<TFormPrincipal> alive(this);
    guarded([&] {
        const std::vector<Record> records = m_journal.open(m_journalFolders, CS_Dados);
        if (!records.empty()) {
            const std::string question = recoveryQuestion(records.size());
            const int answer = showMessage(MessageKind::Confirmation, applicationTitle(), question,
                                           ButtonYes | ButtonNo);
            // Closed while asking: the journal stays for the next screen.
            if (!alive)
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

void TFormPrincipal::setUpComponents()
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

    const RegionalSettings settings = qt::systemRegionalSettings();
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
    DS_Pedidos.setDataSet(&Qry_Pedidos);

    CS_Dados.setRegionalSettings(settings);
    CS_DadosCodigo = &CS_Dados.addIntegerField("Codigo");
    CS_DadosCodigo->setDisplayLabel("C\xF3" "digo");
    CS_DadosCliente = &CS_Dados.addStringField("Cliente", 40);
    CS_DadosCidade = &CS_Dados.addStringField("Cidade", 30);
    CS_DadosValor = &CS_Dados.addFloatField("Valor");
    CS_DadosValor->setDisplayFormat("0.00");
    CS_DadosTipo = &CS_Dados.addStringField("Tipo", 2);
    CS_DadosPedido = &CS_Dados.addIntegerField("Pedido");
    CS_Dados.createDataSet();
    DS_Dados.setDataSet(&CS_Dados);
}

void TFormPrincipal::setUpWidgets()
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    for (TDBText* text : {DBText1, DBText2, DBText3, DBText4, DBText5})
        text->setDataSource(&DS_Pedidos);
    // The labels size themselves to their texts from where they are placed.
    for (QLabel* label : {Label1, Label2, Label6, Label3, Label4, Label5})
        autoSizeLabel(*label);

    // The four payment types are one exclusive choice of radio buttons that are tab stops each.
    for (QRadioButton* button : {RDinheiro, RCheque, RDuplicata, RPromissoria}) {
        // The designed widths hold the captions next to a 13-pixel mark with a small gap
        // between; Qt's styles leave a wider gap that cuts "Promissória" short.
        button->setStyleSheet(QStringLiteral(
            "QRadioButton { spacing: 2px; } QRadioButton::indicator { width: 13px; height: 13px; }"));
    }

    const QColor infoBackground = palette().color(QPalette::ToolTipBase);
    EPedido->setColor(infoBackground);
    EPedido->setColorOnFocus(QColor(255, 255, 255));
    EPedido->setColorOnNotFocus(infoBackground);
    EPedido->setColorNotEnabled(palette().color(QPalette::Button));
    EPedido->setEditType(etString);
    EPedido->setEditKeyByTab('\r');
    EPedido->setEditAlign(etAlignNone);
    EPedido->setEditLengthAlign(0);
    EPedido->setValueInteger(0);
    EPedido->setEditPrecision(0);
    EPedido->setFirstCharUpper(false);

    Grade1->setOptions(TDBGrid::dgEditing | TDBGrid::dgTitles | TDBGrid::dgColumnResize
                       | TDBGrid::dgColLines | TDBGrid::dgRowLines | TDBGrid::dgTabs
                       | TDBGrid::dgConfirmDelete | TDBGrid::dgCancelOnExit);
    Grade1->setTitleFont(arialPixels(11, false));
    for (const char* name : {"Pedido", "Codigo", "Cliente", "Cidade", "Valor", "Tipo"}) {
        TColumn& column = Grade1->addColumn(QString::fromLatin1(name));
        column.title.color = QColor(0, 0, 128);
        column.title.font = arialPixels(13, true);
        column.title.fontColor = QColor(255, 255, 255);
    }
    Grade1->setDataSource(&DS_Dados);

    BtImprimir->setIcon(printerIcon());
    BtImprimir->setIconSize(QSize(16, 16));
    BtImprimir->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TFormPrincipal::StyleGridTitles(TDBGrid& grid)
{
    for (int i = 0; i < grid.columnCount(); ++i) {
        TColumnTitle& title = grid.column(i).title;
        title.color = QColor(86, 125, 176);
        title.fontColor = QColor(255, 255, 255);
        QFont font = title.font;
        font.setBold(true);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        title.font = font;
    }
    if (grid.columnCount() > 0)
        grid.columnsChanged();
}

void TFormPrincipal::bindHandlers()
{
    EPedido->setOnEnter([this](QObject* sender) { EPedidoEnter(sender); });
    EPedido->setOnKeyDown([this](QObject* sender, TKey& key, TShiftState shift) {
        EPedidoKeyDown(sender, key, shift);
    });
    for (QRadioButton* button : {RDinheiro, RCheque, RDuplicata, RPromissoria})
        button->installEventFilter(this);
    connect(BtAdicionar, &QToolButton::clicked, this, [this] { BtAdicionarClick(); });
    connect(BtExcluir, &QToolButton::clicked, this, [this] { BtExcluirClick(); });
    connect(BtLimpar, &QToolButton::clicked, this, [this] { BtLimparClick(); });
    connect(BtImprimir, &QToolButton::clicked, this, [this] { BtImprimirClick(); });
}

template <typename Body> void TFormPrincipal::runAction(Body&& body)
{
    // A box or the preview runs an event loop: an input that reaches the screen meanwhile must
    // not start a second action on the query or the list, nor may a close free the screen under
    // the one running.
    if (m_actionsRunning > 0)
        return;
    ++m_actionsRunning;
    QPointer<TFormPrincipal> alive(this);
    guarded(body);
    if (!alive)
        return;
    --m_actionsRunning;
    if (m_closeRequested && m_actionsRunning == 0) {
        m_closeRequested = false;
        close();
    }
}

void TFormPrincipal::EPedidoEnter(QObject*)
{
    EPedido->setText(QString());
}

void TFormPrincipal::EPedidoKeyDown(QObject*, TKey& key, TShiftState)
{
    if (key != VK_RETURN)
        return;
    // The Enter goes on to the order field, which would move the focus on from wherever the
    // look-up leaves it: only a found order lets it, so that after a failure the focus and the
    // typed text stay in the order field.
    EPedido->setSkipFocusMove(true);
    runAction([this] { lookUpOrder(); });
}

void TFormPrincipal::lookUpOrder()
{
    try {
        Tr_Pedidos.setActive(false);
        Tr_Pedidos.setActive(true);
        Qry_Pedidos.close();
        const std::int32_t pedido = strToInt(qt::toCp1252(EPedido->text()));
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
        EPedido->setSkipFocusMove(false);
        G1->setFocus();
    } else {
        showMessage(MessageKind::Error, applicationTitle(), "Pedido n\xE3o encontrado.");
        EPedido->setFocus();
    }
}

void TFormPrincipal::RDinheiroKeyDown(QObject*, TKey& key, TShiftState)
{
    if (key == VK_RIGHT)
        RCheque->setFocus();
}

void TFormPrincipal::RChequeKeyDown(QObject*, TKey& key, TShiftState)
{
    if (key == VK_LEFT)
        RDinheiro->setFocus();
    else if (key == VK_RIGHT)
        RDuplicata->setFocus();
}

void TFormPrincipal::RDuplicataKeyDown(QObject*, TKey& key, TShiftState)
{
    if (key == VK_LEFT)
        RCheque->setFocus();
    else if (key == VK_RIGHT)
        RPromissoria->setFocus();
}

void TFormPrincipal::RPromissoriaKeyDown(QObject*, TKey& key, TShiftState)
{
    if (key == VK_LEFT)
        RDuplicata->setFocus();
}

void TFormPrincipal::RDinheiroKeyPress(QObject*, char& key)
{
    if (key == '\r')
        runAction([this] { addDelivery(); });
}

void TFormPrincipal::BtAdicionarClick()
{
    runAction([this] { addDelivery(); });
}

void TFormPrincipal::addDelivery()
{
    CS_Dados.append();
    try {
        CS_DadosCodigo->setAsInteger(Qry_PedidosCOD_CLIENTE->asInteger());
        CS_DadosCliente->setAsString(Qry_PedidosNOME_RAZAO->asString());
        CS_DadosCidade->setAsString(Qry_PedidosCIDADE->asString());
        CS_DadosValor->setAsFloat(Qry_PedidosTOTAL->asFloat());
        CS_DadosPedido->setAsInteger(Qry_PedidosPEDIDO->asInteger());
        if (RDinheiro->isChecked())
            CS_DadosTipo->setAsString("DN");
        if (RCheque->isChecked())
            CS_DadosTipo->setAsString("CH");
        if (RDuplicata->isChecked())
            CS_DadosTipo->setAsString("DP");
        if (RPromissoria->isChecked())
            CS_DadosTipo->setAsString("PR");
        CS_Dados.post();
    } catch (...) {
        // A half-filled record must not be posted by the next move through the list.
        CS_Dados.cancel();
        throw;
    }
    EPedido->setFocus();
}

void TFormPrincipal::BtExcluirClick()
{
    runAction([this] { CS_Dados.deleteRecord(); });
}

void TFormPrincipal::BtLimparClick()
{
    runAction([this] {
        CS_Dados.emptyDataSet();
        EPedido->setFocus();
    });
}

void TFormPrincipal::BtImprimirClick()
{
    runAction([this] {
        const DeliveryTotals totals = totalsByTipo(CS_Dados, *CS_DadosTipo, *CS_DadosValor);
        const DeliveryTotalTexts texts = formatTotals(totals, CS_Dados.regionalSettings());
        QPointer<Tform_Relatorio> report = new Tform_Relatorio(this, CS_Dados);
        report->QRLabel9->caption = texts.dinheiro;
        report->QRLabel18->caption = texts.cheque;
        report->QRLabel19->caption = texts.duplicata;
        report->QRLabel20->caption = texts.promissoria;
        report->QRLabel21->caption = texts.total;
        report->QuickRep1->RunModalPreview();
        m_journal.listPrinted();
        if (report)
            report->close();
    });
}

bool TFormPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QRadioButton*>(watched);
    if (!button)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // A payment-type button that receives the focus from the keyboard or from the program
        // becomes the selected one; a mouse click selects through the click itself.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
            button->setChecked(true);
        break;
    case QEvent::ShortcutOverride: {
        // Enter and the arrows belong to the button, not to the host's shortcuts.
        const TKey key = qt::virtualKeyOf(*static_cast<QKeyEvent*>(event));
        if (key == VK_RETURN || (key >= VK_LEFT && key <= VK_DOWN)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        return paymentKeyPress(*button, *static_cast<QKeyEvent*>(event));
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TFormPrincipal::paymentKeyPress(QRadioButton& button, QKeyEvent& event)
{
    TKey key = qt::virtualKeyOf(event);
    const TShiftState shift = qt::shiftStateOf(event.modifiers());
    QPointer<TFormPrincipal> alive(this);
    guarded([&] {
        if (&button == RDinheiro)
            RDinheiroKeyDown(&button, key, shift);
        else if (&button == RCheque)
            RChequeKeyDown(&button, key, shift);
        else if (&button == RDuplicata)
            RDuplicataKeyDown(&button, key, shift);
        else
            RPromissoriaKeyDown(&button, key, shift);
    });
    if (!alive)
        return true;
    if (key == VK_RETURN) {
        // Both Enter keys type character 13; one press adds one record.
        char character = '\r';
        RDinheiroKeyPress(&button, character);
        event.accept();
        return true;
    }
    // The handlers have moved the focus along the row already: Qt's own arrow handling would
    // move it once more, or out of the group.
    if (key >= VK_LEFT && key <= VK_DOWN) {
        event.accept();
        return true;
    }
    if (key == 0) {
        event.accept();
        return true;
    }
    const std::string text = qt::toCp1252(event.text());
    if (text.size() == 1) {
        char character = text[0];
        RDinheiroKeyPress(&button, character);
        if (!alive)
            return true;
    }
    return false;
}

void TFormPrincipal::closeEvent(QCloseEvent* event)
{
    // The close waits for the action whose box or preview is up; it is carried out when that
    // action returns.
    if (m_actionsRunning > 0) {
        m_closeRequested = true;
        event->ignore();
        return;
    }
    FormClose(*event);
}

void TFormPrincipal::FormClose(QCloseEvent& event)
{
    // A connection that fails to go down must not keep the screen open: the failure is reported
    // and the database component's own destruction drops what is left of it.
    guarded([this] { AIBVEK.setConnected(false); });
    m_journal.close();
    if (m_onClosed)
        m_onClosed();
    event.accept();
}

} // namespace vek
