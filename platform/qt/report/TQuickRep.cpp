#include "platform/qt/report/TQuickRep.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/report/ReportCursor.h"
#include "platform/core/report/ReportEngine.h"
#include "platform/qt/dialogs/DialogSeam.h"
#include "platform/qt/report/BackgroundReportBuild.h"
#include "platform/qt/report/ReportOutput.h"
#include "platform/qt/report/ReportPreview.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/QtTextMeasurer.h"
#include "platform/qt/text/SystemRegionalSettings.h"

#include <QApplication>
#include <QDate>
#include <QPrinter>

namespace vek::qt {
namespace {

constexpr const char* kNoPrinter =
    "Nenhuma impressora est\xE1 configurada. Escolha onde imprimir.";

} // namespace

TQuickRep::TQuickRep(QObject* owner) : QObject(owner), m_settings(systemRegionalSettings()) {}

TQuickRep::~TQuickRep() = default;

TDateTime TQuickRep::issueDate() const
{
    if (m_clock)
        return m_clock();
    const QDate today = QDate::currentDate();
    return encodeDate(today.year(), today.month(), today.day());
}

PreparedReport TQuickRep::prepare()
{
    return prepare(m_definition);
}

PreparedReport TQuickRep::prepare(const ReportDefinition& definition)
{
    if (!m_link.openCursor)
        throw Exception("The report has no data set");
    const std::unique_ptr<ReportCursor> cursor = m_link.openCursor();
    const QtTextMeasurer measurer;
    const ReportEngine engine(definition, measurer, m_settings, issueDate());
    PreparedReport report = engine.buildReport(*cursor);
    if (m_link.afterBuild)
        m_link.afterBuild();
    return report;
}

void TQuickRep::RunModalPreview()
{
    if (!m_link.openCursor)
        throw Exception("The report has no data set");
    PreparedReport empty;
    empty.title = m_definition.page.title;
    empty.page = m_definition.page;
    ReportPreview preview(std::move(empty), QApplication::activeWindow());
    preview.printerChoice().copies = m_definition.page.printer.copies;
    preview.printerChoice().duplex = m_definition.page.printer.duplex;
    preview.printerChoice().orientation = m_definition.page.orientation;
    preview.printerChoice().pageSize = pageSizeOf(m_definition.page);
    preview.setPrintHandler([this] { Print(); });

    BackgroundReportBuild build(m_definition, m_settings, issueDate(), m_link.openCursor());
    build.setPageGate(m_gate);
    connect(&build, &BackgroundReportBuild::pagesReady, &preview, [&] {
        for (PreparedPage& page : build.takePages())
            preview.appendPage(std::move(page));
    });
    // A failure of the build is raised to the caller once the preview has closed: an
    // unfinished report is not left on screen, and the caller does not go on as if it had
    // been shown.
    std::exception_ptr failure;
    connect(&build, &BackgroundReportBuild::finished, &preview, [&] {
        build.wait();
        preview.setBuildFinished(true);
        // The build walked the list to its end; the list follows, on this thread.
        try {
            if (m_link.afterBuild)
                m_link.afterBuild();
        } catch (...) {
            failure = std::current_exception();
            preview.reject();
        }
    });
    connect(&build, &BackgroundReportBuild::failed, &preview, [&] {
        build.wait();
        preview.setBuildFinished(true);
        failure = build.failure();
        preview.reject();
    });
    connect(&preview, &ReportPreview::reportReplaced, &build, &BackgroundReportBuild::cancel);

    m_preview = &preview;
    build.start();
    dialogSeam().exec(preview);
    m_preview = nullptr;
    build.cancel();
    if (failure)
        std::rethrow_exception(failure);
}

bool TQuickRep::Print()
{
    PrinterChoice choice;
    if (m_preview) {
        choice = m_preview->printerChoice();
    } else {
        choice.copies = m_definition.page.printer.copies;
        choice.duplex = m_definition.page.printer.duplex;
        choice.orientation = m_definition.page.orientation;
        choice.pageSize = pageSizeOf(m_definition.page);
        if (m_definition.page.printer.firstPage > 0) {
            choice.fromPage = m_definition.page.printer.firstPage;
            choice.toPage = m_definition.page.printer.lastPage;
        }
    }
    // Without a printer to print on, the print would only fail: the user is told and chooses
    // one (or a file) first; the preview stays either way.
    if (!printerAvailable(choice)) {
        showMessage(MessageKind::Information, applicationTitle(), kNoPrinter);
        const int pages = m_preview ? m_preview->pageCount() : 0;
        if (!dialogSeam().printerSetup(m_preview, choice, pages))
            return false;
        if (m_preview)
            m_preview->printerChoice() = choice;
    }
    // The pages are laid out again for the paper and orientation of this print: pages built
    // for another shape would be cut off at the paper's edge.
    ReportDefinition definition = m_definition;
    definition.page = pageSettingsFor(definition.page, choice);
    const PreparedReport report = prepare(definition);
    QPrinter printer(QPrinter::HighResolution);
    applyPrinterChoice(printer, choice);
    const std::unique_ptr<ProgressWindow> progress =
        dialogSeam().openProgress(m_preview, fromCp1252(report.title));
    return printReport(report, printer,
                       [&](int done, int total) { return progress->setProgress(done, total); });
}

} // namespace vek::qt
