/*
 * Tests the report preview as a user meets it: opening, paging, zooming, searching, printing,
 * saving, loading, and a build that fails. init() sets up a TQuickRep with a data link over
 * m_rows; RunModalPreview() then opens the preview through the dialog seam, whose onExec runs the
 * body of a test in place of the modal loop. A check that fails in that body leaves only the
 * lambda, so many tests set a flag as its last step and check it after the call. The preview can
 * open before all pages are built, which is why the bodies wait for buildFinished() before they
 * rely on the page count. The seam's answer members stand for what the user picks in a dialog and
 * must be set before the action that opens it.
 */
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/report/PreparedReportFile.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/qt/report/ReportPageView.h"
#include "platform/qt/report/ReportPainter.h"
#include "platform/qt/report/ReportPreview.h"
#include "platform/qt/report/TQuickRep.h"
#include "platform/qt/text/QtText.h"
#include "report/RelatorioBands.h"
#include "support/DeliveryListCursor.h"
#include "support/PdfText.h"
#include "support/RecordingDialogSeam.h"
#include "support/RecordingMessageSeam.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <condition_variable>
#include <mutex>
#include <thread>

using vek::qt::ReportPreview;
using vek::test::Delivery;

namespace {

/// Holds the builder after page 1 until released.
class PageGate
{
public:
    // Called by the builder with a page number. At page 1 it blocks in wait(), which gives up the
    // mutex meanwhile, so that reached() and release() can still get in from the test's thread.
    // Other pages pass straight through.
    void operator()(int pageNumber)
    {
        std::unique_lock lock(m_mutex);
        m_reached = std::max(m_reached, pageNumber);
        m_changed.notify_all();
        // The condition is tested before waiting, so a release() that came first is not lost, and
        // a wake-up without cause does not open the gate.
        if (pageNumber == 1)
            m_changed.wait(lock, [this] { return m_released; });
    }
    // Opens the gate for good: m_released is not set back, so a second call changes nothing and a
    // later build is not held.
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int reached()
    {
        const std::lock_guard lock(m_mutex);
        return m_reached;
    }

private:
    // Guards m_released and m_reached, which the builder and the test's thread both use.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    int m_reached = 0;
};

/// A cursor that fails when it reaches a given row.
class FailingCursor : public vek::test::DeliveryListCursor
{
public:
    // failAt counts from zero, so 50 stands for the 51st delivery.
    FailingCursor(const std::vector<Delivery>& rows, std::size_t failAt)
        : DeliveryListCursor(rows), m_failAt(failAt)
    {}
    // Fails at the first field read of that row; the rows before it are delivered whole.
    vek::ReportValue field(const std::string& name) const override
    {
        if (index() == m_failAt)
            throw vek::EDatabaseError("Record not found");
        return DeliveryListCursor::field(name);
    }

private:
    std::size_t m_failAt;
};

/// Answers like the recording seam, but saving goes through Qt's own file dialog.
class RealSaveDialogSeam : public vek::test::RecordingDialogSeam
{
public:
    // Passes the request to a QtDialogSeam made for this one call. The call returns when the file
    // dialog is closed, so something else, here a timer, has to fill the dialog in.
    std::optional<vek::qt::SaveTarget> saveReport(QWidget* parent, const QString& title) override
    {
        return vek::qt::QtDialogSeam().saveReport(parent, title);
    }
};

/// Shows the preview in a window wide enough for every tool button (the offscreen screen is
/// narrower than the tool bar).
void showWide(ReportPreview& preview)
{
    // The preview opens maximised. That state is cleared first so that the size set next is the
    // one the window gets.
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(1280, 800);
    preview.show();
}

/// Clicks the tool button of a preview's action, as the user does.
void clickAction(ReportPreview& preview, const char* name)
{
    QAction* action = preview.action(QString::fromLatin1(name));
    QWidget* button = nullptr;
    // widgetForAction() gives null for a bar that does not hold the action, so the bars are tried
    // in turn and the first button found is kept.
    for (QToolBar* bar : preview.findChildren<QToolBar*>())
        button = button ? button : bar->widgetForAction(action);
    // A failed check returns from this helper only: the test is marked as failed, but the caller's
    // next lines still run.
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Numbers the rows from 1 and puts the number into the name, so that a test can look for one
// particular row: row 40 is "Cliente 40" with the value 400. A count of zero gives an empty list.
std::vector<Delivery> deliveries(int count)
{
    std::vector<Delivery> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(Delivery{i, "Cliente " + std::to_string(i), "Cidade", i * 10.0, "DN", i});
    return rows;
}

} // namespace

class tst_ReportPreview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensMaximisedAtPageWidth();
    void everyActionShowsOnAScreenOf1024By768_data();
    void everyActionShowsOnAScreenOf1024By768();
    void searchThatFindsNothingSaysSo();
    void navigatesZoomsAndSearches();
    void showsFirstPageBeforeBuildEnds();
    void buildFailureIsRaisedToTheCallerOnceThePreviewCloses();
    void printsWithChosenSettingsAndTodaysDate();
    void printsEveryDeliveryInTheChosenOrientation_data();
    void printsEveryDeliveryInTheChosenOrientation();
    void savesAndLoadsBuiltReport();
    void searchTakesWhatIsTypedAtOnce();
    void savedNameGetsTheChosenExtension_data();
    void savedNameGetsTheChosenExtension();
    void printWithoutPrinterOffersThePrinterChoice_data();
    void printWithoutPrinterOffersThePrinterChoice();
    void zoomStaysWithinItsRangeForAnyPage();
    void paintsPageIntoImage();

private:
    // The seam hands over a plain QDialog; one that is not a ReportPreview gives null.
    ReportPreview* previewOf(QDialog& dialog) { return qobject_cast<ReportPreview*>(&dialog); }

