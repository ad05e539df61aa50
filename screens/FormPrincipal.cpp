/*
 * Connects a Qt form to m_behaviour, which is handed the form and takes the screen's decisions.
 * The constructor builds the widgets, links the data sources and then binds the handlers; from
 * there user input goes from a widget to a behaviour method, and results come back through calls
 * such as setOrderText, moveFocus and runReport. The payment buttons take a longer way, through
 * eventFilter and paymentKeyPress, because their focus and raw keys matter. Text crosses between
 * the two sides in Windows-1252. An accepted close deletes the form, so paymentKeyPress checks
 * that it still exists after a handler has run.
 */
#include "screens/FormPrincipal.h"

#include "ui_FormPrincipal.h"

#include "platform/core/base/ExceptionHook.h"
#include "platform/qt/dialogs/FocusTracker.h"
#include "platform/qt/report/TQuickRep.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/SystemRegionalSettings.h"
#include "platform/qt/widgets/AutoSize.h"
#include "platform/qt/widgets/QtKeys.h"
#include "report/Relatorio.h"
#include "report/RelatorioBands.h"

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
        // A font already sized in pixels reports a point size of -1 and is left alone, so a second
        // run changes nothing. For example, 10 points give 10 * 96 / 72 = 13.33, rounded to 13
        // pixels.
        if (font.pointSizeF() > 0) {
            font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0)));
            widget.setFont(font);
        }
    };
    // The root goes first: a child that inherits its font then already has the pixel size, and the
    // loop only has to convert children with a font of their own.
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
    // Each drawing keeps within 16 pixels of its left edge, so the two halves do not overlap and
    // can be cut apart at x = 16.
    drawPrinter(0, QColor(0, 0, 0), QColor(255, 255, 255));
    drawPrinter(16, QColor(128, 128, 128), QColor(192, 192, 192));
    // Painting has to end before the strip is copied, as the pixmap is still in use by an active
    // painter.
    painter.end();
    QIcon icon;
    icon.addPixmap(strip.copy(0, 0, 16, 16), QIcon::Normal);
    icon.addPixmap(strip.copy(16, 0, 16, 16), QIcon::Disabled);
    return icon;
}

} // namespace

// m_behaviour receives the form before setupUi has made any widget, so its constructor must not
// call back into the screen.
TFormPrincipal::TFormPrincipal(QWidget* parent, std::function<void()> onClosed)
    : QWidget(parent), m_behaviour(*this, qt::systemRegionalSettings(), std::move(onClosed))
{
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::FramelessWindowHint);
    // Has to follow setupUi, because it converts only the widgets that exist by now.
    usePixelFonts(*this);
    DS_Pedidos.setDataSet(&Qry_Pedidos);
    DS_Dados.setDataSet(&CS_Dados);
    setUpWidgets();
    bindHandlers();
    m_focusTracker = new qt::FocusTracker(this);
}

TFormPrincipal::~TFormPrincipal() = default;

void TFormPrincipal::HandleAppException(const std::string& sender, const Exception& failure)
{
    m_behaviour.HandleAppException(sender, failure);
}

void TFormPrincipal::WriteErrorLog(const std::string& description, const std::string& errorType,
                                   const std::string& focusedObject, const std::string& module)
{
    m_behaviour.WriteErrorLog(description, errorType, focusedObject, module);
}

void TFormPrincipal::setErrorLog(ErrorLog log)
{
    m_behaviour.setErrorLog(std::move(log));
}

void TFormPrincipal::setJournalFolders(std::vector<std::string> folders)
{
    m_behaviour.setJournalFolders(std::move(folders));
}

void TFormPrincipal::RecoverDeliveryList()
{
    m_behaviour.RecoverDeliveryList();
}

