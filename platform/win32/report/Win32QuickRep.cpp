/*
 * Builds a report's pages from a cursor, shows them in a modal preview while a worker thread is
 * still building, and prints by building again. The worker puts finished pages into a locked queue
 * and posts a message to the preview's window; the handler on the user-interface thread empties
 * the queue into the preview. A failure is kept, closes the preview and is thrown again after the
 * modal loop. The worker refers to locals of RunModalPreview, so it is joined before they go.
 */
#include "platform/win32/report/Win32QuickRep.h"

#include "platform/core/base/Exception.h"
#include "platform/core/report/ReportCursor.h"
#include "platform/core/report/ReportEngine.h"
#include "platform/core/text/SystemClock.h"
#include "platform/core/text/UserRegionalSettings.h"
#include "platform/win32/report/GdiTextMeasurer.h"
#include "platform/win32/report/Win32ReportPreview.h"
#include "platform/win32/report/Win32ReportPrint.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vek::win32 {
namespace {

// Posted by the worker to the preview's window.
constexpr UINT kPagesReady = WM_APP + 41;
constexpr UINT kBuildEnded = WM_APP + 42;

// The worker's side: pages waiting for the user-interface thread, the end and its failure.
struct BuildState
{
    // Guards pending and failure while the worker runs; cancelled is atomic and needs no lock.
    std::mutex mutex;
    std::vector<PreparedPage> pending;
    std::exception_ptr failure;
    std::atomic<bool> cancelled{false};
};

Win32QuickRep::PreviewHook& previewBuiltHook()
{
    static Win32QuickRep::PreviewHook hook;
    return hook;
}

} // namespace

void Win32QuickRep::setPreviewBuiltHook(PreviewHook hook)
{
    previewBuiltHook() = std::move(hook);
}

Win32QuickRep::Win32QuickRep() : m_settings(userRegionalSettings()), m_printerDialog(&choosePrinter)
{}

TDateTime Win32QuickRep::issueDate() const
{
    const TDateTime when = m_clock ? m_clock() : now();
    // Drops the time of day: 45000.75 becomes 45000.
    return std::floor(when);
}

PreparedReport Win32QuickRep::prepare(const ReportDefinition& definition) const
{
    if (!m_link.openCursor)
        throw Exception("The report has no data set");
    const std::unique_ptr<ReportCursor> cursor = m_link.openCursor();
    const GdiTextMeasurer measurer;
    const ReportEngine engine(definition, measurer, m_settings, issueDate());
    PreparedReport report = engine.buildReport(*cursor);
    // Reached when the build did not throw, so a failed build leaves afterBuild uncalled.
    if (m_link.afterBuild)
        m_link.afterBuild();
    return report;
}

void Win32QuickRep::RunModalPreview(HWND owner)
{
    if (!m_link.openCursor)
        throw Exception("The report has no data set");
    // The preview opens with the title and page settings alone; its pages come later through
    // appendPage.
    PreparedReport empty;
    empty.title = m_definition.page.title;
    empty.page = m_definition.page;
    ReportPreviewWindow preview(owner, std::move(empty));
    preview.setPrintHandler([this, &preview] { Print(preview.handle()); });

    BuildState state;
    std::exception_ptr failure;
    std::thread worker;
    // Runs on the user-interface thread for kBuildEnded. The join comes first, so the worker has
    // finished with failure before it is read here without the lock.
    const auto ended = [&] {
        if (worker.joinable())
            worker.join();
        preview.setBuildFinished(true);
        // A failure closes the preview: an unfinished report is not left on screen.
        if (state.failure) {
            failure = state.failure;
            preview.close();
            return;
        }
        // The build walked the list to its end; the list follows, on this thread.
        try {
            if (m_link.afterBuild)
                m_link.afterBuild();
        } catch (...) {
            failure = std::current_exception();
            preview.close();
            return;
        }
        if (previewBuiltHook())
            previewBuiltHook()(preview);
    };

    preview.setAppMessageHandler([&](UINT message) {
        if (message != kPagesReady && message != kBuildEnded)
            return;
        // The queue is swapped out under the lock and appended after it, so the worker does not
        // wait while the preview draws. One message may bring several pages, and the next may then
        // find none.
        std::vector<PreparedPage> pages;
        {
            const std::lock_guard lock(state.mutex);
            pages.swap(state.pending);
        }
        for (PreparedPage& page : pages)
            preview.appendPage(std::move(page));
        // The worker posts this message after its last page, so the swap above has already taken
        // the remaining pages.
        if (message == kBuildEnded)
            ended();
    });

    // Opened on this thread before the worker exists: if it throws, there is no thread to join.
    std::unique_ptr<ReportCursor> cursor = m_link.openCursor();
    const HWND target = preview.handle();
    // The definition, settings and date are copies, so changes made to this object while the
    // preview is up do not reach the running build.
    worker = std::thread([this, &state, target, cursor = std::move(cursor),
                          definition = m_definition, settings = m_settings,
                          date = issueDate()]() mutable {
        try {
            const GdiTextMeasurer measurer;
            const ReportEngine engine(std::move(definition), measurer, std::move(settings), date);
            engine.build(*cursor, [&](PreparedPage page) {
                // Read now, because the page is moved away below.
                const int number = page.number;
                {
                    const std::lock_guard lock(state.mutex);
                    state.pending.push_back(std::move(page));
                }
                ::PostMessageW(target, kPagesReady, 0, 0);
                if (m_gate)
                    m_gate(number);
                // Turns false once the preview has closed.
                return !state.cancelled.load();
            });
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is stored for
            // the user-interface thread.
            const std::lock_guard lock(state.mutex);
            state.failure = std::current_exception();
        }
        ::PostMessageW(target, kBuildEnded, 0, 0);
    });

    // Set for the time of the modal loop, so that Print can tell the dialog how many pages there
    // are.
    m_preview = &preview;
    if (m_previewHook)
        m_previewHook(preview);
    preview.runModal();
    m_preview = nullptr;
    // The user may close the preview in the middle of a build. The flag is seen after the next
    // page, and the join waits for the worker to let go of state and this object.
    state.cancelled = true;
    if (worker.joinable())
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

bool Win32QuickRep::Print(HWND owner)
{
    const int pages = m_preview ? m_preview->pageCount() : 0;
    std::optional<PrinterTarget> target = m_printerDialog(owner, m_definition.page, pages);
    if (!target)
        return false;
    // Deletes the printer's device context on the way out, also when building or printing throws.
    struct DcRelease
    {
        HDC dc;
        ~DcRelease() { ::DeleteDC(dc); }
    } release{target->dc};
    // The pages are laid out again for the orientation of this print: pages built for another
    // shape would be cut off at the paper's edge.
    ReportDefinition definition = m_definition;
    definition.page.orientation = target->orientation;
    const PreparedReport report = prepare(definition);
    printReport(report, target->dc, target->firstPage, target->lastPage, target->output);
    return true;
}

} // namespace vek::win32
