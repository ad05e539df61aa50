#include "screens/FormPrincipal.h"

#include "ui_FormPrincipal.h"

#include "data/PedidosSql.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/dataset/DateTimeField.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/SystemClock.h"
#include "platform/qt/dialogs/FocusTracker.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/SystemRegionalSettings.h"
#include "platform/qt/widgets/AutoSize.h"

#include <QCloseEvent>
#include <QPainter>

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
    : QWidget(parent), m_errorLog(executableFolder(), &now, qt::systemRegionalSettings()),
      m_onClosed(std::move(onClosed))
{
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::FramelessWindowHint);
    usePixelFonts(*this);
    setUpComponents();
    setUpWidgets();
    FormCreate();
}

TFormPrincipal::~TFormPrincipal()
{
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
    props.setActive(false);
    props.setWebServer("ivekwebserver.dll");
    props.setAltWebServer("vekwebserver.exe");
    props.setCompressed(false);
    props.setProxyPort(0);
    props.setUseProxy(false);
    props.setShowWait(false);

    Tr_Pedidos.setName("Tr_Pedidos");
    Tr_Pedidos.setDefaultDatabase(&AIBVEK);

    const RegionalSettings settings = qt::systemRegionalSettings();
    Qry_Pedidos.setDatabase(&AIBVEK);
    Qry_Pedidos.setTransaction(&Tr_Pedidos);
    Qry_Pedidos.setReadOnly(true);
    Qry_Pedidos.setSQL(std::vector<std::string>(kPedidosSql.begin(), kPedidosSql.end()));
    Qry_Pedidos.setWebServer("ivekwebserver.dll");
    Qry_Pedidos.setAltWebServer("vekwebserver.exe");
    Qry_Pedidos.setCompressed(false);
    Qry_Pedidos.setProxyPort(0);
    Qry_Pedidos.setUseProxy(false);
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

void TFormPrincipal::closeEvent(QCloseEvent* event)
{
    FormClose(*event);
}

void TFormPrincipal::FormClose(QCloseEvent& event)
{
    // A connection that fails to go down must not keep the screen open: the failure is reported
    // and the database component's own destruction drops what is left of it.
    guarded([this] { AIBVEK.setConnected(false); });
    if (m_onClosed)
        m_onClosed();
    event.accept();
}

} // namespace vek
