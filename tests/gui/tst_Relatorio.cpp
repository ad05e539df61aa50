/*
 * Tests the delivery report form from its layout to the written PDF. A test puts deliveries into
 * m_rows, has a form built over them, and then inspects the prepared report, paints it into an
 * image, reads its PDF back as text or runs its preview. The data link captures the test object,
 * so the rows must be in place before the report is built, and the step after the build answers
 * through m_listPosition. init() and cleanup() give every test function and data row a parent
 * widget of its own. makeForm() fixes the clock and the regional settings, so that dates and
 * decimal commas do not depend on the machine.
 */
#include "report/Relatorio.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/report/ReportComponent.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/qt/report/ReportOutput.h"
#include "platform/qt/report/ReportPainter.h"
#include "platform/qt/report/TQuickRep.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/QtTextMeasurer.h"
#include "support/DeliveryListCursor.h"
#include "support/PdfText.h"
#include "support/RecordingDialogSeam.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

using vek::Tform_Relatorio;
using vek::test::Delivery;

namespace {

// The order matters: the tests pair these names by position with arrays of five texts, and
// pdfText() expects the amounts beside DINHEIRO, CHEQUE, DUPLICATA, PROMISSÓRIA and SOMA TOTAL in
// that order.
const char* const kTotals[] = {"QRLabel9", "QRLabel18", "QRLabel19", "QRLabel20", "QRLabel21"};

// Expected texts are written with one byte per accented letter. Where the letter after a \x escape
// is itself a hex digit, the literal is split in two, as with the d of "digo": unsplit, the escape
// would take in that letter as well.
QString u(const char* cp1252)
{
    return vek::qt::fromCp1252(cp1252);
}

/// The lines of a page of pdftotext output that contain text.
QStringList linesOf(const QString& page)
{
    QStringList lines;
    for (const QString& line : page.split(u'\n')) {
        // Only the test for blankness trims. The line is stored with its leading spaces, because
        // pdfText() compares the columns in which two codes end.
        if (!line.trimmed().isEmpty())
            lines.push_back(line);
    }
    return lines;
}

} // namespace

class tst_Relatorio : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void totalsCaptionsAndAnchorsWithRealFont();
    void everyTextIsPaintedWithinItsBox();
    void pdfText_data();
    void pdfText();
    void longListPdfHasHeaderOnEveryPageAndSummaryOnce();
    void previewRunsModallyAndMovesListToEnd();
    void closeFreesFormInEventLoop();
    void failedBuildReachesTheHandlerAndLeavesTheFormOpen();
    void writesDocumentationImages();

private:
    Tform_Relatorio* makeForm();
    QString pdfOf(const std::vector<Delivery>& rows);

    // Parent of the forms. Deleting it deletes a form that is still its child, so one left behind
    // by a check that returned early does not outlive its test.
    std::unique_ptr<QWidget> m_owner;
    std::vector<Delivery> m_rows;
    // Zero-based index of the last row once the step after the build has run: 1 for two rows, 2
    // for three. An empty list gives 0, since size() - 1 would wrap around in the unsigned type.
    std::size_t m_listPosition = 0;
    QTemporaryDir m_dir;
};

namespace {

/// A delivery list that is closed under the report on its second record.
class ClosingListCursor : public vek::test::DeliveryListCursor
{
public:
    using DeliveryListCursor::DeliveryListCursor;
    // The error comes on reading a field, not on moving to the record, so the first record is
    // delivered whole and the build fails midway. The test that uses this cursor therefore
    // supplies two rows.
    vek::ReportValue field(const std::string& name) const override
    {
        if (index() == 1)
            throw vek::EDatabaseError("CS_Dados: Cannot perform this operation on a closed "
                                      "dataset");
        return DeliveryListCursor::field(name);
    }
};

} // namespace

void tst_Relatorio::init()
{
    m_owner = std::make_unique<QWidget>();
    m_rows.clear();
    m_listPosition = 0;
}

void tst_Relatorio::cleanup()
{
    m_owner.reset();
}

Tform_Relatorio* tst_Relatorio::makeForm()
{
    auto* form = new Tform_Relatorio(
        m_owner.get(),
        vek::ReportDataLink{
            [this] { return std::make_unique<vek::test::DeliveryListCursor>(m_rows); },
            [this] { m_listPosition = m_rows.empty() ? 0 : m_rows.size() - 1; }});
    form->QuickRep1->setRegionalSettings(vek::RegionalSettings::portugueseBrazil());
    form->QuickRep1->setClock([] { return vek::encodeDate(2026, 12, 22) + 0.4; });
    return form;
}

