// The deliveries screen's journal, driven with real key and mouse events: every change of the
// list on disk, the list offered back after a crash, unreadable journals set aside, printing
// then clearing, and folders that cannot be written (a read-only and a full one, mounted for
// the test inside its own mount namespace).

#include "screens/FormPrincipal.h"

#include "platform/core/base/RecordFile.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/qt/dialogs/QtMessageSeam.h"
#include "platform/qt/text/QtText.h"
#include "screens/DeliveryJournal.h"
#include "screens/ErrorLog.h"
#include "support/RecordingDialogSeam.h"
#include "support/RecordingMessageSeam.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/mount.h>

using vek::TFormPrincipal;

namespace {

namespace fs = std::filesystem;
using vek::test::readBytes;
using vek::test::writeBytes;

const char* const kTipos[] = {"DN", "CH", "DP", "PR"};

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

class tst_FormPrincipalJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyChangeOnDiskAndCloseRemovesIt();
    void realQuestionSaysSimAndNao();
    void orphanOfferedBack_data();
    void orphanOfferedBack();
    void oneOrderIsAskedInTheSingular();
    void unreadableJournal_data();
    void unreadableJournal();
    void lastChangeCutShortIsLeftOut();
    void printedThenEmptiedRemovesTheJournal_data();
    void printedThenEmptiedRemovesTheJournal();
    void secondScreenKeepsItsOwnJournal();
    void stateFolderWhenTheFirstCannotBeWritten();
    void readOnlyFolders();
    void fullFolder();

private:
    TFormPrincipal* openScreen(const std::vector<std::string>& folders);
    void focus(QWidget* widget);
    /// Adds an order as a user does without a look-up: Tab to the payment row, the arrows to
    /// the type, Enter.
    void addByKeys(int tipo);
    std::vector<vek::Record> journalRecords(const std::string& path) const;
    void makeOrphan(const std::vector<std::string>& tipos);
    std::string log() const { return readBytes(m_folder->file("VEKError.log")); }
    std::string journalPath() const { return m_journals->file("VEKEntregas.dat"); }
    /// Mounts a tmpfs on a new folder; false (and a failure) where the test may not mount.
    bool mountTmpfs(const std::string& folder, const char* options, unsigned long flags);

    std::unique_ptr<vek::test::TemporaryFolder> m_folder;   // the error log
    std::unique_ptr<vek::test::TemporaryFolder> m_journals; // the journals
    std::unique_ptr<vek::test::RecordingMessageSeam> m_boxes;
    QPointer<TFormPrincipal> m_form;
    std::vector<std::string> m_mounts;
};

void tst_FormPrincipalJournal::init()
{
    m_folder = std::make_unique<vek::test::TemporaryFolder>("vek-journal-log");
    m_journals = std::make_unique<vek::test::TemporaryFolder>("vek-journal");
    m_boxes = std::make_unique<vek::test::RecordingMessageSeam>();
}

void tst_FormPrincipalJournal::cleanup()
{
    delete m_form;
    for (const std::string& mount : m_mounts)
        ::umount2(mount.c_str(), MNT_DETACH);
    m_mounts.clear();
    m_boxes.reset();
    m_journals.reset();
    m_folder.reset();
}

TFormPrincipal* tst_FormPrincipalJournal::openScreen(const std::vector<std::string>& folders)
{
    auto* form = new TFormPrincipal;
    form->setWindowTitle(QString::fromUtf8("Relatório de Entregas"));
    form->setErrorLog(vek::ErrorLog(
        m_folder->path().string(),
        [] { return vek::encodeDate(2026, 12, 24) + vek::encodeTime(9, 30, 0, 0); },
        vek::RegionalSettings::portugueseBrazil()));
    form->setJournalFolders(folders);
    form->Grupo1->show();
    form->show();
    form->RecoverDeliveryList();
    return form;
}

void tst_FormPrincipalJournal::focus(QWidget* widget)
{
    widget->window()->activateWindow();
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());
}