    // Source of the cursors, which the data link makes when a build asks for one. A test that
    // needs other rows must set them before RunModalPreview(), not while a build is running.
    std::vector<Delivery> m_rows;
    std::unique_ptr<vek::qt::TQuickRep> m_report;
    std::unique_ptr<vek::test::RecordingDialogSeam> m_seam;
    // Counts the runs of the step after the build: 1 once the preview is built, 2 after a print
    // from it, and still 0 when the build failed.
    int m_afterBuild = 0;
    // The clock's answer, read through the captured this, so a test can move the date on between
    // the preview and the print.
    vek::TDateTime m_today = 0;
};

void tst_ReportPreview::init()
{
    // The file dialog under test is Qt's own, driven by its widgets.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // At 37 lines to a page the rows split into 37, 37 and 6, with the summary after the last
    // ones. Cliente 40 is therefore on page two and Cliente 80 on page three, which the search and
    // save tests rely on.
    m_rows = deliveries(80); // three pages
    m_afterBuild = 0;
    m_today = vek::encodeDate(2026, 12, 22);
    m_seam = std::make_unique<vek::test::RecordingDialogSeam>();
    m_report = std::make_unique<vek::qt::TQuickRep>();
    m_report->definition() = vek::relatorioDefinition();
    m_report->setRegionalSettings(vek::RegionalSettings::portugueseBrazil());
    m_report->setClock([this] { return m_today; });
    m_report->setDataLink(vek::ReportDataLink{
        [this] { return std::make_unique<vek::test::DeliveryListCursor>(m_rows); },
        [this] { ++m_afterBuild; }});
}

void tst_ReportPreview::cleanup()
{
    // The report goes first, while the seam through which its preview was opened still exists.
    m_report.reset();
    m_seam.reset();
}

void tst_ReportPreview::opensMaximisedAtPageWidth()
{
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        QVERIFY(preview);
        QCOMPARE(preview->windowTitle(), QStringLiteral("Rela\u00E7\u00E3o por Cidade"));
        QVERIFY(preview->windowState() & Qt::WindowMaximized);
        QVERIFY(!(preview->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(preview->windowFlags() & Qt::Window);
        QCOMPARE(preview->zoomMode(), ReportPreview::ZoomMode::PageWidth);
        // isVisibleTo() tells whether the panel would show if the preview did, so the check does
        // not depend on the preview being on the screen, which nothing here brings about.
        QVERIFY(!preview->searchPanel()->isVisibleTo(preview));
        QTRY_VERIFY(preview->buildFinished());
        QCOMPARE(preview->pageCount(), 3);
        QCOMPARE(preview->currentPage(), 1);
        checked = true;
    };
    m_report->RunModalPreview();
    QVERIFY(checked);
    QCOMPARE(m_seam->execs, 1);
    QCOMPARE(m_afterBuild, 1);
    // The report gives up its preview when the modal run ends, so a pointer taken inside onExec
    // must not be used after the call.
    QVERIFY(!m_report->preview());
}

void tst_ReportPreview::everyActionShowsOnAScreenOf1024By768_data()
{
    QTest::addColumn<double>("fontScale");
    QTest::newRow("TheFont") << 1.0;
    // A desktop with a larger font: the bars take a further row, no button hides.
    QTest::newRow("AFontHalfAsLargeAgain") << 1.5;
}

// On a screen of 1024 x 768 every action of the tool bars is a button in sight, none of them
// behind a bar's overflow button; VEK_PREVIEW_SHOT names a file for a picture of the window.
void tst_ReportPreview::everyActionShowsOnAScreenOf1024By768()
{
    QFETCH(double, fontScale);
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        QFont font = preview->font();
        // The font is changed before the window is shown, so the bars are laid out with it from
        // the start.
        font.setPointSizeF(font.pointSizeF() * fontScale);
        preview->setFont(font);
        preview->setWindowState(Qt::WindowNoState);
        preview->resize(1024, 768);
        preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QTRY_VERIFY(preview->buildFinished());
        const QList<QToolBar*> bars = preview->findChildren<QToolBar*>();
        QVERIFY(!bars.isEmpty());
        QStringList names;
        for (QToolBar* bar : bars) {
            // The bar lies whole inside the window.
            const QRect place(bar->mapTo(preview, QPoint(0, 0)), bar->size());
            // place and rect() are both in the preview's own coordinates, so a bar pushed beyond
            // the right or bottom edge fails here.
            QVERIFY2(preview->rect().contains(place), qPrintable(bar->actions().first()->text()));
            for (QAction* action : bar->actions()) {
                // Separators are not commands and have no place in the list of names compared
                // below.
                if (action->isSeparator())
                    continue;
                names << action->objectName();
                QWidget* button = bar->widgetForAction(action);
                QVERIFY2(button, qPrintable(action->objectName()));
                QVERIFY2(button->isVisible(), qPrintable(action->objectName()));
                // isVisible() says nothing about position, so the button's geometry is compared
                // with the bar as well; the message gives both right edges.
                QVERIFY2(bar->rect().contains(button->geometry()),
                         qPrintable(action->objectName() + QStringLiteral(" ends at ") +
                                    QString::number(button->geometry().right()) +
                                    QStringLiteral(" of ") + QString::number(bar->width())));
                // Its text shows whole.
                QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(action->text()),
                         qPrintable(action->objectName()));
            }
            // No overflow button: nothing lies behind it.
            for (QWidget* child :
                 bar->findChildren<QWidget*>(QStringLiteral("qt_toolbar_ext_button")))
                QVERIFY(!child->isVisible());
        }
        // The page still has most of the window.
        QVERIFY(preview->pageView()->parentWidget()->height() > 768 / 2);
        // Compares the whole list in order, so an action added, renamed or moved in the tool bars
        // has to be entered here too. The bars come in the order in which findChildren() returns
        // them.
        QCOMPARE(names.join(QLatin1Char(' ')),
                 QStringLiteral("zoomFit zoomPageWidth zoom100 firstPage priorPage nextPage "
                                "lastPage goToPage search printerSetup print save load close"));
        const QByteArray shot = qgetenv("VEK_PREVIEW_SHOT");
        if (!shot.isEmpty())
            preview->grab().save(QString::fromLocal8Bit(shot));
        clickAction(*preview, "close");
        QVERIFY(!preview->isVisible());
        checked = true;
    };
    m_report->RunModalPreview();
    QVERIFY(checked);
}

