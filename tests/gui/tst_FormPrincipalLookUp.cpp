// Order look-ups on the deliveries screen, typed as a user types them, over a demo database:
// directly through the embedded engine and through the reference web server (every look-up a
// real /sql request). Found, missing and repeated orders, a barcode reader's speed, and the
// delivery list kept whole when a look-up fails. Runs under Portuguese (Brazil) settings.

#include "screens/FormPrincipal.h"

#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/http/HttpClient.h"
#include "platform/core/report/ReportComponent.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/qt/text/QtText.h"
#include "report/Relatorio.h"
#include "screens/ErrorLog.h"
#include "support/AnsweringMessageSeam.h"
#include "support/OtherAttachments.h"
#include "support/RecordingDialogSeam.h"
#include "support/RecordingMessageSeam.h"
#include "support/ScopedVariable.h"
#include "support/ServedDatabases.h"
#include "support/WebServerChild.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using vek::TFormPrincipal;

namespace {

using namespace std::chrono_literals;

// The web server checks it; the embedded engine of the direct mode takes any.
constexpr const char* kWebPassword = "Senha-da-Web 12";

struct Delivery
{
    int codigo = 0;
    std::string cliente;
    std::string cidade;
    double valor = 0;
    std::string tipo;
    int pedido = 0;
    bool operator==(const Delivery&) const = default;
};

// Types keys as a barcode reader does: one every interval, whatever the screen is busy with.
// Keys whose time has come while the screen was blocked in a look-up arrive one after another
// once it is free again, each to the control that has the focus when it arrives, as the window
// system delivers them.
class TimedKeyboard : public QObject
{
public:
    TimedKeyboard(QList<Qt::Key> keys, int intervalMs)
        : m_keys(std::move(keys)), m_interval(intervalMs)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { postDueKeys(); });
        m_clock.start();
        m_timer.start(1);
    }
    bool done() const { return m_delivered == m_keys.size(); }
    int lost = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        const Qt::Key key = m_keys.at(m_delivered++);
        if (QWidget* target = QApplication::focusWidget())
            QTest::keyClick(target, key);
        else
            ++lost;
        return true;
    }

private:
    void postDueKeys()
    {
        while (m_posted < m_keys.size() && m_clock.elapsed() >= qint64(m_posted) * m_interval) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
            ++m_posted;
        }
        if (m_posted == m_keys.size())
            m_timer.stop();
    }

    QList<Qt::Key> m_keys;
    int m_interval;
    qsizetype m_posted = 0;
    qsizetype m_delivered = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

QList<Qt::Key> keysOf(const QString& digits)
{
    QList<Qt::Key> keys;
    for (const QChar digit : digits)
        keys.append(Qt::Key(Qt::Key_0 + digit.digitValue()));
    return keys;
}

QString u(const char* cp1252)
{
    return vek::qt::fromCp1252(cp1252);
}

} // namespace

class tst_FormPrincipalLookUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void foundOrderThenEnterAddsCash_data();
    void foundOrderThenEnterAddsCash();
    void missingOrder_data();
    void missingOrder();
    void sameOrderTwiceCountsTwice_data();
    void sameOrderTwiceCountsTwice();
    void enterTwiceFastAddsAsCash_data();
    void enterTwiceFastAddsAsCash();
    void scannerSpeed_data();
    void scannerSpeed();
    void failedLookUpKeepsTheList_data();
    void failedLookUpKeepsTheList();
    void nextNumberAfterABoxReplacesTheOld_data();
    void nextNumberAfterABoxReplacesTheOld();

private:
    static void modes();
    bool webMode() const { return QByteArray(QTest::currentDataTag()).startsWith("web"); }
    void focus(QWidget* widget);
    void fill(int count);
    std::vector<Delivery> list();
    void typeOrder(const QString& number);
    qsizetype sqlRequests() const;
    QString webSettingsPath() const { return m_folder.filePath(QStringLiteral("VEK-web.ini")); }

    QTemporaryDir m_folder;
    QString m_directDatabase;
    QString m_webDatabase;
    std::vector<std::string> m_serverArguments;
    std::unique_ptr<vek::test::WebServerChild> m_server;
    std::unique_ptr<QTemporaryDir> m_logFolder;
    std::optional<vek::test::ScopedVariable> m_iniVariable;
    std::unique_ptr<vek::test::RecordingMessageSeam> m_boxes;
    QPointer<TFormPrincipal> m_form;
};