void tst_FormPrincipalJournal::addByKeys(int tipo)
{
    focus(m_form->EPedido);
    QTest::keyClick(m_form->EPedido, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->RDinheiro);
    for (int i = 0; i < tipo; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_form->EPedido);
}

std::vector<vek::Record> tst_FormPrincipalJournal::journalRecords(const std::string& path) const
{
    return vek::DeliveryJournal::decode(readBytes(path), m_form->CS_Dados);
}

// The length of the whole list at the start of a journal's bytes, as its header declares it.
static std::size_t wholeListSize(const std::string& bytes)
{
    return static_cast<std::size_t>(
        vek::recordFileSize(bytes, vek::DeliveryJournal::kMagic, vek::DeliveryJournal::kVersion));
}

// A journal left by a screen that did not close: written, then its lock dropped.
void tst_FormPrincipalJournal::makeOrphan(const std::vector<std::string>& tipos)
{
    std::string bytes;
    {
        TFormPrincipal crashed;
        crashed.setJournalFolders({m_journals->path().string()});
        crashed.RecoverDeliveryList();
        for (std::size_t i = 0; i < tipos.size(); ++i) {
            crashed.CS_Dados.append();
            crashed.CS_DadosCodigo->setAsInteger(static_cast<int>(40 + i));
            crashed.CS_DadosCliente->setAsString("Jo\xE3o \x93"
                                                 "Caf\xE9\x94 " +
                                                 std::to_string(i));
            crashed.CS_DadosCidade->setAsString("S\xE3o Paulo");
            crashed.CS_DadosValor->setAsFloat(1500.5 + static_cast<double>(i));
            crashed.CS_DadosTipo->setAsString(tipos[i]);
            crashed.CS_DadosPedido->setAsInteger(static_cast<int>(1001 + i));
            crashed.CS_Dados.post();
        }
        bytes = readBytes(journalPath());
        // Freeing the screen is a clean end and removes the journal; a crash would not.
    }
    QVERIFY(!bytes.empty());
    writeBytes(journalPath(), bytes);
}

bool tst_FormPrincipalJournal::mountTmpfs(const std::string& folder, const char* options,
                                          unsigned long flags)
{
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, options) != 0) {
        qWarning("mount %s: %s (run through ctest, which gives the test a mount namespace)",
                 folder.c_str(), std::strerror(errno));
        return false;
    }
    m_mounts.push_back(folder);
    return true;
}

void tst_FormPrincipalJournal::everyChangeOnDiskAndCloseRemovesIt()
{
    m_form = openScreen({m_journals->path().string()});
    QVERIFY(m_boxes->requests.empty());
    QVERIFY(!fs::exists(journalPath())); // nothing to keep yet
    std::vector<std::string> added;
    for (int tipo : {0, 1, 3, 2, 1}) {
        addByKeys(tipo);
        added.push_back(kTipos[tipo]);
        const std::vector<vek::Record> records = journalRecords(journalPath());
        QCOMPARE(records.size(), added.size());
        for (std::size_t i = 0; i < added.size(); ++i)
            QCOMPARE(std::get<std::string>(records[i][4]), added[i]);
    }
    // The second row selected in the grid and deleted with "Exclui Item".
    const QModelIndex second = m_form->Grade1->model()->index(1, 0);
    QTest::mouseClick(m_form->Grade1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_form->Grade1->visualRect(second).center());
    QTest::mouseClick(m_form->BtExcluir, Qt::LeftButton);
    added.erase(added.begin() + 1);
    QCOMPARE(journalRecords(journalPath()).size(), added.size());
    QCOMPARE(std::get<std::string>(journalRecords(journalPath())[1][4]), added[1]);

    // An edit in the grid: on disk once it is posted.
    focus(m_form->Grade1);
    m_form->Grade1->setCurrentIndex(m_form->Grade1->model()->index(0, 5));
    QTest::keyClick(QApplication::focusWidget(), 'd');
    QTest::keyClick(QApplication::focusWidget(), 'p');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(std::get<std::string>(journalRecords(journalPath())[0][4]), std::string("dp"));

    // Cleared without printing: an empty list on disk, nothing to offer back.
    QTest::mouseClick(m_form->BtLimpar, Qt::LeftButton);
    QVERIFY(journalRecords(journalPath()).empty());
    addByKeys(0);
    QCOMPARE(journalRecords(journalPath()).size(), std::size_t(1));

    m_form->close();
    QVERIFY(!fs::exists(journalPath()));
    QVERIFY(!fs::exists(journalPath() + ".lock"));
    QVERIFY(log().empty());
    QVERIFY(m_boxes->requests.empty());
}