// A search that finds nothing says so beside the search text, whole; editing the text or a
// search that finds takes the words away.
void tst_ReportPreview::searchThatFindsNothingSaysSo()
{
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        showWide(*preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QTRY_VERIFY(preview->buildFinished());
        clickAction(*preview, "search");
        // The focus moves through the event loop after the click, hence the wait: keys are typed
        // only once the field has it.
        QTRY_COMPARE(QApplication::focusWidget(), preview->searchText());
        QLabel* status = preview->searchStatus();
        QVERIFY(status->text().isEmpty());
        QTest::keyClicks(preview->searchText(), QStringLiteral("nenhum lugar"));
        QTest::keyClick(preview->searchText(), Qt::Key_Return);
        QVERIFY(!preview->found());
        QCOMPARE(status->text(), QString::fromUtf8("Texto não encontrado."));
        QVERIFY(status->isVisible());
        QTRY_VERIFY(status->width() >= status->fontMetrics().horizontalAdvance(status->text()));
        // Localizar says it again; typing takes it away.
        QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("findNext")),
                          Qt::LeftButton);
        QCOMPARE(status->text(), QString::fromUtf8("Texto não encontrado."));
        // Selects the old text so that the first key typed replaces it. The words must vanish with
        // that change, before Return starts the next search.
        QTest::keyClick(preview->searchText(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(preview->searchText(), QStringLiteral("cliente 40"));
        QVERIFY(status->text().isEmpty());
        QTest::keyClick(preview->searchText(), Qt::Key_Return);
        QVERIFY(preview->found());
        QVERIFY(status->text().isEmpty());
        // An empty search seeks nothing and says nothing.
        preview->searchText()->clear();
        QTest::keyClick(preview->searchText(), Qt::Key_Return);
        QVERIFY(status->text().isEmpty());
        clickAction(*preview, "close");
        checked = true;
    };
    m_report->RunModalPreview();
    QVERIFY(checked);
}