QString tst_Relatorio::pdfOf(const std::vector<Delivery>& rows)
{
    m_rows = rows;
    Tform_Relatorio* form = makeForm();
    const char* texts[] = {"1.500,50", "12,35", "0,00", "7,00", "1.519,85"};
    for (int i = 0; i < 5; ++i)
        form->component(kTotals[i])->caption = texts[i];
    // Named by the number of rows, so a later list of the same length overwrites the file: both
    // one-row cases of pdfText() write report-1.pdf. Read the file before the next call.
    const QString path = m_dir.filePath(QStringLiteral("report-%1.pdf").arg(rows.size()));
    vek::qt::writePdf(form->QuickRep1->prepare(), path);
    delete form;
    return path;
}

void tst_Relatorio::totalsCaptionsAndAnchorsWithRealFont()
{
    // Codes of two and seven digits give items of different widths in one column, which shows
    // whether the right edge holds while the left one moves.
    m_rows = {{42, "Ana", "Rio", 12.345, "DN", 1}, {1234567, "Bruno", "Lins", 1500.5, "CH", 2}};
    Tform_Relatorio* form = makeForm();
    QVERIFY(form->isHidden());
    QCOMPARE(form->objectName(), QStringLiteral("form_Relatorio"));
    QCOMPARE(form->QuickRep1->objectName(), QStringLiteral("QuickRep1"));
    QCOMPARE(form->QRBand1->height, 11.11);
    QCOMPARE(form->QRBand2->height, 6.61);
    QCOMPARE(form->QRBand4->height, 29.10);
    QCOMPARE(form->QRLabel9->caption, std::string("QRLabel9"));
    form->QRLabel9->caption = "10,00";
    form->QRLabel18->caption = "200,00";
    form->QRLabel19->caption = "3.000,00";
    form->QRLabel20->caption = "0,00";
    form->QRLabel21->caption = "3.210,00";
    const vek::PreparedReport report = form->QuickRep1->prepare();
    QCOMPARE(report.pages.size(), std::size_t(1));
    QCOMPARE(m_listPosition, std::size_t(1));

    // Right-aligned columns keep their right edges whatever the measured widths.
    const vek::qt::QtTextMeasurer measurer;
    // Groups the items by component name in their order on the page, so index 0 is the first
    // delivery and index 1 the second. The pointers lead into report and are valid only while it
    // lives with its item list unchanged.
    std::map<std::string, std::vector<const vek::PreparedItem*>> byName;
    for (const vek::PreparedItem& item : report.pages[0].items)
        byName[item.name].push_back(&item);
    // An item stores its left edge and width, so the right edge is a sum of doubles. That is why
    // the checks below allow 1e-9 instead of asking for equality.
    const auto rightEdge = [](const vek::PreparedItem* item) { return item->x + item->width; };
    for (const vek::PreparedItem* code : byName["QRDBText2"])
        QVERIFY(qAbs(rightEdge(code) - 21.11) < 1e-9);
    for (const vek::PreparedItem* value : byName["QRDBText4"])
        QVERIFY(qAbs(rightEdge(value) - 154.73) < 1e-9);
    QCOMPARE(byName["QRDBText2"][1]->text, std::string("1234567"));
    QVERIFY(byName["QRDBText2"][1]->width > byName["QRDBText2"][0]->width);
    const char* texts[] = {"10,00", "200,00", "3.000,00", "0,00", "3.210,00"};
    for (int i = 0; i < 5; ++i) {
        const vek::PreparedItem* total = byName[kTotals[i]].at(0);
        QCOMPARE(total->text, std::string(texts[i]));
        QVERIFY(qAbs(rightEdge(total) - 153.93) < 1e-9);
        // The box must be exactly as wide as the measurer says for this text in this font, which
        // shows that the layout took its widths from the real font and not from the design.
        QVERIFY(qAbs(total->width - measurer.textWidth(texts[i], total->font)) < 1e-9);
        QVERIFY(total->opaque);
    }
    // Liberation Sans 10 pt: "3.210,00" is about 14 mm wide.
    QVERIFY(byName["QRLabel21"][0]->width > 12 && byName["QRLabel21"][0]->width < 16);
    const vek::PreparedItem* title = byName["QRLabel1"].at(0);
    // Centred between the margins: Letter paper is 215.9 mm wide, 10 mm off each side leaves 195.9
    // mm, and the middle lies at 10 + 97.95 = 107.95 mm.
    QVERIFY(qAbs(title->x + title->width / 2 - (10 + 195.9 / 2)) < 1e-9);
    delete form;
}

