/*
 * Turns a banded definition and a cursor's records into pages of positioned primitives. build
 * drives everything: it moves the cursor, decides page breaks through the pagination rules and
 * passes finished pages to the sink, while placeBand converts one band into items, using
 * componentText for the words and placeText for their position. The engine's members stay
 * unchanged during a build; the page in progress and the stop flag live inside the call. The
 * cursor's position is shared state, because bands read their fields from whatever record is
 * current when they are placed.
 */
#include "platform/core/report/ReportEngine.h"

#include "platform/core/report/ReportCursor.h"
#include "platform/core/report/ReportFieldText.h"
#include "platform/core/report/ReportPagination.h"
#include "platform/core/report/TextMeasurer.h"
#include "platform/core/text/DateTimeConversions.h"

#include <cmath>

namespace vek {
namespace {

/// The page being filled: the page itself, where the next band goes, and whether it holds
/// anything besides its page header.
struct PageInProgress
{
    PreparedPage page;
    // Millimetres from the top of the paper; it advances by the height of each band placed.
    double top = 0;
    // Set by print and not by startPage, so a page holding just its header still accepts a band
    // that is too tall.
    bool hasBody = false;
};

// The anchor is the fixed point of the text. With bandLeft 10, component left 20 and width 30, it
// is 30 for left, 60 for right and 45 for centre. With alignToBand, the component's own left and
// width play no part.
double anchorOf(const ReportComponent& component, double bandLeft, double bandWidth)
{
    if (component.alignToBand) {
        switch (component.alignment) {
        case ReportAlignment::Left:
            return bandLeft;
        case ReportAlignment::Right:
            return bandLeft + bandWidth;
        case ReportAlignment::Center:
            return bandLeft + bandWidth / 2;
        }
    }
    switch (component.alignment) {
    case ReportAlignment::Left:
        break;
    case ReportAlignment::Right:
        return bandLeft + component.left + component.width;
    case ReportAlignment::Center:
        return bandLeft + component.left + component.width / 2;
    }
    return bandLeft + component.left;
}

// Works back from the anchor using the measured width: a 12 mm text right-aligned at 60 starts at
// 48, and one centred at 45 starts at 39. A text wider than its designed box therefore spills over
// the side away from its anchor, or over both sides when centred.
double leftEdgeOf(ReportAlignment alignment, double anchor, double width)
{
    switch (alignment) {
    case ReportAlignment::Left:
        break;
    case ReportAlignment::Right:
        return anchor - width;
    case ReportAlignment::Center:
        return anchor - width / 2;
    }
    return anchor;
}

} // namespace

ReportEngine::ReportEngine(ReportDefinition definition, const TextMeasurer& measurer,
                           RegionalSettings settings, TDateTime issueDate)
    : m_definition(std::move(definition)),
      m_measurer(measurer),
      m_settings(std::move(settings)),
      m_issueDate(issueDate)
{
}

int ReportEngine::build(ReportCursor& cursor, const PageSink& sink) const
{
    const ReportPageSettings& settings = m_definition.page;
    const ReportBand* header = m_definition.band(ReportBandKind::PageHeader);
    const ReportBand* detail = m_definition.band(ReportBandKind::Detail);
    const ReportBand* summary = m_definition.band(ReportBandKind::Summary);
    const double bottom = pageContentBottom(settings);

    int handedOver = 0;
    bool stopped = false;
    PageInProgress current;

    // Replacing current resets hasBody and drops the items of the page before. The header is
    // placed with the cursor on the record about to be printed, so its fields show that record.
    const auto startPage = [&](int number) {
        current = PageInProgress{};
        current.page.number = number;
        current.page.width = settings.pageWidth();
        current.page.height = settings.pageHeight();
        current.top = pageContentTop(settings);
        if (header && (number > 1 || m_definition.firstPageHeader)) {
            placeBand(*header, current.top, cursor, current.page);
            current.top += header->height;
        }
    };
    // The page counts as handed over even when the sink answers false. It is moved out, so current
    // must not be filled again before startPage.
    const auto finishPage = [&] {
        ++handedOver;
        stopped = !sink(std::move(current.page));
    };
    const auto print = [&](const ReportBand& band) {
        // With bottom at 269.4, a 20 mm header below a 10 mm margin and 10 mm details, the 24th
        // detail would run from 260 to 270, so it opens the next page.
        if (startsNewPage(current.top, band.height, bottom, current.hasBody)) {
            const int next = current.page.number + 1;
            finishPage();
            if (stopped)
                return;
            startPage(next);
        }
        placeBand(band, current.top, cursor, current.page);
        current.top += band.height;
        current.hasBody = true;
    };

    // The cursor must be on its first record before startPage, since the page header may read
    // fields.
    cursor.first();
    const bool empty = cursor.eof();
    if (empty && !m_definition.printIfEmpty)
        return 0;
    startPage(1);
    if (detail) {
        // The cursor is at eof here, so the loop below is skipped and this one detail prints
        // absent values.
        if (empty)
            print(*detail);
        while (!stopped && !cursor.eof()) {
            print(*detail);
            // Advance only after the record is printed: a page break inside print still needs it
            // for the new header and the detail itself.
            if (!stopped)
                cursor.next();
        }
    }
    if (stopped)
        return handedOver;
    // The summary follows the last detail line, whole: on a new page when it does not fit.
    if (summary)
        print(*summary);
    // The last page is still open at this point. When the summary's page break was refused,
    // current has already been moved out and must not be delivered twice.
    if (!stopped)
        finishPage();
    return handedOver;
}

PreparedReport ReportEngine::buildReport(ReportCursor& cursor) const
{
    PreparedReport report;
    report.title = m_definition.page.title;
    report.page = m_definition.page;
    // This sink accepts every page, so the build runs to its end.
    build(cursor, [&](PreparedPage page) {
        report.pages.push_back(std::move(page));
        return true;
    });
    return report;
}

void ReportEngine::placeBand(const ReportBand& band, double top, const ReportCursor& record,
                             PreparedPage& page) const
{
    const double left = m_definition.page.leftMargin;
    const double width = m_definition.page.printableWidth();
    // The band is recorded even when it yields no items. Its background is added before its
    // components so that they paint over it.
    page.bands.push_back(PlacedBand{band.name, band.kind, top, band.height});
    // A white band on white paper leaves no mark, so it costs no primitive.
    if (!band.transparent && band.color != kReportWhite) {
        PreparedItem background;
        background.kind = PreparedItem::Kind::Rectangle;
        background.x = left;
        background.y = top;
        background.width = width;
        background.height = band.height;
        background.filled = true;
        background.brushColor = band.color;
        page.items.push_back(std::move(background));
    }
    for (const ReportComponent& component : band.components) {
        if (component.kind == ReportComponent::Kind::Shape) {
            PreparedItem shape;
            shape.kind = PreparedItem::Kind::Rectangle;
            shape.name = component.name;
            shape.x = left + component.left;
            shape.y = top + component.top;
            shape.width = component.width;
            shape.height = component.height;
            shape.penColor = component.penColor;
            shape.penWidth = component.penWidth;
            shape.filled = true;
            shape.brushColor = component.brushColor;
            page.items.push_back(std::move(shape));
            continue;
        }
        page.items.push_back(placeText(component, componentText(component, record), top, width));
    }
}

PreparedItem ReportEngine::placeText(const ReportComponent& component, std::string text,
                                     double bandTop, double bandWidth) const
{
    PreparedItem item;
    item.kind = PreparedItem::Kind::Text;
    item.name = component.name;
    item.font = component.font ? *component.font : m_definition.page.font;
    // The width must be taken before text is moved into the item; an empty text skips the
    // measurer.
    item.width = text.empty() ? 0.0 : m_measurer.textWidth(text, item.font);
    item.text = std::move(text);
    item.height = component.height;
    item.alignment = component.alignment;
    item.anchor = anchorOf(component, m_definition.page.leftMargin, bandWidth);
    item.x = leftEdgeOf(item.alignment, item.anchor, item.width);
    item.y = bandTop + component.top;
    item.opaque = !component.transparent;
    item.backgroundColor = component.backgroundColor;
    return item;
}

std::string ReportEngine::componentText(const ReportComponent& component,
                                        const ReportCursor& record) const
{
    switch (component.kind) {
    case ReportComponent::Kind::Label:
        return component.caption;
    case ReportComponent::Kind::DBText:
        return reportFieldText(record.field(component.fieldName), component.mask, m_settings);
    // Flooring drops the time of day: 45000.75 becomes 45000.
    case ReportComponent::Kind::SysData:
        // The date alone: "c" then gives the short date without a time.
        return component.caption +
               formatDateTime("c", std::floor(m_issueDate), m_settings);
    case ReportComponent::Kind::Shape:
        break;
    }
    return {};
}

} // namespace vek
