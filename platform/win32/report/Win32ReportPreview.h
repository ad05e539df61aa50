#pragma once

#include "platform/core/report/PreparedReport.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <windows.h>

namespace vek::win32 {

/// The preview window of a built report, modal over its owner: maximised, titled with the
/// report title, an ordinary window. A row of buttons offers zoom to the whole page, to the page
/// width and 100 %, first, previous, next and last page, search, print, save (the engine's own
/// file) and close; a search panel (hidden at first) finds a text, and says "Texto não
/// encontrado." beside it when it is nowhere; a status line reads "Página n de m", with a "+"
/// while pages are still being built. Pages may keep arriving while it is open.
///
/// Keys: Esc closes, Ctrl+P prints, Ctrl+S saves, Enter in the search text finds the next
/// place (as the Linux preview has them); Ctrl+F opens the search, Ctrl+Page Down and
/// Ctrl+Page Up go to the next and previous page, Ctrl+Home and Ctrl+End to the first and last,
/// the arrows and Page Up/Down scroll the page, and Alt with a button's underlined letter
/// presses it.
class ReportPreviewWindow
{
public:
    enum class ZoomMode { FitPage, PageWidth, Actual };
    /// The file the user chose to save in (nothing: cancelled); the default asks
    /// GetSaveFileNameW.
    using SaveDialog = std::function<std::optional<std::wstring>(HWND owner)>;

    /// report may hold no pages yet. owner is disabled while the preview runs.
    ReportPreviewWindow(HWND owner, PreparedReport report);
    ~ReportPreviewWindow();
    ReportPreviewWindow(const ReportPreviewWindow&) = delete;
    ReportPreviewWindow& operator=(const ReportPreviewWindow&) = delete;

    HWND handle() const { return m_window; }
    /// Shows the window maximised and runs its messages until it is closed.
    void runModal();
    /// Closes the window (runModal returns).
    void close();

    /// Adds a page; the first one is shown at once.
    void appendPage(PreparedPage page);
    void setBuildFinished(bool finished);
    bool buildFinished() const { return m_buildFinished; }
    void setPrintHandler(std::function<void()> handler) { m_printHandler = std::move(handler); }
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }
    /// Receives the messages from WM_APP on that reach the window (a worker's posts).
    void setAppMessageHandler(std::function<void(UINT message)> handler)
    {
        m_appMessages = std::move(handler);
    }

    const PreparedReport& report() const { return m_report; }
    int pageCount() const { return static_cast<int>(m_report.pages.size()); }
    int currentPage() const { return m_current; }
    ZoomMode zoomMode() const { return m_zoomMode; }
    /// Screen pixels per millimetre of the shown page, within 10 % to 400 % of the actual size.
    double zoom() const;

    void showPage(int number);
    void setZoomMode(ZoomMode mode);
    /// Finds text (case-insensitive) after the last found place, wrapping to the first page;
    /// shows and marks it. Returns false, and removes the mark, when it is nowhere.
    bool findNext(const std::wstring& text);
    void showSearch(bool shown);
    void print();
    void save();

    /// The windows a person sees: "status" (the page line), "searchText", "searchStatus",
    /// "page" (the page view) and the buttons by their names ("zoomFit", "zoomPageWidth",
    /// "zoom100", "firstPage", "priorPage", "nextPage", "lastPage", "search", "print", "save",
    /// "close", "findNext").
    HWND control(const std::string& name) const;

    /// The class name of the preview's window.
    static const wchar_t* const kClassName;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT viewMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool preTranslate(const MSG& message);
    void command(int id);
    void layout();
    void refresh();
    void updateView();
    void scrollView(int bar, int position);
    void paintView(HDC dc);
    void find();

    HWND m_owner = nullptr;
    HWND m_window = nullptr;
    HWND m_view = nullptr;
    HWND m_status = nullptr;
    HWND m_searchLabel = nullptr;
    HWND m_searchText = nullptr;
    HWND m_findButton = nullptr;
    HWND m_searchStatus = nullptr;
    HFONT m_font = nullptr;
    PreparedReport m_report;
    int m_current = 0;
    ZoomMode m_zoomMode = ZoomMode::PageWidth;
    bool m_buildFinished = false;
    bool m_closed = false;
    bool m_searchShown = false;
    std::function<void()> m_printHandler;
    SaveDialog m_saveDialog;
    std::function<void(UINT)> m_appMessages;
    std::optional<std::pair<int, int>> m_found;
    // The shown page's picture at the current zoom, made when first painted.
    HBITMAP m_picture = nullptr;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    int m_scrollX = 0;
    int m_scrollY = 0;
};

} // namespace vek::win32