void tst_ReportPreview::navigatesZoomsAndSearches()
{
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        preview->show();
        QTRY_VERIFY(preview->buildFinished());
        const auto trigger = [&](const char* name) {
            preview->action(QString::fromLatin1(name))->trigger();
        };
        // The ends hold and do not wrap round: nextPage on page 3 stays there, and so does
        // priorPage on page 1.
        trigger("lastPage");
        QCOMPARE(preview->currentPage(), 3);
        trigger("nextPage");
        QCOMPARE(preview->currentPage(), 3);
        trigger("priorPage");
        QCOMPARE(preview->currentPage(), 2);
        trigger("firstPage");
        QCOMPARE(preview->currentPage(), 1);
        trigger("priorPage");
        QCOMPARE(preview->currentPage(), 1);
        // The seam answers the question for a page with 3 and records the page count it was given.
        // The list {3} thus says that it was asked once, for a report of three pages.
        m_seam->pageAnswer = 3;
        trigger("goToPage");
        QCOMPARE(preview->currentPage(), 3);
        QCOMPARE(m_seam->goToPageCounts, std::vector<int>{3});
        QCOMPARE(preview->pageView()->pageNumber(), 3);

        // The zoom at page width, kept for two comparisons: showing the whole page may not need a
        // larger zoom, and returning to page width must give exactly this value again.
        const double width = preview->zoom();
        trigger("zoom100");
        QCOMPARE(preview->zoomMode(), ReportPreview::ZoomMode::Actual);
        // The zoom is in pixels per millimetre, so actual size is the screen's dots per inch
        // divided by 25.4, about 3.78 at 96 dpi.
        QCOMPARE(preview->zoom(), preview->logicalDpiX() / 25.4);
        trigger("zoomFit");
        QVERIFY(preview->zoom() <= width);
        trigger("zoomPageWidth");
        QCOMPARE(preview->zoom(), width);

        // The search panel opens on demand; Enter finds, and finds again further on.
        trigger("search");
        QVERIFY(preview->searchPanel()->isVisible());
        QTest::keyClicks(preview->searchText(), QStringLiteral("cliente 40"));
        QTest::keyClick(preview->searchText(), Qt::Key_Return);
        QVERIFY(preview->found());
        // found() pairs a page number counted from 1 with an item index counted from 0, so the hit
        // on page 2 is looked up in pages[1]. The search ignores case: "cliente 40" finds "Cliente
        // 40".
        QCOMPARE(preview->found()->first, 2);
        QCOMPARE(preview->currentPage(), 2);
        const vek::PreparedItem& item =
            preview->report().pages[1].items[static_cast<std::size_t>(preview->found()->second)];
        QCOMPARE(vek::qt::fromCp1252(item.text), QStringLiteral("Cliente 40"));
        QVERIFY(preview->pageView()->mark());
        // The mark is kept in the units of the page and not in pixels, so it can be compared with
        // the item's x at whatever zoom is set.
        QCOMPARE(preview->pageView()->mark()->x(), item.x);
        // Emitido stands in the summary, so this search has to run on from page 2 to page 3. The
        // next one finds nothing and must take the mark away.
        QVERIFY(preview->findNext(QStringLiteral("Emitido")));
        QCOMPARE(preview->currentPage(), 3);
        QVERIFY(!preview->findNext(QStringLiteral("not printed anywhere")));
        QVERIFY(!preview->pageView()->mark());

        trigger("close");
        QVERIFY(!preview->isVisible());
        checked = true;
    };
    m_report->RunModalPreview();
    QVERIFY(checked);
}

void tst_ReportPreview::showsFirstPageBeforeBuildEnds()
{
    PageGate gate;
    // The gate is a local captured by reference, so the builder must be past it before this test
    // returns.
    m_report->setPageGate([&](int page) { gate(page); });
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        // The builder is held after page 1: the preview already shows it.
        QTRY_COMPARE(preview->pageCount(), 1);
        QCOMPARE(gate.reached(), 1);
        QCOMPARE(preview->currentPage(), 1);
        QVERIFY(preview->pageView()->hasPage());
        QVERIFY(!preview->buildFinished());
        // The step after the build belongs to a finished build, so it must not have run while the
        // builder is still held at page 1.
        QCOMPARE(m_afterBuild, 0);
        gate.release();
        QTRY_VERIFY(preview->buildFinished());
        QCOMPARE(preview->pageCount(), 3);
        QCOMPARE(m_afterBuild, 1);
        checked = true;
    };
    m_report->RunModalPreview();
    // Does nothing if the handler has already opened the gate. If a check there returned early,
    // this frees a builder that is still waiting at page 1.
    gate.release();
    QVERIFY(checked);
}

void tst_ReportPreview::buildFailureIsRaisedToTheCallerOnceThePreviewCloses()
{
    std::vector<std::string> hooked;
    // Installed to show that it stays unused: a failure thrown to the caller must not be reported
    // a second time. It is removed before the checks because it writes into a local list.
    const int token =
        vek::installExceptionHandler([&](const std::string& sender, const vek::Exception& failure) {
            hooked.push_back(sender + ": " + failure.what());
        });
    // Index 50 is the 51st delivery, which belongs on page two, so the build fails after the first
    // page is complete.
    m_report->setDataLink(
        vek::ReportDataLink{[this] { return std::make_unique<FailingCursor>(m_rows, 50); },
                            [this] { ++m_afterBuild; }});
    bool closedByFailure = false;
    m_seam->onExec = [&](QDialog& dialog) {
        // A real modal loop: the failure arrives there and closes the preview.
        QElapsedTimer open;
        open.start();
        // Ends the loop after 20 seconds if the failure does not. A shorter time on the clock
        // therefore shows that the failure itself closed the preview.
        QTimer::singleShot(20000, &dialog, &QDialog::reject);
        dialog.exec();
        closedByFailure = open.elapsed() < 20000;
    };
    std::string raised;
    std::thread::id thread;
    try {
        m_report->RunModalPreview();
    } catch (const vek::EDatabaseError& failure) {
        // raised stays empty and thread stays the id of no thread unless the exception arrives
        // here, so both comparisons below fail if nothing was thrown.
        raised = failure.what();
        thread = std::this_thread::get_id();
    }
    vek::removeExceptionHandler(token);
    // The caller sees the failure, on its own thread, once the preview has gone; the hook
    // does not see it as well.
    QCOMPARE(raised, std::string("Record not found"));
    QCOMPARE(thread, std::this_thread::get_id());
    QVERIFY(closedByFailure);
    QVERIFY(!m_report->preview());
    QCOMPARE(hooked, std::vector<std::string>{});
    QCOMPARE(m_afterBuild, 0);
}