void TFormPrincipal::setUpWidgets()
{
    // A child widget does not fill its own background by default; without this the parent would
    // show through.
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
        button->setStyleSheet(
            QStringLiteral("QRadioButton { spacing: 2px; } QRadioButton::indicator { width: 13px; "
                           "height: 13px; }"));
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
    // These names must match the fields made by addDeliveryListFields. The grid shows the order
    // number first, although the list holds it as its last field.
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

// Restyles the titles of the columns the grid has at the time of the call; columns added later
// need another call.
void TFormPrincipal::StyleGridTitles(TDBGrid& grid)
{
    for (int i = 0; i < grid.columnCount(); ++i) {
        TColumnTitle& title = grid.column(i).title;
        title.color = QColor(86, 125, 176);
        title.fontColor = QColor(255, 255, 255);
        // Starting from the title's present font keeps its family and size; only the weight and
        // the decorations are set.
        QFont font = title.font;
        font.setBold(true);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        title.font = font;
    }
    // The grid is told once, after the last title has changed, and not at all when it has no
    // columns.
    if (grid.columnCount() > 0)
        grid.columnsChanged();
}

void TFormPrincipal::bindHandlers()
{
    EPedido->setOnEnter([this](QObject*) { m_behaviour.EPedidoEnter(); });
    // The key is passed by reference, so the handler can change it for the control that raised the
    // event.
    EPedido->setOnKeyDown(
        [this](QObject*, TKey& key, TShiftState shift) { m_behaviour.EPedidoKeyDown(key, shift); });
    // Sends the buttons' focus and key events through eventFilter before the buttons themselves
    // see them.
    for (QRadioButton* button : {RDinheiro, RCheque, RDuplicata, RPromissoria})
        button->installEventFilter(this);
    // Naming the form as the context object makes Qt drop the connection when the form is
    // destroyed.
    connect(BtAdicionar, &QToolButton::clicked, this, [this] { m_behaviour.BtAdicionarClick(); });
    connect(BtExcluir, &QToolButton::clicked, this, [this] { m_behaviour.BtExcluirClick(); });
    connect(BtLimpar, &QToolButton::clicked, this, [this] { m_behaviour.BtLimparClick(); });
    connect(BtImprimir, &QToolButton::clicked, this, [this] { m_behaviour.BtImprimirClick(); });
}

// Gives null for a value that is neither one of the two edit-side controls nor a payment button,
// since paymentButton answers for the rest.
QWidget* TFormPrincipal::control(DeliveriesControl control) const
{
    switch (control) {
    case DeliveriesControl::EPedido:
        return EPedido;
    case DeliveriesControl::G1:
        return G1;
    default:
        return paymentButton(control);
    }
}

QRadioButton* TFormPrincipal::paymentButton(DeliveriesControl button) const
{
    switch (button) {
    case DeliveriesControl::RDinheiro:
        return RDinheiro;
    case DeliveriesControl::RCheque:
        return RCheque;
    case DeliveriesControl::RDuplicata:
        return RDuplicata;
    case DeliveriesControl::RPromissoria:
        return RPromissoria;
    default:
        return nullptr;
    }
}

std::string TFormPrincipal::orderText() const
{
    return qt::toCp1252(EPedido->text());
}

void TFormPrincipal::setOrderText(const std::string& text)
{
    EPedido->setText(qt::fromCp1252(text));
}

// The edit's flag has the opposite sense: moves = true clears the skip.
void TFormPrincipal::setOrderFieldMovesFocus(bool moves)
{
    EPedido->setSkipFocusMove(!moves);
}

// A control that is no payment button counts as not checked.
bool TFormPrincipal::isChecked(DeliveriesControl button) const
{
    const QRadioButton* radio = paymentButton(button);
    return radio && radio->isChecked();
}

void TFormPrincipal::check(DeliveriesControl button)
{
    if (QRadioButton* radio = paymentButton(button))
        radio->setChecked(true);
}

// The target must be one that control() knows, because the result is used without a null check.
void TFormPrincipal::moveFocus(DeliveriesControl target)
{
    control(target)->setFocus();
}

std::string TFormPrincipal::activeControlName() const
{
    return m_focusTracker ? qt::toCp1252(m_focusTracker->lastFocusedName()) : std::string();
}

std::string TFormPrincipal::caption() const
{
    return qt::toCp1252(windowTitle());
}

void TFormPrincipal::showOrder(const OrderTexts&)
{
    // The data-aware texts follow the look-up query through DS_Pedidos themselves.
}

void TFormPrincipal::runReport(TClientDataSet& list, const DeliveryTotalTexts& totals)
{
    // The preview is modal and handles events while it runs, so the report may be gone when it
    // returns. The QPointer then reads null and the close is skipped.
    QPointer<Tform_Relatorio> report = new Tform_Relatorio(this, list);
    // The totals go into the report's definition before the preview starts, so that it is laid out
    // with them.
    setRelatorioTotals(report->QuickRep1->definition(), totals);
    report->QuickRep1->RunModalPreview();
    if (report)
        report->close();
}

// Goes through closeEvent, so the behaviour can still refuse the close.
void TFormPrincipal::closeScreen()
{
    close();
}

// Returning true keeps an event from the button; the other paths let the button handle it as
// usual.
bool TFormPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QRadioButton*>(watched);
    if (!button)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // The behaviour is told whether a click brought the focus, as opposed to the keyboard or
        // code. The event still goes on to the button, which needs it to draw its focus state.
        const bool byMouse = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        guarded([&] { m_behaviour.paymentFocused(paymentControl(*button), byMouse); });
        break;
    }
    case QEvent::ShortcutOverride: {
        // Enter and the arrows belong to the button, not to the host's shortcuts.
        const TKey key = qt::virtualKeyOf(*static_cast<QKeyEvent*>(event));
        // The arrow codes are consecutive (left 37, up 38, right 39, down 40), so one range covers
        // all four. Accepting the override makes Qt deliver the key as an ordinary key press,
        // which then reaches paymentKeyPress.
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

// The reverse of paymentButton. Any button other than the first three is taken for RPromissoria,
// which holds as long as the filter is installed only on the four payment buttons.
DeliveriesControl TFormPrincipal::paymentControl(const QRadioButton& button) const
{
    if (&button == RDinheiro)
        return DeliveriesControl::RDinheiro;
    if (&button == RCheque)
        return DeliveriesControl::RCheque;
    if (&button == RDuplicata)
        return DeliveriesControl::RDuplicata;
    return DeliveriesControl::RPromissoria;
}

// Runs the key-down handler first and then, where a character was typed, the key-press handler.
// Returns true when the button must not see the key.
bool TFormPrincipal::paymentKeyPress(QRadioButton& button, QKeyEvent& event)
{
    TKey key = qt::virtualKeyOf(event);
    const TShiftState shift = qt::shiftStateOf(event.modifiers());
    // A handler may lead to the form's deletion; after that neither members nor the button may be
    // touched, and true ends the event there.
    QPointer<TFormPrincipal> alive(this);
    guarded([&] { m_behaviour.paymentKeyDown(paymentControl(button), key, shift); });
    if (!alive)
        return true;
    // Tested on key as the handler left it: a handler that set it to 0 suppresses the character
    // too.
    if (key == VK_RETURN) {
        // Both Enter keys type character 13; one press adds one record.
        char character = '\r';
        m_behaviour.RDinheiroKeyPress(character);
        event.accept();
        return true;
    }
    // The handlers have moved the focus along the row already: Qt's own arrow handling would
    // move it once more, or out of the group.
    if (key >= VK_LEFT && key <= VK_DOWN) {
        event.accept();
        return true;
    }
    // Zero means that the handler has used up the key, so no character follows and Qt does not
    // process it.
    if (key == 0) {
        event.accept();
        return true;
    }
    const std::string text = qt::toCp1252(event.text());
    // Only a key that yields exactly one character is passed on: the letter a gives size 1, while
    // Shift alone gives 0 and is skipped.
    if (text.size() == 1) {
        char character = text[0];
        m_behaviour.RDinheiroKeyPress(character);
        if (!alive)
            return true;
    }
    // The button still gets the key, so Qt's own handling, such as Space checking the button, goes
    // on working.
    return false;
}

void TFormPrincipal::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the form open; accepting it lets WA_DeleteOnClose delete the form.
    if (m_behaviour.closeRequested())
        event->accept();
    else
        event->ignore();
}

// Accepts the close unconditionally, without asking closeRequested as closeEvent does.
void TFormPrincipal::FormClose(QCloseEvent& event)
{
    m_behaviour.FormClose();
    event.accept();
}

} // namespace vek