// The question as the user meets it: a real box with the count, "Sim" as the default button
// beside "Não"; Enter answers Sim.
void tst_FormPrincipalJournal::realQuestionSaysSimAndNao()
{
    makeOrphan({"DN", "CH"});
    vek::qt::QtMessageSeam seam;
    vek::MessageSeam* previous = vek::setMessageSeam(&seam);
    QString shownText;
    QStringList buttons;
    QString defaultButton;
    QTimer poll;
    int ticks = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++ticks > 300 && QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        poll.stop();
        shownText = box->text();
        for (QAbstractButton* button : box->buttons())
            buttons.append(button->text());
        if (box->defaultButton())
            defaultButton = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start(10);
    m_form = openScreen({m_journals->path().string()});
    vek::setMessageSeam(previous);

    QCOMPARE(shownText, QStringLiteral("Recuperar a lista de entregas anterior (2 pedidos)?"));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("&N\u00E3o"), QStringLiteral("&Sim")}));
    QCOMPARE(defaultButton, QStringLiteral("&Sim"));
    QCOMPARE(m_form->Grade1->model()->rowCount(), 2);
}

void tst_FormPrincipalJournal::orphanOfferedBack_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Sim") << int(vek::ButtonYes);
    QTest::newRow("Nao") << int(vek::ButtonNo);
}

void tst_FormPrincipalJournal::orphanOfferedBack()
{
    QFETCH(int, answer);
    makeOrphan({"DN", "", "PR"});
    m_boxes->answer = answer;
    m_form = openScreen({m_journals->path().string()});

    QCOMPARE(m_boxes->requests.size(), std::size_t(1));
    const vek::MessageRequest& question = m_boxes->requests[0];
    QCOMPARE(question.text, std::string("Recuperar a lista de entregas anterior (3 pedidos)?"));
    QCOMPARE(question.kind, vek::MessageKind::Confirmation);
    QCOMPARE(question.buttons, int(vek::ButtonYes | vek::ButtonNo));
    QAbstractItemModel* grid = m_form->Grade1->model();
    if (answer == vek::ButtonNo) {
        QCOMPARE(m_form->CS_Dados.recordCount(), 0);
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(!fs::exists(journalPath()));
        addByKeys(1);
        QCOMPARE(journalRecords(journalPath()).size(), std::size_t(1));
        return;
    }
    // What the user sees: the three rows back in the grid, names and values as they were.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->index(0, 0).data().toString(), QStringLiteral("1001"));
    QCOMPARE(grid->index(0, 2).data().toString(), QString::fromUtf8("João “Café” 0"));
    QCOMPARE(grid->index(2, 3).data().toString(), QString::fromUtf8("São Paulo"));
    QCOMPARE(grid->index(1, 4).data().toString().replace(u',', u'.'), QStringLiteral("1501.50"));
    QCOMPARE(grid->index(1, 5).data().toString(), QString());
    QCOMPARE(grid->index(2, 5).data().toString(), QStringLiteral("PR"));
    // The screen goes on with that list: the next add lands after the three.
    addByKeys(2);
    const std::vector<vek::Record> records = journalRecords(journalPath());
    QCOMPARE(records.size(), std::size_t(4));
    QCOMPARE(std::get<std::string>(records[3][4]), std::string("DP"));
    QCOMPARE(std::get<std::int64_t>(records[2][5]), std::int64_t(1003));
    QVERIFY(log().empty());
}

