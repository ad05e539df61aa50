#pragma once

#include "platform/core/report/PreparedReport.h"
#include "platform/qt/dialogs/DialogSeam.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolBar;

namespace vek::qt {

class ReportPageView;

/// The preview window of a built report: maximised, titled with the report title, an
/// ordinary window. It offers zoom to fit, to page width and 100 %, first, previous, next,
/// last and go to page, text search (hidden panel at start; the found text is marked, a miss
/// is said beside the text), printer setup, print, save (PDF or the engine's own file), load
/// and close, on tool bars that wrap to a further row rather than hide a button. Pages may keep
/// arriving while it is open. Its dialogs open through the dialog seam.
class ReportPreview : public QDialog
{
    Q_OBJECT

public:
    enum class ZoomMode { FitPage, PageWidth, Actual };

    /// report may hold no pages yet (see appendPage).
    explicit ReportPreview(PreparedReport report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    /// Adds a page built in the background; the first one is shown at once.
    void appendPage(PreparedPage page);
    /// The build has ended (the page count is final).
    void setBuildFinished(bool finished);
    bool buildFinished() const { return m_buildFinished; }
    /// What the print action runs (the report object builds again and prints).
    void setPrintHandler(std::function<void()> handler) { m_printHandler = std::move(handler); }
    /// The choices of the last printer setup, used by the next print.
    PrinterChoice& printerChoice() { return m_printerChoice; }

    const PreparedReport& report() const { return m_report; }
    int pageCount() const { return static_cast<int>(m_report.pages.size()); }
    /// From 1; 0 while no page has arrived.
    int currentPage() const { return m_current; }
    ZoomMode zoomMode() const { return m_zoomMode; }
    /// Screen pixels per millimetre of the shown page: what the zoom mode asks, within 10 % to
    /// 400 % of the actual size.
    double zoom() const;
    ReportPageView* pageView() const { return m_view; }

    void showPage(int number);
    void firstPage() { showPage(1); }
    void priorPage() { showPage(m_current - 1); }
    void nextPage() { showPage(m_current + 1); }
    void lastPage() { showPage(pageCount()); }
    void setZoomMode(ZoomMode mode);
    /// Finds text (case-insensitive) after the last found place, wrapping to the first page;
    /// shows and marks it. Returns false, and removes the mark, when it is nowhere.
    bool findNext(const QString& text);
    /// The found item: page number and index among that page's items.
    std::optional<std::pair<int, int>> found() const { return m_found; }

    void goToPage();
    void printerSetup();
    void print();
    void save();
    void load();
    /// Replaces the shown report by a loaded one; pages of a running build are then ignored.
    void setReport(PreparedReport report);

    /// The action of that object name ("zoomFit", "zoomPageWidth", "zoom100", "firstPage",
    /// "priorPage", "nextPage", "lastPage", "goToPage", "search", "printerSetup", "print",
    /// "save", "load", "close").
    QAction* action(const QString& name) const;
    QWidget* searchPanel() const { return m_searchPanel; }
    QLineEdit* searchText() const { return m_searchText; }
    /// Beside the search text: "Texto não encontrado." after a search that found nothing (the
    /// panel's Localizar or Enter), empty otherwise and again once the text is edited.
    QLabel* searchStatus() const { return m_searchStatus; }

signals:
    /// Another report was loaded: a running build is no longer wanted.
    void reportReplaced();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* addAction(QToolBar* bar, const QString& name, const QString& text,
                       std::function<void()> slot);
    void refresh();

    PreparedReport m_report;
    int m_current = 0;
    ZoomMode m_zoomMode = ZoomMode::PageWidth;
    bool m_buildFinished = false;
    bool m_acceptsPages = true;
    std::function<void()> m_printHandler;
    PrinterChoice m_printerChoice;
    std::optional<std::pair<int, int>> m_found;
    ReportPageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_searchPanel = nullptr;
    QLineEdit* m_searchText = nullptr;
    QLabel* m_searchStatus = nullptr;
};

} // namespace vek::qt
