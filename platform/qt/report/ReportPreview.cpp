/*
 * Shows a report page by page in a maximised dialog that can zoom, search, print, save and load
 * while its pages are still being built. The tool bar actions call the public methods, and page
 * changes go through showPage, which keeps m_current within range, hands the page to the view and
 * sets its zoom. m_report, m_current and m_found must agree: m_found holds a page number and an
 * item index into m_report, so replacing the report clears it before a page is shown. Dialogs come
 * from the dialog seam, and printing is left to a handler that the owner installs.
 */
#include "platform/qt/report/ReportPreview.h"

#include "platform/core/base/ExceptionHook.h"
#include "platform/core/report/PreparedReportFile.h"
#include "platform/qt/report/ReportOutput.h"
#include "platform/qt/report/ReportPageView.h"
#include "platform/qt/text/QtText.h"

#include <algorithm>

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizePolicy>
#include <QToolBar>
#include <QVBoxLayout>

namespace vek::qt {
namespace {

// Pixels taken off both the width and the height of the viewport before a page is fitted: 32, so a
// viewport 1000 pixels wide leaves 968 for the page.
constexpr int kViewBorder = 16 + 2 * 8;
// The zoom range, as parts of the actual size.
constexpr double kMinimumZoom = 0.1;
constexpr double kMaximumZoom = 4;

// The tool bars of the preview side by side, each in one piece, starting a new row where the
// next no longer fits: on a narrow screen (1024 x 768) or with a large font every button stays
// in sight, none behind a bar's overflow button.
class ToolRows : public QWidget
{
public:
    // The vertical policy is Fixed because place() sets the height itself from the rows it needs;
    // the layout must not stretch or squeeze it.
    explicit ToolRows(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("toolRows"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Bars stand in the order they are added. The new bar gets its position only when place() next
    // runs, on a resize or a layout request.
    QToolBar* addBar()
    {
        auto* bar = new QToolBar(this);
        m_bars.append(bar);
        return bar;
    }

    // Asks for the width of all bars in one row and the height of the tallest. The real height
    // comes from place(), once the width is known.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QToolBar* bar : m_bars) {
            width += bar->sizeHint().width();
            height = std::max(height, bar->sizeHint().height());
        }
        return {width, height};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    bool event(QEvent* event) override
    {
        // A bar's hint changes with its font and style: place the bars again.
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

private:
    // Places the bars in rows within the width and takes the rows' height. The last bar of a
    // row takes what is left of it, so that the bars' background runs to the edge.
    void place()
    {
        int y = 0;
        for (int first = 0; first < m_bars.size();) {
            // The first bar of a row is taken whatever its width, so each round moves on by at
            // least one bar, and a bar wider than the window gets a row to itself.
            int last = first;
            int used = m_bars[first]->sizeHint().width();
            while (last + 1 < m_bars.size() &&
                   used + m_bars[last + 1]->sizeHint().width() <= width())
                used += m_bars[++last]->sizeHint().width();
            int x = 0;
            int rowHeight = 0;
            for (int i = first; i <= last; ++i)
                rowHeight = std::max(rowHeight, m_bars[i]->sizeHint().height());
            for (int i = first; i <= last; ++i) {
                // With bars of 200, 300 and 250 in a width of 600, the first two share a row (500)
                // and the third would make 750, so it wraps. The second bar then takes 400, the
                // rest of its row, and the third takes 600.
                const int barWidth = i == last
                                         ? std::max(width() - x, m_bars[i]->sizeHint().width())
                                         : m_bars[i]->sizeHint().width();
                m_bars[i]->setGeometry(x, y, barWidth, rowHeight);
                x += barWidth;
            }
            y += rowHeight;
            first = last + 1;
        }
        // Setting the height causes another resize event, which calls place() again; the
        // comparison ends that loop once the height fits the rows.
        if (height() != y || minimumHeight() != y)
            setFixedHeight(y);
    }

    QList<QToolBar*> m_bars;
};

} // namespace

ReportPreview::ReportPreview(PreparedReport report, QWidget* parent)
    : QDialog(parent), m_report(std::move(report))
{
    setObjectName(QStringLiteral("reportPreview"));
    setWindowTitle(fromCp1252(m_report.title));
    // An ordinary window with the usual title-bar buttons, never kept on top.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Zoom, pages and search, output and close: three bars that wrap as a whole.
    auto* rows = new ToolRows(this);
    layout->addWidget(rows);
    QToolBar* bar = rows->addBar();
    addAction(bar, QStringLiteral("zoomFit"), QStringLiteral("P\u00E1gina inteira"),
              [this] { setZoomMode(ZoomMode::FitPage); });
    addAction(bar, QStringLiteral("zoomPageWidth"), QStringLiteral("Largura da p\u00E1gina"),
              [this] { setZoomMode(ZoomMode::PageWidth); });
    addAction(bar, QStringLiteral("zoom100"), QStringLiteral("100 %"),
              [this] { setZoomMode(ZoomMode::Actual); });
    bar = rows->addBar();
    addAction(bar, QStringLiteral("firstPage"), QStringLiteral("Primeira"),
              [this] { firstPage(); });
    addAction(bar, QStringLiteral("priorPage"), QStringLiteral("Anterior"),
              [this] { priorPage(); });
    addAction(bar, QStringLiteral("nextPage"), QStringLiteral("Pr\u00F3xima"),
              [this] { nextPage(); });
    addAction(bar, QStringLiteral("lastPage"), QStringLiteral("\u00DAltima"),
              [this] { lastPage(); });
    addAction(bar, QStringLiteral("goToPage"), QStringLiteral("Ir para..."),
              [this] { goToPage(); });
    // The slot is empty because the panel follows the checked state, through the toggled
    // connection below.
    QAction* search = addAction(bar, QStringLiteral("search"), QStringLiteral("Procurar"), [] {});
    search->setCheckable(true);
    bar = rows->addBar();
    addAction(bar, QStringLiteral("printerSetup"), QStringLiteral("Configurar impressora..."),
              [this] { printerSetup(); });
    addAction(bar, QStringLiteral("print"), QStringLiteral("Imprimir"), [this] { print(); });
    addAction(bar, QStringLiteral("save"), QStringLiteral("Salvar..."), [this] { save(); });
    addAction(bar, QStringLiteral("load"), QStringLiteral("Abrir..."), [this] { load(); });
    bar->addSeparator();
    addAction(bar, QStringLiteral("close"), QStringLiteral("Fechar"), [this] { reject(); });
    // From the keyboard: Ctrl+P prints, Ctrl+S saves, Esc closes (the dialog's own key).
    action(QStringLiteral("print"))->setShortcut(QKeySequence::Print);
    action(QStringLiteral("save"))->setShortcut(QKeySequence::Save);

    m_searchPanel = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(m_searchPanel);
    m_searchText = new QLineEdit(m_searchPanel);
    m_searchText->setObjectName(QStringLiteral("searchText"));
    auto* findButton = new QPushButton(QStringLiteral("Localizar"), m_searchPanel);
    findButton->setObjectName(QStringLiteral("findNext"));
    // Enter in the search text already searches through returnPressed. As an auto-default button
    // of the dialog this one would be clicked by the same key, and the second search would skip a
    // hit.
    findButton->setAutoDefault(false);
    // A search that finds nothing says so here, beside the text, until the text changes.
    m_searchStatus = new QLabel(m_searchPanel);
    m_searchStatus->setObjectName(QStringLiteral("searchStatus"));
    searchLayout->addWidget(new QLabel(QStringLiteral("Texto:"), m_searchPanel));
    searchLayout->addWidget(m_searchText);
    searchLayout->addWidget(findButton);
    searchLayout->addWidget(m_searchStatus);
    layout->addWidget(m_searchPanel);
    m_searchPanel->setVisible(false);
    // What is typed at once after Procurar goes into the search text.
    connect(search, &QAction::toggled, this, [this](bool shown) {
        m_searchPanel->setVisible(shown);
        if (shown) {
            m_searchText->selectAll();
            m_searchText->setFocus(Qt::OtherFocusReason);
        }
    });
    const auto find = [this] {
        guarded(
            [&] {
                const QString text = m_searchText->text();
                const bool found = findNext(text);
                m_searchStatus->setText(found || text.isEmpty()
                                            ? QString()
                                            : QStringLiteral("Texto n\u00E3o encontrado."));
            },
            "Preview");
    };
    connect(findButton, &QPushButton::clicked, this, find);
    connect(m_searchText, &QLineEdit::returnPressed, this, find);
    connect(m_searchText, &QLineEdit::textEdited, m_searchStatus, &QLabel::clear);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new ReportPageView(m_scroll);
    m_scroll->setWidget(m_view);
    // The stretch of 1 gives the pages all the height that the tool bars, search panel and status
    // line leave over.
    layout->addWidget(m_scroll, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("pageStatus"));
    layout->addWidget(m_status);

    if (!m_report.pages.empty())
        showPage(1);
    // Needed when the report is still empty, as showPage was not called then: the status reads
    // page 0 of 0, with a plus sign.
    refresh();
}

ReportPreview::~ReportPreview() = default;

QAction* ReportPreview::addAction(QToolBar* bar, const QString& name, const QString& text,
                                  std::function<void()> slot)
{
    // The bar owns the action, which makes it a descendant of the dialog that action() can find by
    // its object name. Names must therefore be unique within the window.
    auto* created = bar->addAction(text);
    created->setObjectName(name);
    connect(created, &QAction::triggered, this,
            [slot = std::move(slot)] { guarded(slot, "Preview"); });
    return created;
}

QAction* ReportPreview::action(const QString& name) const
{
    // Searches all descendants, and returns nullptr for an unknown name.
    return findChild<QAction*>(name);
}

void ReportPreview::appendPage(PreparedPage page)
{
    // Pages already queued by a running build can still arrive after another report was loaded;
    // they must not be mixed into it.
    if (!m_acceptsPages)
        return;
    m_report.pages.push_back(std::move(page));
    // Only the first page is shown on arrival. Later ones just raise the page count, so the reader
    // keeps the current page.
    if (m_current == 0)
        showPage(1);
    refresh();
}

void ReportPreview::setBuildFinished(bool finished)
{
    m_buildFinished = finished;
    refresh();
}

double ReportPreview::zoom() const
{
    // At 96 dots per inch the actual size is about 3.78 pixels per millimetre, which puts the
    // limits below at about 0.38 and 15.1.
    const double actual = logicalDpiX() / 25.4;
    if (m_report.pages.empty() || m_zoomMode == ZoomMode::Actual)
        return actual;
    // While no page is current, the first one gives the measures; without the lower bound, 0 - 1
    // would become a huge index.
    const PreparedPage& page = m_report.pages[static_cast<std::size_t>(std::max(0, m_current - 1))];
    const QSize area = m_scroll->viewport()->size();
    // A page 210 mm wide in a viewport of 1000 pixels gets 968 / 210, about 4.6 pixels per
    // millimetre. The minimum of 1 keeps the zoom positive when the viewport is smaller than the
    // border.
    const double byWidth = std::max(1, area.width() - kViewBorder) / page.width;
    double fitted = byWidth;
    if (m_zoomMode == ZoomMode::FitPage) {
        const double byHeight = std::max(1, area.height() - kViewBorder) / page.height;
        fitted = std::min(byWidth, byHeight);
    }
    // The page is rendered whole at this zoom: a narrow or tiny page fitted to the window
    // must not become an image of any size.
    return std::clamp(fitted, actual * kMinimumZoom, actual * kMaximumZoom);
}

void ReportPreview::showPage(int number)
{
    if (m_report.pages.empty())
        return;
    // Callers may pass numbers out of range: priorPage on page 1 asks for 0 and stays on 1. The
    // clamp needs at least one page, hence the check above.
    m_current = std::clamp(number, 1, pageCount());
    m_view->setPage(&m_report.pages[static_cast<std::size_t>(m_current - 1)]);
    m_view->setZoom(zoom());
    // The found place stays recorded while other pages are shown, so returning to its page marks
    // it again.
    if (m_found && m_found->first == m_current) {
        const PreparedItem& item = m_report.pages[static_cast<std::size_t>(m_current - 1)]
                                       .items[static_cast<std::size_t>(m_found->second)];
        m_view->setMark(QRectF(item.x, item.y, item.width, item.height));
    }
    refresh();
}

void ReportPreview::setZoomMode(ZoomMode mode)
{
    m_zoomMode = mode;
    m_view->setZoom(zoom());
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The fitted zooms depend on the viewport size. The view does not exist yet if a resize comes
    // early in construction.
    if (m_view)
        m_view->setZoom(zoom());
}

bool ReportPreview::findNext(const QString& text)
{
    if (text.isEmpty() || m_report.pages.empty())
        return false;
    const int pages = pageCount();
    // Start after the last find on its page, else at the top of the current page.
    int startPage = m_found ? m_found->first : std::max(1, m_current);
    int startItem = m_found ? m_found->second + 1 : 0;
    // Runs one step more than there are pages, so the start page is visited twice. With 3 pages
    // and the last find at item 4 of page 2, it searches page 2 from item 5, then pages 3 and 1,
    // then page 2 from its top, where a sole hit is found again.
    for (int step = 0; step <= pages; ++step) {
        const int number = (startPage - 1 + step) % pages + 1;
        const std::vector<PreparedItem>& items =
            m_report.pages[static_cast<std::size_t>(number - 1)].items;
        for (std::size_t i = step == 0 ? static_cast<std::size_t>(startItem) : 0; i < items.size();
             ++i) {
            // Items are matched one by one: text that runs across two items is not found, and
            // several hits within one item count as one.
            if (items[i].kind == PreparedItem::Kind::Text &&
                fromCp1252(items[i].text).contains(text, Qt::CaseInsensitive)) {
                // Must be set before showPage, which reads it to place the mark.
                m_found = std::make_pair(number, static_cast<int>(i));
                showPage(number);
                return true;
            }
        }
    }
    // After a miss the next search starts at the top of the current page.
    m_found.reset();
    m_view->setMark(std::nullopt);
    return false;
}

void ReportPreview::goToPage()
{
    if (const std::optional<int> page = dialogSeam().goToPage(this, m_current, pageCount()))
        showPage(*page);
}

void ReportPreview::printerSetup()
{
    // The dialog works on a copy, so cancelling leaves the stored choice as it was.
    PrinterChoice choice = m_printerChoice;
    if (dialogSeam().printerSetup(this, choice, pageCount()))
        m_printerChoice = choice;
}

void ReportPreview::print()
{
    if (m_printHandler)
        m_printHandler();
}

void ReportPreview::save()
{
    const std::optional<SaveTarget> target = dialogSeam().saveReport(this, windowTitle());
    if (!target)
        return;
    if (target->format == SavedReportFormat::Pdf)
        writePdf(m_report, target->fileName);
    else
        savePreparedReportFile(m_report, QFile::encodeName(target->fileName).toStdString());
}

void ReportPreview::load()
{
    // The file is loaded completely before setReport runs, so a load that throws leaves the shown
    // report in place.
    if (const std::optional<QString> fileName = dialogSeam().openReport(this))
        setReport(loadPreparedReportFile(QFile::encodeName(*fileName).toStdString()));
}

void ReportPreview::setReport(PreparedReport report)
{
    m_acceptsPages = false;
    m_buildFinished = true;
    m_report = std::move(report);
    // The old find indexes the previous report's items; showPage below would use it on the new
    // pages, possibly past their end.
    m_found.reset();
    m_current = 0;
    if (!m_report.pages.empty())
        showPage(1);
    else
        m_view->setPage(nullptr);
    emit reportReplaced();
    refresh();
}

void ReportPreview::refresh()
{
    // Reads like "Página 3 de 12+" while pages may still arrive; the plus sign goes when the build
    // has finished.
    m_status->setText(QStringLiteral("P\u00E1gina %1 de %2%3")
                          .arg(m_current)
                          .arg(pageCount())
                          .arg(m_buildFinished ? QString() : QStringLiteral("+")));
}

} // namespace vek::qt