void tst_ReportPreview::printsWithChosenSettingsAndTodaysDate()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        QTRY_VERIFY(preview->buildFinished());
        // One copy, no duplex, all pages unless the printer setup says otherwise.
        QCOMPARE(preview->printerChoice().copies, 1);
        QVERIFY(!preview->printerChoice().duplex);
        QCOMPARE(preview->printerChoice().fromPage, 0);
        // The choice is copied, changed and given back as the seam's answer. The file name reaches
        // the preview's own choice through the printer setup, as the check after the trigger
        // shows.
        vek::qt::PrinterChoice choice = preview->printerChoice();
        choice.outputFileName = pdf;
        m_seam->printerAnswer = choice;
        preview->action(QStringLiteral("printerSetup"))->trigger();
        QCOMPARE(m_seam->printerSetupPageCounts, std::vector<int>{3});
        QCOMPARE(preview->printerChoice().outputFileName, pdf);
        // The print builds again, on this thread, with the date of the print.
        m_today = vek::encodeDate(2026, 12, 23);
        // The preview was built on the 22nd and the clock now says the 23rd, so the PDF can carry
        // the new date only if the print builds the report anew. Two runs after a build are one
        // for the preview and one for this print.
        preview->action(QStringLiteral("print"))->trigger();
        QCOMPARE(m_afterBuild, 2);
        checked = true;
    };
    m_report->RunModalPreview();
    QVERIFY(checked);
    QCOMPARE(m_seam->progressCaptions,
             std::vector<QString>{QStringLiteral("Rela\u00E7\u00E3o por Cidade")});
    QVERIFY(!m_seam->progressSteps.empty());
    // The last step must report page three of three; a count that stopped short would leave
    // another pair at the end.
    QCOMPARE(m_seam->progressSteps.back(), std::make_pair(3, 3));
    QCOMPARE(vek::test::pdfInfo(pdf, QStringLiteral("Title")),
             QStringLiteral("Rela\u00E7\u00E3o por Cidade"));
    QCOMPARE(vek::test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
    const QString text = vek::test::pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Emitido : 23/12/2026")), qPrintable(text.right(400)));
    // The title belongs to the properties of the document, as checked above, and not to the
    // printed pages.
    QVERIFY(!text.contains(QStringLiteral("Rela\u00E7\u00E3o por Cidade")));

    // A page range chosen in the setup limits the next print.
    vek::qt::PrinterChoice range;
    range.outputFileName = dir.filePath(QStringLiteral("range.pdf"));
    // Both ends of the range are included, so pages 2 to 3 give a PDF of two pages. A fromPage of
    // 0, the default checked above, prints the whole report.
    range.fromPage = 2;
    range.toPage = 3;
    m_seam->printerAnswer = range;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        QTRY_VERIFY(preview->buildFinished());
        preview->printerSetup();
        preview->print();
    };
    m_report->RunModalPreview();
    QCOMPARE(vek::test::pdfInfo(range.outputFileName, QStringLiteral("Pages")),
             QStringLiteral("2"));
}

void tst_ReportPreview::printsEveryDeliveryInTheChosenOrientation_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QSizeF>("points");
    // The sizes are in points of 1/72 inch, the unit that pdfinfo reports. Letter is 8.5 by 11
    // inches, hence 612 by 792, and landscape swaps the two.
    QTest::newRow("LetterPortrait") << int(QPageSize::Letter) << false << QSizeF(612, 792);
    QTest::newRow("LetterLandscape") << int(QPageSize::Letter) << true << QSizeF(792, 612);
    QTest::newRow("A4Landscape") << int(QPageSize::A4) << true << QSizeF(841.89, 595.276);
}

// The printer setup's orientation and paper apply to the next print, which lays the pages out
// again for them: every delivery reaches the paper, none falls below its bottom edge.
void tst_ReportPreview::printsEveryDeliveryInTheChosenOrientation()
{
    QFETCH(int, paper);
    QFETCH(bool, landscape);
    QFETCH(QSizeF, points);
    // 36 rows fit on one portrait page of 37 lines but leave no room there for the summary, so the
    // portrait print takes two pages as well and one expected count serves all data rows.
    m_rows = deliveries(36);
    QTemporaryDir dir;
    vek::qt::PrinterChoice choice;
    choice.outputFileName = dir.filePath(QStringLiteral("printed.pdf"));
    choice.orientation =
        landscape ? vek::ReportOrientation::Landscape : vek::ReportOrientation::Portrait;
    choice.pageSize = QPageSize(static_cast<QPageSize::PageSizeId>(paper));
    m_seam->printerAnswer = choice;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        QTRY_VERIFY(preview->buildFinished());
        // The setup opens on the report's own paper.
        QCOMPARE(preview->printerChoice().pageSize.id(), QPageSize::Letter);
        preview->action(QStringLiteral("printerSetup"))->trigger();
        preview->action(QStringLiteral("print"))->trigger();
    };
    m_report->RunModalPreview();

    const QString pdf = choice.outputFileName;
    // pdfinfo writes the size as "612 x 792 pts", so after the split part 0 is the width, part 1
    // the x and part 2 the height.
    const QStringList size =
        vek::test::pdfInfo(pdf, QStringLiteral("Page size")).split(u' ', Qt::SkipEmptyParts);
    QVERIFY2(size.size() >= 3, qPrintable(size.join(u' ')));
    // Half a point of tolerance absorbs the rounding of paper sizes that are defined in
    // millimetres, such as A4.
    QVERIFY(qAbs(size[0].toDouble() - points.width()) < 0.5);
    QVERIFY(qAbs(size[2].toDouble() - points.height()) < 0.5);
    const QString text = vek::test::pdfText(pdf);
    for (int i = 1; i <= 36; ++i) {
        const QString name = QStringLiteral("Cliente %1").arg(i);
        // The word boundaries keep "Cliente 3" from being found inside "Cliente 30", which would
        // hide a missing row.
        QVERIFY2(QRegularExpression(QStringLiteral("\\b%1\\b").arg(name)).match(text).hasMatch(),
                 qPrintable(name));
    }
    QVERIFY(text.contains(QStringLiteral("SOMA TOTAL")));
    QCOMPARE(vek::test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
}