// Every text of the report, painted alone as the preview paints it, lies within its box: the
// box is as wide as the painted text and sits at the designed edge, so that nothing is cut
// and the white background of an opaque text covers the text whole.
void tst_Relatorio::everyTextIsPaintedWithinItsBox()
{
    m_rows = {{1234567, "Jo\xE3o da Silva", "S\xE3o Paulo", 1500.5, "DN", 1}};
    Tform_Relatorio* form = makeForm();
    const char* texts[] = {"1.500,50", "0,00", "0,00", "0,00", "1.500,50"};
    for (int i = 0; i < 5; ++i)
        form->component(kTotals[i])->caption = texts[i];
    // The page is copied out of a temporary report; a reference into it would dangle. With the
    // copy in hand the form can go before the checks, each of which may return early.
    const vek::PreparedPage page = form->QuickRep1->prepare().pages.at(0);
    delete form;
    constexpr double kZoom = 8; // pixels per millimetre
    int textsChecked = 0;
    for (const vek::PreparedItem& item : page.items) {
        if (item.kind != vek::PreparedItem::Kind::Text || item.text.empty())
            continue;
        // Painted without its white background and without the other items, so that the dark
        // pixels found below belong to this text.
        vek::PreparedItem alone = item;
        alone.opaque = false;
        vek::PreparedPage single = page;
        single.items = {alone};
        const QImage image = vek::qt::renderPage(single, kZoom);
        int first = -1;
        int end = 0;
        // Looks for the columns that hold ink. One pixel darker than 200 of 255 is enough, so the
        // inner loop stops there. first is the leftmost such column, end is one past the
        // rightmost, and a first still at -1 means that nothing was painted.
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qGray(image.pixel(x, y)) < 200) {
                    if (first < 0)
                        first = x;
                    end = x + 1;
                    break;
                }
            }
        }
        const QString what = QStringLiteral("%1 \"%2\": ink %3 to %4, box %5 to %6 pixels")
                                 .arg(u(item.name.c_str()), u(item.text.c_str()))
                                 .arg(first)
                                 .arg(end)
                                 .arg(item.x * kZoom)
                                 .arg((item.x + item.width) * kZoom);
        QVERIFY2(first >= 0, qPrintable(what));
        // Underlines start a little before the text (line caps, anti-aliasing): 0.4 mm, less
        // than any character of these fonts. The ink of the last character stays within its
        // advance, give or take one anti-aliased pixel.
        QVERIFY2(first >= item.x * kZoom - 0.4 * kZoom, qPrintable(what));
        // At 8 pixels per millimetre the allowance is 3.2 pixels on the left and 1.5 on the right.
        // A box 10 mm wide at x = 20 may thus hold ink from pixel 156.8 to 241.5.
        QVERIFY2(end <= (item.x + item.width) * kZoom + 1.5, qPrintable(what));
        ++textsChecked;
    }
    // Keeps the test from passing on a page whose items were nearly all skipped by the loop.
    QVERIFY(textsChecked >= 25);
}

void tst_Relatorio::pdfText_data()
{
    // kind chooses both the rows in pdfText() and the check of the detail line in its switch, so a
    // new row here needs an entry in both places. Kind 0 matches no branch that fills the rows,
    // which leaves the list empty.
    QTest::addColumn<int>("kind");
    QTest::newRow("emptyList") << 0;
    QTest::newRow("codesOfMoreAndFewerThanFiveDigits") << 1;
    QTest::newRow("valueWithThreeDecimals") << 2;
    QTest::newRow("longNameRunsOverNextColumn") << 3;
}