void tst_FormPrincipalLookUp::initTestCase()
{
    QCOMPARE(QLocale::system().name(), QStringLiteral("pt_BR"));
    // One database for this process's embedded engine and one for the web server's: the
    // embedded engine opens a file for one process only.
    m_directDatabase = m_folder.filePath(QStringLiteral("direct.fdb"));
    m_webDatabase = m_folder.filePath(QStringLiteral("web.fdb"));
    for (const QString& path : {m_directDatabase, m_webDatabase}) {
        QProcess demoDb;
        demoDb.start(QStringLiteral(VEK_DEMO_DB_PROGRAM), {path});
        QVERIFY(demoDb.waitForFinished(60000));
        QCOMPARE(demoDb.exitCode(), 0);
    }
    // The server checks the web database's users itself. "sysdba" is SYSDBA to Firebird, with
    // a password of its own: a second attachment of the same rights.
    m_serverArguments = vek::test::ServedDatabases()
                            .database(m_webDatabase.toStdString())
                            .user("SYSDBA", kWebPassword)
                            .user("sysdba", "another")
                            .arguments(m_folder.path().toStdString());
    m_server = std::make_unique<vek::test::WebServerChild>(
        QStringLiteral(VEK_WEBSERVER_PROGRAM), m_folder.filePath(QStringLiteral("webserver.log")),
        0, m_serverArguments);
    m_server->writeSettings(webSettingsPath());
}

void tst_FormPrincipalLookUp::cleanupTestCase()
{
    m_server.reset();
}

void tst_FormPrincipalLookUp::init()
{
    const bool web = webMode();
    // The mode comes from the settings file when the screen connects.
    m_iniVariable.emplace("VEK_INI",
                          (web ? webSettingsPath() : m_folder.filePath(QStringLiteral("none.ini")))
                              .toLocal8Bit()
                              .toStdString());
    m_logFolder = std::make_unique<QTemporaryDir>();
    m_boxes = std::make_unique<vek::test::RecordingMessageSeam>();
    m_form = new TFormPrincipal;
    m_form->setAttribute(Qt::WA_DeleteOnClose, false);
    m_form->setWindowTitle(QString::fromUtf8("Relatório de Entregas"));
    m_form->setErrorLog(vek::ErrorLog(
        m_logFolder->path().toStdString(),
        [] { return vek::encodeDate(2026, 12, 22) + vek::encodeTime(14, 5, 9, 0); },
        vek::RegionalSettings::portugueseBrazil()));
    m_form->AIBVEK.setDatabaseName((web ? m_webDatabase : m_directDatabase).toStdString());
    m_form->AIBVEK.params() = {"user_name=SYSDBA", std::string("password=") + kWebPassword};
    m_form->AIBVEK.setConnected(true);
    QCOMPARE(m_form->AIBVEK.infoMultiTierProps()->active(), web);
    m_form->Grupo1->show();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    focus(m_form->EPedido);
}

void tst_FormPrincipalLookUp::cleanup()
{
    delete m_form;
    m_boxes.reset();
    m_logFolder.reset();
    m_iniVariable.reset();
}

void tst_FormPrincipalLookUp::modes()
{
    QTest::addColumn<bool>("web");
    QTest::newRow("direct") << false;
    QTest::newRow("web") << true;
}

void tst_FormPrincipalLookUp::focus(QWidget* widget)
{
    m_form->activateWindow();
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());
}

void tst_FormPrincipalLookUp::fill(int count)
{
    for (int i = 1; i <= count; ++i) {
        m_form->CS_Dados.append();
        m_form->CS_DadosCodigo->setAsInteger(i);
        m_form->CS_DadosCliente->setAsString("Cliente " + std::to_string(i));
        m_form->CS_DadosCidade->setAsString("Cidade " + std::to_string(i));
        m_form->CS_DadosValor->setAsFloat(i * 10.25);
        m_form->CS_DadosTipo->setAsString(i % 2 ? "DN" : "CH");
        m_form->CS_DadosPedido->setAsInteger(2000 + i);
        m_form->CS_Dados.post();
    }
}

