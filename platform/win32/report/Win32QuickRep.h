#pragma once

#include "platform/core/report/PreparedReport.h"
#include "platform/core/report/ReportDataLink.h"
#include "platform/core/report/ReportDefinition.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"

#include <functional>
#include <optional>

#include <windows.h>

namespace vek::win32 {

class ReportPreviewWindow;
struct PrinterTarget;

/// The report object on Win32: a banded report definition bound to a data set, measured with
/// GDI's metrics, with its modal preview and printing. The preview's first build runs on a
/// worker thread while the preview is up, its pages posted to the preview's window as they are
/// done; printing builds again on the calling (user-interface) thread. After each complete build
/// the data link's afterBuild runs on the user-interface thread.
class Win32QuickRep
{
public:
    using Clock = std::function<TDateTime()>;
    /// Called on the worker after it has handed over each page (its number); tests hold it there.
    using PageGate = std::function<void(int pageNumber)>;
    /// The print dialog; the default is choosePrinter.
    using PrinterDialog = std::function<std::optional<PrinterTarget>(
        HWND owner, const ReportPageSettings& page, int pageCount)>;
    /// Called with each preview once its window exists, before it runs (tests drive it).
    using PreviewHook = std::function<void(ReportPreviewWindow& preview)>;

    Win32QuickRep();

    ReportDefinition& definition() { return m_definition; }
    const ReportDefinition& definition() const { return m_definition; }
    void setDataLink(ReportDataLink link) { m_link = std::move(link); }
    void setRegionalSettings(RegionalSettings settings) { m_settings = std::move(settings); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPageGate(PageGate gate) { m_gate = std::move(gate); }
    void setPrinterDialog(PrinterDialog dialog) { m_printerDialog = std::move(dialog); }
    void setPreviewHook(PreviewHook hook) { m_previewHook = std::move(hook); }

    /// Called on the user-interface thread with any report object's preview once all its pages
    /// are built, inside the preview's modal loop; one for the process, empty for none. The
    /// demo host writes the first page (writePagePng) and closes the preview from here.
    static void setPreviewBuiltHook(PreviewHook hook);

    /// Builds every page now, on the calling thread. Throws what the cursor throws.
    PreparedReport prepare() const { return prepare(m_definition); }

    /// Builds the pages on a worker and shows them in the modal preview owned by owner as they
    /// arrive; returns when the preview is closed. A build failure closes the preview and is
    /// thrown from here once it has closed.
    void RunModalPreview(HWND owner);
    /// Asks for a printer (owned by owner), builds again for the chosen orientation and prints
    /// the chosen pages. Returns false when the dialog was cancelled or no printer is set up;
    /// a failing printer throws.
    bool Print(HWND owner);

private:
    TDateTime issueDate() const;
    PreparedReport prepare(const ReportDefinition& definition) const;

    ReportDefinition m_definition;
    ReportDataLink m_link;
    RegionalSettings m_settings;
    Clock m_clock;
    PageGate m_gate;
    PrinterDialog m_printerDialog;
    PreviewHook m_previewHook;
    ReportPreviewWindow* m_preview = nullptr;
};

} // namespace vek::win32