void tst_FormPrincipalJournal::oneOrderIsAskedInTheSingular()
{
    makeOrphan({"CH"});
    m_form = openScreen({m_journals->path().string()});
    QCOMPARE(m_boxes->requests.size(), std::size_t(1));
    QCOMPARE(m_boxes->requests[0].text,
             std::string("Recuperar a lista de entregas anterior (1 pedido)?"));
    QCOMPARE(m_form->Grade1->model()->rowCount(), 1);
}

void tst_FormPrincipalJournal::unreadableJournal_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("flipAt");
    QTest::addColumn<QString>("reason");
    QTest::newRow("Truncated") << 9 << -1 << QStringLiteral("Record file cut short");
    QTest::newRow("Corrupted") << 0 << 60 << QStringLiteral("Record file checksum does not match");
}

// Logged as a failure, set aside as .bad with its bytes, nothing loaded, no question, no crash;
// the screen works on.
void tst_FormPrincipalJournal::unreadableJournal()
{
    QFETCH(int, cut);
    QFETCH(int, flipAt);
    QFETCH(QString, reason);
    makeOrphan({"DN", "CH", "DP", "PR"});
    // The whole list at the start of the journal, spoilt (the changes after it go with the cut).
    std::string bytes = readBytes(journalPath());
    bytes.resize(wholeListSize(bytes) - static_cast<std::size_t>(cut));
    if (flipAt >= 0)
        bytes[static_cast<std::size_t>(flipAt)] ^= 0x04;
    writeBytes(journalPath(), bytes);

    m_form = openScreen({m_journals->path().string()});
    QVERIFY(m_boxes->requests.empty());
    QCOMPARE(m_form->CS_Dados.recordCount(), 0);
    QCOMPARE(m_form->Grade1->model()->rowCount(), 0);
    QCOMPARE(readBytes(journalPath() + ".bad"), bytes);
    const std::string text = log();
    QCOMPARE(countOf(text, "DATA/HORA"), std::size_t(1));
    QVERIFY(text.find("Tipo de Erro.........: EReadError\r\n") != std::string::npos);
    const std::string description = "Descri\xE7\xE3o............: The delivery list in " +
                                    journalPath() + " cannot be read: " + reason.toStdString() +
                                    "; set aside as " + journalPath() + ".bad\r\n";
    QVERIFY2(text.find(description) != std::string::npos, text.c_str());
    addByKeys(3);
    QCOMPARE(journalRecords(journalPath()).size(), std::size_t(1));
}

// A crash while the last add was being written: the list comes back without it, the adds before
// it whole, and the question counts what comes back.
void tst_FormPrincipalJournal::lastChangeCutShortIsLeftOut()
{
    makeOrphan({"DN", "CH", "DP", "PR"});
    std::string bytes = readBytes(journalPath());
    QVERIFY(bytes.size() > wholeListSize(bytes));
    bytes.resize(bytes.size() - 9);
    writeBytes(journalPath(), bytes);

    m_boxes->answer = vek::ButtonYes;
    m_form = openScreen({m_journals->path().string()});
    QCOMPARE(m_boxes->requests.size(), std::size_t(1));
    QCOMPARE(m_boxes->requests[0].text,
             std::string("Recuperar a lista de entregas anterior (3 pedidos)?"));
    QAbstractItemModel* grid = m_form->Grade1->model();
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->index(2, 0).data().toString(), QStringLiteral("1003"));
    QCOMPARE(grid->index(2, 5).data().toString(), QStringLiteral("DP"));
    // Taken over, the journal is written whole again: the next add follows the three.
    addByKeys(3);
    const std::vector<vek::Record> records = journalRecords(journalPath());
    QCOMPARE(records.size(), std::size_t(4));
    QCOMPARE(std::get<std::string>(records[3][4]), std::string("PR"));
    QVERIFY(log().empty());
}