void tst_ReportPreview::savesAndLoadsBuiltReport()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("saved.pdf"));
    const QString own = dir.filePath(QStringLiteral("saved.qrp"));
    vek::PreparedReport shown;
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        QTRY_VERIFY(preview->buildFinished());
        // A copy, because the loads below replace the report that the preview holds.
        shown = preview->report();
        // Both files are written before anything is loaded, so they hold the three built pages;
        // the checks of the PDF after the modal run depend on that.
        m_seam->saveAnswer = vek::qt::SaveTarget{pdf, vek::qt::SavedReportFormat::Pdf};
        preview->action(QStringLiteral("save"))->trigger();
        m_seam->saveAnswer = vek::qt::SaveTarget{own, vek::qt::SavedReportFormat::PreparedReport};
        preview->action(QStringLiteral("save"))->trigger();
        QCOMPARE(m_seam->saveTitles.size(), std::size_t(2));
        QCOMPARE(m_seam->saveTitles[0], QStringLiteral("Rela\u00E7\u00E3o por Cidade"));

        // Loading replaces what is shown; a cancelled dialog changes nothing.
        vek::PreparedReport other = shown;
        other.pages.resize(1);
        vek::savePreparedReportFile(other, dir.filePath(QStringLiteral("one.qrp")).toStdString());
        // An empty answer stands for a cancelled dialog. The signal spy is made after this
        // attempt, so its count of one belongs to the load of one.qrp alone.
        m_seam->openAnswer.reset();
        preview->action(QStringLiteral("load"))->trigger();
        QCOMPARE(preview->pageCount(), 3);
        QSignalSpy replaced(preview, &ReportPreview::reportReplaced);
        m_seam->openAnswer = dir.filePath(QStringLiteral("one.qrp"));
        preview->action(QStringLiteral("load"))->trigger();
        QCOMPARE(preview->pageCount(), 1);
        QCOMPARE(replaced.count(), 1);
        m_seam->openAnswer = own;
        preview->action(QStringLiteral("load"))->trigger();
        QCOMPARE(preview->pageCount(), 3);
        // Checks the round trip: the pages read from saved.qrp must equal those that were shown
        // when it was written, and the preview must be on page 1 after the load.
        QVERIFY(preview->report().pages == shown.pages);
        QCOMPARE(preview->currentPage(), 1);
        checked = true;
    };
    m_report->RunModalPreview();
    QVERIFY(checked);
    QCOMPARE(vek::test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
    QVERIFY(vek::test::pdfText(pdf).contains(QStringLiteral("Cliente 80")));
}

// Procurar opens the search panel with the cursor in its text: keys typed at once into the
// window (not into the field) are the search text, and Enter finds it.
void tst_ReportPreview::searchTakesWhatIsTypedAtOnce()
{
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        showWide(*preview);
        preview->activateWindow();
        // Keyboard focus belongs to the active window, so the test goes on only when the preview
        // is that window.
        QVERIFY(QTest::qWaitForWindowActive(preview));
        QTRY_VERIFY(preview->buildFinished());
        clickAction(*preview, "search");
        QVERIFY(preview->searchPanel()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), preview->searchText());
        // Keys sent to the window and not to a widget go to whatever has the focus, so text
        // reaches the search field only if opening the panel put the focus there.
        QWindow* window = preview->windowHandle();
        for (const char key : std::string("cliente 40"))
            QTest::keyClick(window, key);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(preview->searchText()->text(), QStringLiteral("cliente 40"));
        QVERIFY(preview->found());
        QCOMPARE(preview->currentPage(), 2);
        // Closed and opened again: the last text is selected, so typing replaces it.
        clickAction(*preview, "search");
        // The same button opens and closes the panel, so two clicks are needed to see it opened
        // afresh.
        QVERIFY(!preview->searchPanel()->isVisible());
        clickAction(*preview, "search");
        QTRY_COMPARE(QApplication::focusWidget(), preview->searchText());
        for (const char key : std::string("emitido"))
            QTest::keyClick(window, key);
        // If the old text were not selected on opening, the field would now hold both texts.
        QCOMPARE(preview->searchText()->text(), QStringLiteral("emitido"));
        checked = true;
    };
    m_report->RunModalPreview();
    QVERIFY(checked);
}