void tst_Relatorio::pdfText()
{
    QFETCH(int, kind);
    const std::string longName = "Distribuidora de Bebidas e Alimentos Gon\xE7"
                                 "alves e Filhos "
                                 "Limitada do Norte";
    std::vector<Delivery> rows;
    if (kind == 1)
        rows = {{7, "Ana", "Rio", 1, "DN", 1}, {1234567, "Bruno", "Lins", 2, "CH", 2}};
    else if (kind == 2)
        rows = {{42, "Ana", "Rio", 1234.565, "DP", 1}};
    else if (kind == 3)
        rows = {{42, longName, "", 5, "PR", 1}};
    const QString path = pdfOf(rows);
    QCOMPARE(vek::test::pdfInfo(path, QStringLiteral("Pages")), QStringLiteral("1"));
    const QString text = vek::test::pdfText(path);
    const QStringList lines = linesOf(text);
    // Makes the indexes used below valid: lines[0] is the heading, lines[1] the column captions,
    // and lines[2] and lines[3] the first detail lines.
    QVERIFY2(lines.size() >= 8, qPrintable(text));

    // The header on top, the title nowhere.
    QVERIFY(lines[0].contains(u("RELAT\xD3RIO DE ENTREGAS")));
    QVERIFY(QRegularExpression(u("C\xF3"
                                 "digo\\s+Cliente\\s+Cidade\\s+Valor\\s+Pagto\\s+Tipo\\s+"
                                 "Devolu\xE7\xE3o"))
                .match(lines[1])
                .hasMatch());
    QVERIFY(!text.contains(u("Rela\xE7\xE3o por Cidade")));
    // The summary with the five totals beside their captions and the date of issue.
    // pdftotext closes up the spaced letters of "T O T A I S".
    QVERIFY2(QRegularExpression(QStringLiteral("T ?O ?T ?A ?I ?S")).match(text).hasMatch(),
             qPrintable(text));
    QVERIFY(QRegularExpression(QStringLiteral("DINHEIRO\\s+1\\.500,50")).match(text).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("CHEQUE\\s+12,35")).match(text).hasMatch());
    QVERIFY(QRegularExpression(u("DUPLICATA\\s+0,00")).match(text).hasMatch());
    QVERIFY(QRegularExpression(u("PROMISS\xD3RIA\\s+7,00")).match(text).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("SOMA TOTAL\\s+1\\.519,85")).match(text).hasMatch());
    QVERIFY(text.contains(u("DEVOLU\xC7\xD5"
                            "ES")));
    QVERIFY(text.contains(QStringLiteral("Emitido : 22/12/2026")));
    QVERIFY(text.contains(QStringLiteral("MOTORISTA : ___")));
    QVERIFY(text.contains(QStringLiteral("ROTA/VENDEDOR:___")));

    const QString detail = lines[2];
    switch (kind) {
    case 0:
        // One empty line: a zero code and a zero value, nothing else.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\s*00000\\s+0,00\\s*$")).match(detail).hasMatch(),
            qPrintable(detail));
        break;
    case 1:
        // Codes are padded with zeros to five digits, so 7 prints as 00007, while a longer code
        // prints whole.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\s*00007\\s+Ana\\s+Rio\\s+1,00\\s+DN\\s*$"))
                     .match(detail)
                     .hasMatch(),
                 qPrintable(detail));
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\s*1234567\\s+Bruno\\s+Lins\\s+2,00\\s+CH\\s*$"))
                .match(lines[3])
                .hasMatch(),
            qPrintable(lines[3]));
        // Right-aligned: both codes end in the same column.
        QCOMPARE(detail.indexOf(QStringLiteral("00007")) + 5,
                 lines[3].indexOf(QStringLiteral("1234567")) + 7);
        break;
    // 1234.565 must come out as 1234,57. The totals do show a separator, as in 1.500,50, because
    // their captions are set that way as text.
    case 2:
        // Rounded to two decimals, no thousands separator.
        QVERIFY2(
            QRegularExpression(QStringLiteral("Rio\\s+1234,57\\s+DP")).match(detail).hasMatch(),
            qPrintable(detail));
        break;
    case 3: {
        // Neither cut nor wrapped: the whole name on the line, into the city column.
        QVERIFY2(detail.contains(u(longName.c_str())), qPrintable(detail));
        QVERIFY(QRegularExpression(QStringLiteral("Norte\\s+5,00\\s+PR")).match(detail).hasMatch());
        // Extracted text does not tell where a box ends, so the same rows are laid out once more
        // and the name's right edge is measured: it must pass 10 + 79.11 = 89.11 mm.
        m_rows = rows;
        Tform_Relatorio* form = makeForm();
        const vek::PreparedReport report = form->QuickRep1->prepare();
        int names = 0;
        for (const vek::PreparedItem& item : report.pages[0].items) {
            if (item.name == "QRDBText7") {
                ++names;
                QVERIFY(item.x + item.width > 10 + 79.11); // past the city column's left edge
            }
        }
        // One item means that the name was not wrapped into a second one, and that the check in
        // the loop really ran.
        QCOMPARE(names, 1);
        delete form;
        break;
    }
    }
}