void tst_FormPrincipalJournal::printedThenEmptiedRemovesTheJournal_data()
{
    // What the user does after the print, one letter a click or an order: "a" adds an order by
    // keys, "x" clicks Exclui Item, "c" clicks Limpar Tela. The list ends empty each time.
    QTest::addColumn<QString>("steps");
    QTest::newRow("Cleared") << QStringLiteral("c");
    QTest::newRow("OneDeletedThenCleared") << QStringLiteral("xc");
    QTest::newRow("OneAddedThenCleared") << QStringLiteral("ac");
    QTest::newRow("EveryRowDeleted") << QStringLiteral("xx");
    QTest::newRow("OneAddedThenEveryRowDeleted") << QStringLiteral("axxx");
}

// Printing, then emptying the list by any path, removes the journal; the next list is written
// again, and clearing that one without a print leaves it on disk as an empty list.
void tst_FormPrincipalJournal::printedThenEmptiedRemovesTheJournal()
{
    QFETCH(QString, steps);
    m_form = openScreen({m_journals->path().string()});
    addByKeys(0);
    addByKeys(1);
    vek::test::RecordingDialogSeam dialogs;
    dialogs.onExec = [](QDialog& dialog) { dialog.reject(); };
    QTest::mouseClick(m_form->BtImprimir, Qt::LeftButton);
    QCOMPARE(dialogs.execs, 1);
    QCOMPARE(journalRecords(journalPath()).size(), std::size_t(2)); // printing changes nothing
    std::size_t count = 2;
    for (const QChar step : steps) {
        if (step == u'a') {
            addByKeys(2);
            ++count;
        } else if (step == u'x') {
            QTest::mouseClick(m_form->BtExcluir, Qt::LeftButton);
            --count;
        } else {
            QTest::mouseClick(m_form->BtLimpar, Qt::LeftButton);
            count = 0;
        }
        QCOMPARE(m_form->CS_Dados.recordCount(), static_cast<int>(count));
        if (count > 0)
            QCOMPARE(journalRecords(journalPath()).size(), count);
    }
    QVERIFY(!fs::exists(journalPath()));
    QVERIFY(!fs::exists(journalPath() + ".tmp"));
    addByKeys(2);
    QCOMPARE(journalRecords(journalPath()).size(), std::size_t(1));
    QTest::mouseClick(m_form->BtLimpar, Qt::LeftButton);
    QVERIFY(fs::exists(journalPath()));
    QCOMPARE(journalRecords(journalPath()).size(), std::size_t(0));
}

// Two screens at once, as the host opens them: one journal each; the first one's crash leaves
// its list for the next screen, while the second goes on undisturbed.
void tst_FormPrincipalJournal::secondScreenKeepsItsOwnJournal()
{
    m_form = openScreen({m_journals->path().string()});
    QPointer<TFormPrincipal> first = m_form;
    QPointer<TFormPrincipal> second = openScreen({m_journals->path().string()});
    QCOMPARE(first->deliveryJournal().path(), journalPath());
    QCOMPARE(second->deliveryJournal().path(), m_journals->file("VEKEntregas2.dat"));
    addByKeys(0);
    m_form = second;
    addByKeys(1);
    addByKeys(1);
    QCOMPARE(journalRecords(journalPath()).size(), std::size_t(1));
    QCOMPARE(journalRecords(m_journals->file("VEKEntregas2.dat")).size(), std::size_t(2));
    second->close();
    QVERIFY(!fs::exists(m_journals->file("VEKEntregas2.dat")));
    QVERIFY(fs::exists(journalPath()));
    QTRY_VERIFY(second.isNull());
    m_form = first;
    QCOMPARE(journalRecords(journalPath()).size(), std::size_t(1));
    QVERIFY(m_boxes->requests.empty());
}

void tst_FormPrincipalJournal::stateFolderWhenTheFirstCannotBeWritten()
{
    // An executable's "folder" that is no folder at all cannot take a journal.
    const std::string blocked = m_journals->file("bin");
    writeBytes(blocked, "x");
    const std::string state = m_journals->file("state/vek");
    m_form = openScreen({blocked, state});
    addByKeys(0);
    QCOMPARE(journalRecords(state + "/VEKEntregas.dat").size(), std::size_t(1));
    QVERIFY(log().empty());
}

