/*
 * Puts a prepared report on paper or into a PDF file, painting its pages one by one with
 * paintPage. Both outputs take paper and orientation from the report's own settings, with device
 * margins of zero, and set them before the painter begins. The other functions translate between
 * report page settings and Qt page sizes, so that a report can be laid out for the chosen printer
 * paper.
 */
#include "platform/qt/report/ReportOutput.h"

#include "platform/core/base/Exception.h"
#include "platform/core/report/PreparedReport.h"
#include "platform/qt/dialogs/DialogSeam.h"
#include "platform/qt/dialogs/PrinterChoice.h"
#include "platform/qt/report/ReportPainter.h"
#include "platform/qt/text/QtText.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace vek::qt {

QPageSize pageSizeOf(const ReportPageSettings& page)
{
    if (page.paperName == "Letter")
        return QPageSize(QPageSize::Letter);
    if (page.paperName == "A4")
        return QPageSize(QPageSize::A4);
    // ExactMatch keeps a custom size from being replaced by a standard one of nearly the same
    // dimensions.
    return QPageSize(QSizeF(page.paperWidth, page.paperLength), QPageSize::Millimeter,
                     fromCp1252(page.paperName), QPageSize::ExactMatch);
}

ReportPageSettings pageSettingsFor(ReportPageSettings page, const PrinterChoice& choice)
{
    page.orientation = choice.orientation;
    // Paper of equal size keeps the settings' own name and dimensions: choosing A4 for an A4
    // report changes the orientation at most.
    if (choice.pageSize.isValid() && !choice.pageSize.isEquivalentTo(pageSizeOf(page))) {
        switch (choice.pageSize.id()) {
        // These two names must be spelled as pageSizeOf compares them; under other names it builds
        // the paper from width and length.
        case QPageSize::Letter:
            page.paperName = "Letter";
            break;
        case QPageSize::A4:
            page.paperName = "A4";
            break;
        default:
            page.paperName = toCp1252(choice.pageSize.name());
        }
        const QSizeF millimetres = choice.pageSize.size(QPageSize::Millimeter);
        page.paperWidth = millimetres.width();
        page.paperLength = millimetres.height();
    }
    return page;
}

namespace {

QPageLayout::Orientation orientationOf(ReportOrientation orientation)
{
    return orientation == ReportOrientation::Landscape ? QPageLayout::Landscape
                                                       : QPageLayout::Portrait;
}

QPageLayout layoutOf(const ReportPageSettings& page)
{
    // The pages carry their own margins: the device is the whole paper.
    return QPageLayout(pageSizeOf(page), orientationOf(page.orientation), QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

void writePdf(const PreparedReport& report, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setTitle(fromCp1252(report.title));
    writer.setCreator(QStringLiteral("vek"));
    writer.setPageLayout(layoutOf(report.page));
    QPainter painter;
    if (!painter.begin(&writer))
        throw Exception(formatMessage("Cannot write the file '%s'", {toCp1252(path)}));
    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        // The painter already begins on a first page, so three pages need two calls; one more
        // would add a blank sheet.
        if (i > 0)
            writer.newPage();
        paintPage(report.pages[i], painter);
    }
    if (!painter.end())
        throw Exception(formatMessage("Cannot write the file '%s'", {toCp1252(path)}));
}

bool printReport(const PreparedReport& report, QPrinter& printer, const PrintProgress& progress)
{
    printer.setDocName(fromCp1252(report.title));
    // Puts the painter's origin at the corner of the paper instead of the printable area, to fit
    // pages that carry their own margins.
    printer.setFullPage(true);
    // Replaces the paper and orientation applied to the printer earlier: the pages were laid out
    // for the report's.
    printer.setPageLayout(layoutOf(report.page));

    int first = 1;
    int last = static_cast<int>(report.pages.size());
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // The range is cut to the pages that exist: 8 to 12 of a 10-page report prints 8 to 10.
        first = std::max(first, printer.fromPage());
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception("The printer cannot start the print job");
    // A range wholly past the end, such as 12 to 15 of 10 pages, gives 10 - 12 + 1 = -1, so the
    // total becomes 0 and the loop paints nothing.
    const int total = std::max(0, last - first + 1);
    bool completed = true;
    for (int number = first; number <= last; ++number) {
        // Asked before each page with the number already done: pages 8 to 10 report 0, 1 and 2 of
        // 3, and the call after the loop reports 3 of 3.
        if (progress && !progress(number - first, total)) {
            printer.abort();
            completed = false;
            break;
        }
        if (number > first)
            printer.newPage();
        paintPage(report.pages[static_cast<std::size_t>(number - 1)], painter);
    }
    painter.end();
    // The answer is ignored here, as every page has been painted and there is nothing left to
    // cancel.
    if (completed && progress)
        progress(total, total);
    return completed;
}

} // namespace vek::qt