std::vector<Delivery> tst_FormPrincipalLookUp::list()
{
    std::vector<Delivery> rows;
    vek::TClientDataSet& data = m_form->CS_Dados;
    const int position = data.recNo();
    for (int number = 1; number <= data.recordCount(); ++number) {
        data.setRecNo(number);
        rows.push_back({m_form->CS_DadosCodigo->asInteger(), m_form->CS_DadosCliente->asString(),
                        m_form->CS_DadosCidade->asString(), m_form->CS_DadosValor->asFloat(),
                        m_form->CS_DadosTipo->asString(), m_form->CS_DadosPedido->asInteger()});
    }
    if (position > 0)
        data.setRecNo(position);
    return rows;
}

qsizetype tst_FormPrincipalLookUp::sqlRequests() const
{
    QFile log(m_folder.filePath(QStringLiteral("webserver.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return log.readAll().count("POST /ivekwebserver.dll/sql 200");
}

void tst_FormPrincipalLookUp::typeOrder(const QString& number)
{
    QTest::keyClicks(QApplication::focusWidget(), number);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

void tst_FormPrincipalLookUp::foundOrderThenEnterAddsCash_data()
{
    modes();
}

void tst_FormPrincipalLookUp::foundOrderThenEnterAddsCash()
{
    QFETCH(bool, web);
    const qsizetype requestsBefore = sqlRequests();
    typeOrder(QStringLiteral("1001"));
    // In web mode the look-up is one real /sql request to the server, none in direct mode.
    QTRY_COMPARE(sqlRequests() - requestsBefore, web ? 1 : 0);
    QVERIFY2(m_boxes->requests.empty(),
             m_boxes->requests.empty() ? "" : m_boxes->requests[0].text.c_str());
    // The same Enter carried the focus from the payment-type group on to the cash button.
    QCOMPARE(QApplication::focusWidget(), m_form->RDinheiro);
    QVERIFY(m_form->RDinheiro->isChecked());
    // The found order, as the red texts show it: 120 x 0.75 + 24 x 4.39.
    QCOMPARE(m_form->DBText1->text(), QStringLiteral("01/12/2026"));
    QCOMPARE(m_form->DBText2->text(), QStringLiteral("195,36"));
    QCOMPARE(m_form->DBText3->text(), QStringLiteral("1"));
    QCOMPARE(m_form->DBText4->text(), u("Padaria S\xE3o Jo\xE3o Ltda"));
    QCOMPARE(m_form->DBText5->text(), u("Ribeir\xE3o Preto"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const std::vector<Delivery> rows = list();
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows[0].valor, 195.36); // within the precision of a double sum
    QVERIFY(rows[0] == (Delivery{1, "Padaria S\xE3o Jo\xE3o Ltda", "Ribeir\xE3o Preto",
                                 rows[0].valor, "DN", 1001}));
    QCOMPARE(QApplication::focusWidget(), m_form->EPedido);
    QVERIFY(m_form->EPedido->text().isEmpty());
    QVERIFY(m_boxes->requests.empty());
}

void tst_FormPrincipalLookUp::missingOrder_data()
{
    QTest::addColumn<QString>("number");
    for (const char* mode : {"direct", "web"}) {
        QTest::addRow("%s unknown", mode) << QStringLiteral("9999");
        QTest::addRow("%s without product lines", mode) << QStringLiteral("1011");
        QTest::addRow("%s without customer", mode) << QStringLiteral("1012");
        QTest::addRow("%s minus zero", mode) << QStringLiteral("-0");
    }
}

void tst_FormPrincipalLookUp::missingOrder()
{
    QFETCH(QString, number);
    fill(1);
    const std::vector<Delivery> before = list();
    typeOrder(number);

    QCOMPARE(m_boxes->requests.size(), std::size_t(1));
    QCOMPARE(m_boxes->requests[0].kind, vek::MessageKind::Error);
    QCOMPARE(m_boxes->requests[0].text, std::string("Pedido n\xE3o encontrado."));
    QCOMPARE(m_boxes->requests[0].buttons, int(vek::ButtonOk));
    // The focus and the number stay in the order field; no payment type got selected.
    QCOMPARE(QApplication::focusWidget(), m_form->EPedido);
    QCOMPARE(m_form->EPedido->text(), number);
    for (QRadioButton* button : m_form->G1->findChildren<QRadioButton*>())
        QVERIFY(!button->isChecked());
    QVERIFY(m_form->Qry_Pedidos.active());
    QCOMPARE(m_form->Qry_Pedidos.recordCount(), 0);
    QVERIFY(m_form->DBText4->text().isEmpty());
    QVERIFY(list() == before);
    QVERIFY(!QFile::exists(m_logFolder->filePath(QStringLiteral("VEKError.log"))));
}

void tst_FormPrincipalLookUp::sameOrderTwiceCountsTwice_data()
{
    modes();
}

void tst_FormPrincipalLookUp::sameOrderTwiceCountsTwice()
{
    // 1005 as cheque, twice: each found look-up selects cash again on its way through the row.
    for (int i = 0; i < 2; ++i) {
        typeOrder(QStringLiteral("1005"));
        QVERIFY(m_form->RDinheiro->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), m_form->RCheque);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    const std::vector<Delivery> rows = list();
    QCOMPARE(rows.size(), std::size_t(2));
    QVERIFY(rows[0] == rows[1]);
    QCOMPARE(rows[0].tipo, std::string("CH"));
    QCOMPARE(rows[0].valor, 269.88); // 12 x 22.49

    std::vector<std::string> captions;
    vek::test::RecordingDialogSeam dialogs;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* report = m_form->findChild<vek::Tform_Relatorio*>();
        for (vek::ReportComponent* label : {report->QRLabel9, report->QRLabel18, report->QRLabel19,
                                            report->QRLabel20, report->QRLabel21})
            captions.push_back(label->caption);
        dialog.reject();
    };
    QTest::mouseClick(m_form->BtImprimir, Qt::LeftButton);
    QCOMPARE(captions, (std::vector<std::string>{"0,00", "539,76", "0,00", "0,00", "539,76"}));
}

void tst_FormPrincipalLookUp::enterTwiceFastAddsAsCash_data()
{
    modes();
}

void tst_FormPrincipalLookUp::enterTwiceFastAddsAsCash()
{
    // The second Enter waits behind the look-up and reaches the cash button.
    TimedKeyboard keyboard(keysOf(QStringLiteral("1002")) << Qt::Key_Return << Qt::Key_Return, 0);
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.done(), 20000);
    const std::vector<Delivery> rows = list();
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows[0].pedido, 1002);
    QCOMPARE(rows[0].tipo, std::string("DN"));
    QCOMPARE(QApplication::focusWidget(), m_form->EPedido);
}

void tst_FormPrincipalLookUp::scannerSpeed_data()
{
    modes();
}

void tst_FormPrincipalLookUp::scannerSpeed()
{
    const QStringList orders = {QStringLiteral("1001"), QStringLiteral("1002"),
                                QStringLiteral("1003"), QStringLiteral("1004"),
                                QStringLiteral("1005"), QStringLiteral("1006"),
                                QStringLiteral("1007"), QStringLiteral("1008"),
                                QStringLiteral("1009"), QStringLiteral("1010")};
    QList<Qt::Key> keys;
    for (const QString& order : orders)
        keys << keysOf(order) << Qt::Key_Return << Qt::Key_Return;
    TimedKeyboard keyboard(keys, 5);
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.done(), 60000);
    QCOMPARE(keyboard.lost, 0);

    const std::vector<Delivery> rows = list();
    QCOMPARE(rows.size(), std::size_t(orders.size()));
    for (int i = 0; i < orders.size(); ++i) {
        QCOMPARE(rows[std::size_t(i)].pedido, orders[i].toInt());
        QCOMPARE(rows[std::size_t(i)].tipo, std::string("DN"));
        QVERIFY(rows[std::size_t(i)].codigo > 0);
    }
    QVERIFY(m_boxes->requests.empty());
    QCOMPARE(QApplication::focusWidget(), m_form->EPedido);
    QVERIFY(m_form->EPedido->text().isEmpty());
}

void tst_FormPrincipalLookUp::failedLookUpKeepsTheList_data()
{
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("serverGone");
    QTest::newRow("web server gone") << true << true;
    QTest::newRow("web database stops answering") << true << false;
    QTest::newRow("direct database stops answering") << false << false;
}

void tst_FormPrincipalLookUp::failedLookUpKeepsTheList()
{
    QFETCH(bool, serverGone);
    fill(20);
    m_form->CS_Dados.setRecNo(7);
    const std::vector<Delivery> before = list();
    QFETCH(bool, web);
    if (serverGone) {
        m_server->stop();
    } else if (!web) {
        // Another attachment ends the screen's, as a database shutdown would.
        vek::test::endOtherAttachments(m_directDatabase.toStdString());
    } else {
        // Another session of the database ends the server's attachment, as a database
        // shutdown would: the server's next statement fails with "connection shutdown".
        vek::HttpClient client;
        client.setTimeout(10000ms);
        const std::string answer = client.post(
            m_server->url().toStdString() + "/ivekwebserver.dll/sql",
            {"z=false", "db=" + m_webDatabase.toStdString(), "u=sysdba", "p=another",
             "q=delete from mon$attachments where mon$attachment_id <> current_connection"});
        QVERIFY(answer.find("VEK.Net") == std::string::npos);
    }

    typeOrder(QStringLiteral("1001"));
    // The failure was shown; the list is as it was, on the same record, and no payment type
    // got selected.
    QVERIFY(!m_boxes->requests.empty());
    QCOMPARE(QApplication::focusWidget(), m_form->EPedido);
    QVERIFY(list() == before);
    QCOMPARE(m_form->CS_Dados.recNo(), 7);
    for (QRadioButton* button : m_form->G1->findChildren<QRadioButton*>())
        QVERIFY(!button->isChecked());

    // The server back on the same address: the next look-up works.
    if (serverGone)
        m_server = std::make_unique<vek::test::WebServerChild>(
            QStringLiteral(VEK_WEBSERVER_PROGRAM),
            m_folder.filePath(QStringLiteral("webserver.log")), m_server->port(),
            m_serverArguments);
    m_boxes->requests.clear();
    m_form->EPedido->clear();
    typeOrder(QStringLiteral("1004"));
    QVERIFY2(m_boxes->requests.empty(),
             m_boxes->requests.empty() ? "" : m_boxes->requests[0].text.c_str());
    QCOMPARE(QApplication::focusWidget(), m_form->RDinheiro);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const std::vector<Delivery> after = list();
    QCOMPARE(after.size(), std::size_t(21));
    QVERIFY(std::vector<Delivery>(after.begin(), after.begin() + 20) == before);
    QCOMPARE(after.back().pedido, 1004);
}

void tst_FormPrincipalLookUp::nextNumberAfterABoxReplacesTheOld_data()
{
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("box");
    for (const char* mode : {"direct", "web"}) {
        const bool web = QByteArray(mode) == "web";
        QTest::addRow("%s not found", mode) << web << QStringLiteral("1011")
                                            << u("Pedido n\xE3o encontrado.");
        QTest::addRow("%s no number", mode)
            << web << QStringLiteral("12a")
            << QStringLiteral("'12a' is not a valid integer value");
    }
}

// A real box, answered with Enter: the focus comes back to the order field with its text
// selected, so that the next number typed replaces the old one and is found.
void tst_FormPrincipalLookUp::nextNumberAfterABoxReplacesTheOld()
{
    QFETCH(QString, first);
    QFETCH(QString, box);
    vek::test::AnsweringMessageSeam boxes;
    typeOrder(first);
    QCOMPARE(boxes.requests.size(), std::size_t(1));
    QVERIFY(u(boxes.requests[0].text.c_str()).startsWith(box));
    QTRY_COMPARE(QApplication::focusWidget(), m_form->EPedido);
    QCOMPARE(m_form->EPedido->text(), first);
    QTRY_COMPARE(m_form->EPedido->selectedText(), first);

    typeOrder(QStringLiteral("1001"));
    QCOMPARE(boxes.requests.size(), std::size_t(1));
    QCOMPARE(QApplication::focusWidget(), m_form->RDinheiro);
    QCOMPARE(m_form->Qry_PedidosPEDIDO->asInteger(), 1001);
    QCOMPARE(m_form->DBText4->text(), u("Padaria S\xE3o Jo\xE3o Ltda"));
}

QTEST_MAIN(tst_FormPrincipalLookUp)
#include "tst_FormPrincipalLookUp.moc"