// Neither folder can be written: the failure is logged once, no box, and the list works.
void tst_FormPrincipalJournal::readOnlyFolders()
{
    if (!qEnvironmentVariableIsSet("VEK_TEST_MOUNTS"))
        QSKIP("needs the mount namespace that ctest runs it in (tst_FormPrincipalJournalMounts)");
    const std::string readOnly = m_journals->file("ro");
    QVERIFY(mountTmpfs(readOnly, "size=64k", MS_RDONLY));
    m_form = openScreen({readOnly, readOnly + "/state"});
    for (int tipo : {0, 1, 2})
        addByKeys(tipo);
    QCOMPARE(m_form->CS_Dados.recordCount(), 3);
    QCOMPARE(m_form->Grade1->model()->rowCount(), 3);
    QVERIFY(m_boxes->requests.empty());
    const std::string text = log();
    QCOMPARE(countOf(text, "DATA/HORA"), std::size_t(1));
    QVERIFY(text.find("Tipo de Erro.........: EInOutError\r\n") != std::string::npos);
    QVERIFY2(text.find("The delivery list will not be kept on disk: Cannot create " + readOnly +
                       "/state: Read-only file system") != std::string::npos,
             text.c_str());
    m_form->close();
}

// A full disk: the journal's lock is taken, its writes fail: logged once for the run of
// failures, the list as of the last change that fitted stays on disk, and once there is room again
// the next change writes the whole list.
void tst_FormPrincipalJournal::fullFolder()
{
    if (!qEnvironmentVariableIsSet("VEK_TEST_MOUNTS"))
        QSKIP("needs the mount namespace that ctest runs it in (tst_FormPrincipalJournalMounts)");
    const std::string full = m_journals->file("full");
    QVERIFY(mountTmpfs(full, "size=256k", 0));
    m_form = openScreen({full});
    addByKeys(0);
    QCOMPARE(journalRecords(full + "/VEKEntregas.dat").size(), std::size_t(1));
    // Fill the disk to the last byte.
    {
        const std::string filler = full + "/filler";
        FILE* file = std::fopen(filler.c_str(), "wb");
        QVERIFY(file);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
        }
        std::fclose(file);
        file = std::fopen(filler.c_str(), "ab");
        while (file && std::fputc('x', file) != EOF && std::fflush(file) == 0) {
        }
        if (file)
            std::fclose(file);
    }
    // Changes still go into the room the journal's last block has left; the first that does
    // not fit fails.
    for (int add = 0; log().empty(); ++add) {
        QVERIFY2(add < 200, "the journal never ran out of room");
        addByKeys(add % 4);
    }
    const int kept = m_form->CS_Dados.recordCount() - 1;
    for (int tipo : {1, 2, 3})
        addByKeys(tipo);
    QCOMPARE(m_form->CS_Dados.recordCount(), kept + 4);
    QVERIFY(m_boxes->requests.empty());
    const std::string text = log();
    QCOMPARE(countOf(text, "DATA/HORA"), std::size_t(1));
    QVERIFY2(text.find("The delivery list cannot be kept on disk: " + full +
                       "/VEKEntregas.dat: No space left on device") != std::string::npos,
             text.c_str());
    QCOMPARE(journalRecords(full + "/VEKEntregas.dat").size(), std::size_t(kept));
    QVERIFY(!fs::exists(full + "/VEKEntregas.dat.tmp"));

    fs::remove(full + "/filler");
    addByKeys(0);
    QCOMPARE(journalRecords(full + "/VEKEntregas.dat").size(), std::size_t(kept + 5));
    m_form->close();
    QVERIFY(!fs::exists(full + "/VEKEntregas.dat"));
}

QTEST_MAIN(tst_FormPrincipalJournal)
#include "tst_FormPrincipalJournal.moc"