void tst_ReportPreview::savedNameGetsTheChosenExtension_data()
{
    QTest::addColumn<int>("filterDowns"); // Down presses on the file type: 1 is the report's own
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("OwnFileWithoutExtension") << 1 << QStringLiteral("lista") << QStringLiteral("lista.qrp");
    QTest::newRow("OwnFileWithItsExtension") << 1 << QStringLiteral("lista.qrp") << QStringLiteral("lista.qrp");
    // An extension that was typed is kept even if it is not the one of the chosen type: lista.v2
    // does not become lista.v2.qrp, yet the file is still written in the report's own format.
    QTest::newRow("OwnFileWithAnotherExtension") << 1 << QStringLiteral("lista.v2") << QStringLiteral("lista.v2");
    QTest::newRow("PdfWithoutExtension") << 0 << QStringLiteral("lista") << QStringLiteral("lista.pdf");
    // Two presses go down to the report's own type and up again to PDF, so the extension must
    // follow the last choice and not the first.
    QTest::newRow("OwnFileChosenThenPdf") << 2 << QStringLiteral("lista") << QStringLiteral("lista.pdf");
}

// Salvar through Qt's file dialog, as a user fills it in: the file type chosen with the keys,
// the name typed, Enter. The file lands under the name with the type's extension when it had
// none, in the chosen format.
void tst_ReportPreview::savedNameGetsTheChosenExtension()
{
    QFETCH(int, filterDowns);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    // The recording seam goes before the one made here, so that the two do not exist side by side.
    // cleanup() then finds an empty pointer, which it may reset again.
    m_seam.reset();
    RealSaveDialogSeam seam;
    QTemporaryDir dir;
    bool answered = false;
    QTimer filler;
    // The click on save does not return until the file dialog closes, so the dialog is filled in
    // by a timer that fires inside its loop. Ticks before the dialog is open find no QFileDialog
    // and return, and answered keeps later ones from typing again.
    connect(&filler, &QTimer::timeout, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files || answered)
            return;
        answered = true;
        // These are the object names of the widgets in Qt's own file dialog. They can be found
        // because init() turns native dialogs off; a native one has no such children.
        auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(types && name);
        types->setFocus();
        // Down, then Up: the filter goes back to PDF.
        for (int i = 0; i < filterDowns; ++i)
            QTest::keyClick(types, i < 1 ? Qt::Key_Down : Qt::Key_Up);
        name->setFocus();
        // Selects the suggested name so that the typed one replaces it and is not added to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, typed);
        QTest::keyClick(name, Qt::Key_Return);
    });
    filler.start(50);
    // The dialog opens in the working folder, with the report's title as the name.
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Runs on every way out of the test, also after a failed check. Being declared after dir, it
    // runs before dir is destroyed, so the process has left the folder when it is removed.
    const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
    seam.onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        showWide(*preview);
        QTRY_VERIFY(preview->buildFinished());
        clickAction(*preview, "save");
    };
    m_report->RunModalPreview();
    QVERIFY(answered);
    const QString file = dir.filePath(saved);
    QVERIFY2(QFileInfo(file).isFile(), qPrintable(QDir(dir.path()).entryList().join(u' ')));
    // A single file shows that nothing was also written under the name without the extension.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // The file is read back with the reader for its format, so a right name on the wrong content
    // fails too.
    if (saved.endsWith(QLatin1String(".pdf"))) {
        QCOMPARE(vek::test::pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("3"));
    } else {
        const vek::PreparedReport loaded = vek::loadPreparedReportFile(file.toStdString());
        QCOMPARE(loaded.pages.size(), std::size_t(3));
    }
}

void tst_ReportPreview::printWithoutPrinterOffersThePrinterChoice_data()
{
    QTest::addColumn<QString>("printerName"); // empty: the system's default printer
    QTest::addColumn<bool>("choosesFile");
    // Stands for a printer that was chosen once and has since been removed; the test relies on no
    // printer having this name.
    const QString gone = QStringLiteral("VEK printer that is not there");
    QTest::newRow("NamedPrinterGoneFileChosen") << gone << true;
    QTest::newRow("NamedPrinterGoneCancelled") << gone << false;
    QTest::newRow("NoPrinterSetUpFileChosen") << QString() << true;
    QTest::newRow("NoPrinterSetUpCancelled") << QString() << false;
}