void tst_Relatorio::longListPdfHasHeaderOnEveryPageAndSummaryOnce()
{
    // 37 lines fill a page; 34 on the second leave no room for the summary.
    std::vector<Delivery> rows;
    for (int i = 1; i <= 71; ++i)
        rows.push_back(Delivery{i, "Cliente " + std::to_string(i), "Cidade", 1.0 * i, "DN", i});
    const QString path = pdfOf(rows);
    QCOMPARE(vek::test::pdfInfo(path, QStringLiteral("Pages")), QStringLiteral("3"));
    // pdftotext ends each page with a form feed, so the split can leave an empty part after the
    // last page. Hence at least three parts, not exactly three.
    const QStringList pages = vek::test::pdfText(path).split(u'\f');
    QVERIFY(pages.size() >= 3);
    for (int p = 0; p < 3; ++p) {
        const QStringList lines = linesOf(pages[p]);
        QVERIFY(lines.size() >= 2);
        QVERIFY(lines[0].contains(u("RELAT\xD3RIO DE ENTREGAS")));
        QVERIFY(lines[1].contains(u("C\xF3"
                                    "digo")));
        // Comparing with p == 2 checks both ways: the summary must stand on the third page and
        // must be missing from the first two.
        QCOMPARE(QRegularExpression(QStringLiteral("T ?O ?T ?A ?I ?S")).match(pages[p]).hasMatch(),
                 p == 2);
        QCOMPARE(pages[p].contains(QStringLiteral("SOMA TOTAL")), p == 2);
    }
    QVERIFY(pages[0].contains(QStringLiteral("Cliente 37")));
    QVERIFY(!pages[0].contains(QStringLiteral("Cliente 38")));
    QVERIFY(pages[1].contains(QStringLiteral("Cliente 71")));
    // The third page holds the header and the summary alone.
    QVERIFY(!QRegularExpression(QStringLiteral("(?m)^\\s*\\d{5}\\s")).match(pages[2]).hasMatch());
}

void tst_Relatorio::previewRunsModallyAndMovesListToEnd()
{
    vek::test::RecordingDialogSeam seam;
    m_rows = {{1, "A", "B", 1, "DN", 1}, {2, "C", "D", 2, "CH", 2}, {3, "E", "F", 3, "DP", 3}};
    Tform_Relatorio* form = makeForm();
    bool shown = false;
    // The seam calls this in place of the dialog's modal loop, while RunModalPreview() is still
    // running. A failed check leaves only the lambda, so shown is there to tell whether the end
    // was reached. The QTRY checks keep events going while the build finishes.
    seam.onExec = [&](QDialog& dialog) {
        QTRY_VERIFY(form->QuickRep1->preview() != nullptr);
        QTRY_COMPARE(m_listPosition, std::size_t(2));
        shown = dialog.windowTitle() == u("Rela\xE7\xE3o por Cidade");
    };
    form->QuickRep1->RunModalPreview();
    QVERIFY(shown);
    delete form;
}

void tst_Relatorio::closeFreesFormInEventLoop()
{
    QPointer<Tform_Relatorio> form = makeForm();
    QCOMPARE(form->parent(), m_owner.get());
    // Starts as caHide so that the comparison shows that FormClose() changed it.
    vek::TCloseAction action = vek::TCloseAction::caHide;
    form->FormClose(action);
    QCOMPARE(action, vek::TCloseAction::caFree);
    form->close();
    QVERIFY(!form.isNull()); // freed once control is back in the event loop
    // Waiting here runs the event loop, which carries out the pending deletion; the QPointer turns
    // null by itself when the form is destroyed.
    QTRY_VERIFY(form.isNull());
}

// The screen's print request: an error while building the report reaches the screen's
// handler once, the steps after the preview do not run, and the form is left for its owner to
// free.
void tst_Relatorio::failedBuildReachesTheHandlerAndLeavesTheFormOpen()
{
    vek::test::RecordingDialogSeam seam;
    std::vector<std::string> handled;
    // The handler writes into a local list, so it is removed before the checks: a failed check
    // returns at once and would leave a handler that refers to a list that is gone.
    const int token =
        vek::installExceptionHandler([&](const std::string&, const vek::Exception& failure) {
            handled.push_back(failure.what());
        });
    m_rows = {{1, "A", "B", 1, "DN", 1}, {2, "C", "D", 2, "CH", 2}};
    QPointer<Tform_Relatorio> form;
    bool closed = false;
    seam.onExec = [](QDialog& dialog) {
        // This dialog runs its own loop, where the failure has to arrive. The timer ends the loop
        // after 20 seconds, so a failure that gets lost shows as a failed check and not as a hang.
        QTimer::singleShot(20000, &dialog, &QDialog::reject);
        dialog.exec();
    };
    // The exception leaves RunModalPreview() before closed is set and passes through guarded() to
    // the handler above. The empty second function of the data link means that there is no step
    // after the build.
    vek::guarded([&] {
        form = new Tform_Relatorio(
            m_owner.get(), vek::ReportDataLink{
                               [this] { return std::make_unique<ClosingListCursor>(m_rows); }, {}});
        form->QuickRep1->RunModalPreview();
        closed = true;
        form->close();
    });
    vek::removeExceptionHandler(token);
    QCOMPARE(handled, std::vector<std::string>{"CS_Dados: Cannot perform this operation on a "
                                               "closed dataset"});
    QVERIFY(!closed);
    // Carries out any deletion still waiting in the queue, so a form that survives it was not
    // scheduled to be freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!form.isNull());
    QCOMPARE(form->parent(), m_owner.get());
    // Deleting the parent frees the form. cleanup() later resets the pointer again, which does
    // nothing on an empty one.
    m_owner.reset();
    QVERIFY(form.isNull());
}

void tst_Relatorio::writesDocumentationImages()
{
    // Renders the first page of a sample list and of the empty list; with VEK_DOCS_DIR set the
    // images are kept there.
    const std::vector<Delivery> sample = {
        {42, "Jo\xE3o da Silva Materiais de Constru\xE7\xE3o", "S\xE3o Paulo", 1500.5, "DN", 1001},
        {1234567, "Mercearia Concei\xE7\xE3o", "Campinas", 12.345, "CH", 1002},
        {315,
         "Distribuidora de Bebidas Gon\xE7"
         "alves e Filhos Limitada",
         "Ribeir\xE3o Preto", 7, "PR", 1003},
        {8, "Padaria Estrela", "Santos", 0, "DP", 1004},
    };
    const QString outDir = qEnvironmentVariable("VEK_DOCS_DIR", m_dir.path());
    // The empty list is spelled out with its type so that both pairs are of the same type, as the
    // braced list of a range-based for requires.
    for (const auto& [name, rows] : {std::pair{"report-sample.png", sample},
                                     std::pair{"report-empty.png", std::vector<Delivery>{}}}) {
        m_rows = rows;
        Tform_Relatorio* form = makeForm();
        const bool empty = rows.empty();
        // The captions are set by hand to agree with the sample: DN 1500.5, CH 12.345 shown as
        // 12,35, DP 0 and PR 7, with 1.519,85 as the total.
        form->QRLabel9->caption = empty ? "0,00" : "1.500,50";
        form->QRLabel18->caption = empty ? "0,00" : "12,35";
        form->QRLabel19->caption = empty ? "0,00" : "0,00";
        form->QRLabel20->caption = empty ? "0,00" : "7,00";
        form->QRLabel21->caption = empty ? "0,00" : "1.519,85";
        const QImage image = vek::qt::renderPage(form->QuickRep1->prepare().pages.at(0), 4);
        delete form;
        QVERIFY(!image.isNull());
        // Few colours: a palette keeps the committed images small.
        QVERIFY(image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                    .save(QDir(outDir).filePath(QString::fromLatin1(name)), "PNG"));
    }
}

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_Relatorio)
#include "tst_Relatorio.moc"