// Imprimir without a printer to print on: our box says so, the printer choice opens, and the
// preview stays. A file chosen there is printed and kept for the next print; a cancel prints
// nothing and shows nothing else.
void tst_ReportPreview::printWithoutPrinterOffersThePrinterChoice()
{
    QFETCH(QString, printerName);
    QFETCH(bool, choosesFile);
    // The rows without a name need a machine that has no default printer. Where there is one, the
    // situation cannot arise, and the print would go to that printer.
    if (printerName.isEmpty() && !QPrinterInfo::defaultPrinterName().isEmpty())
        QSKIP("this machine has a default printer");
    vek::test::RecordingMessageSeam boxes;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chosen.pdf"));
    // Left without an answer, the seam acts as a user who cancels the printer choice.
    if (choosesFile) {
        vek::qt::PrinterChoice file;
        file.outputFileName = pdf;
        m_seam->printerAnswer = file;
    }
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        showWide(*preview);
        QTRY_VERIFY(preview->buildFinished());
        // printerChoice() returns a reference, so this changes the preview's own choice directly,
        // without going through the printer setup.
        preview->printerChoice().printerName = printerName;
        clickAction(*preview, "print");
        QCOMPARE(boxes.requests.size(), std::size_t(1));
        QCOMPARE(boxes.requests[0].text,
                 std::string("Nenhuma impressora est\xE1 configurada. Escolha onde imprimir."));
        QCOMPARE(m_seam->printerSetupPageCounts, std::vector<int>{3});
        QVERIFY(preview->isVisible());
        // A print announces itself with one progress caption, so an empty list after a cancel
        // shows that no print was started.
        QCOMPARE(m_seam->progressCaptions.size(), std::size_t(choosesFile ? 1 : 0));
        if (choosesFile) {
            QCOMPARE(preview->printerChoice().outputFileName, pdf);
            // The next print goes to the chosen file without asking again.
            QVERIFY(QFile::remove(pdf));
            // The file was removed just before, so finding it after the modal run shows that this
            // second print wrote it. The counts of boxes and printer setups must stay at one.
            clickAction(*preview, "print");
            QCOMPARE(boxes.requests.size(), std::size_t(1));
            QCOMPARE(m_seam->printerSetupPageCounts.size(), std::size_t(1));
        }
        checked = true;
    };
    m_report->RunModalPreview();
    QVERIFY(checked);
    QCOMPARE(QFileInfo::exists(pdf), choosesFile);
    if (choosesFile)
        QCOMPARE(vek::test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
}

// A loaded report of a narrow strip of paper: fitting its width or its whole page would
// blow the page up to an image of hundreds of megabytes; the zoom stops at 400 %.
void tst_ReportPreview::zoomStaysWithinItsRangeForAnyPage()
{
    QTemporaryDir dir;
    // A page 10 mm wide and 1500 mm long. Filling a view 800 pixels wide would take 80 pixels per
    // millimetre and make the page 120000 pixels high. At 96 dpi, 400 % is about 15.1 pixels per
    // millimetre, which keeps it to some 151 by 22677.
    vek::PreparedReport strip;
    strip.title = "Tira";
    strip.page.paperName = "Tira";
    strip.page.paperWidth = 10;
    strip.page.paperLength = 1500;
    vek::PreparedPage page;
    page.width = 10;
    page.height = 1500;
    strip.pages = {page};
    const QString file = dir.filePath(QStringLiteral("strip.qrp"));
    vek::savePreparedReportFile(strip, file.toStdString());
    m_seam->openAnswer = file;
    bool checked = false;
    m_seam->onExec = [&](QDialog& dialog) {
        ReportPreview* preview = previewOf(dialog);
        preview->show();
        QTRY_VERIFY(preview->buildFinished());
        const double actual = preview->logicalDpiX() / 25.4;
        const double normal = preview->zoom();
        // For the ordinary report the zoom lies strictly inside the range, so neither limit is in
        // play before the strip is loaded.
        QVERIFY(normal > actual / 10 && normal < actual * 4);
        preview->action(QStringLiteral("load"))->trigger();
        QCOMPARE(preview->pageCount(), 1);
        for (const char* mode : {"zoomPageWidth", "zoomFit", "zoom100"}) {
            preview->action(QString::fromLatin1(mode))->trigger();
            // The range runs from a tenth of actual size to four times it. The 1e-9 lets a zoom
            // that sits exactly on a limit pass in spite of rounding.
            QVERIFY2(preview->zoom() <= 4 * actual + 1e-9, mode);
            QVERIFY2(preview->zoom() >= actual / 10 - 1e-9, mode);
            const QSize view = preview->pageView()->size();
            // The largest size the page may take at 400 %, plus 100 pixels for whatever the view
            // adds around it.
            QVERIFY2(view.height() <= 1500 * 4 * actual + 100, mode);
            QVERIFY2(view.width() <= 10 * 4 * actual + 100, mode);
        }
        checked = true;
    };
    m_report->RunModalPreview();
    QVERIFY(checked);
}

void tst_ReportPreview::paintsPageIntoImage()
{
    const vek::PreparedReport report = m_report->prepare();
    const QImage image = vek::qt::renderPage(report.pages.at(0), 4);
    // Letter paper is 215.9 by 279.4 mm. At 4 pixels per millimetre that is 863.6 by 1117.6,
    // rounded to 864 by 1118.
    QCOMPARE(image.size(), QSize(864, 1118));
    int dark = 0;
    // Looks at every second pixel in each direction, a quarter of the image, and adds 1 for each
    // dark one. That is enough to tell a printed page from a blank one.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 128;
    }
    QVERIFY(dark > 500);
}

QTEST_MAIN(tst_ReportPreview)
#include "tst_ReportPreview.moc"
