#pragma once

#include "platform/core/report/PreparedReport.h"
#include "platform/core/report/ReportDataLink.h"
#include "platform/core/report/ReportDefinition.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"

#include <QObject>

#include <functional>

namespace vek::qt {

class ReportPreview;

/// The report object: a banded report definition bound to a data set, with its modal preview
/// and printing. Building never touches a widget: the preview's first build runs on a worker
/// thread while the preview is up; printing builds again on the calling (user-interface)
/// thread. After each complete build the data link's afterBuild runs on the user-interface
/// thread.
class TQuickRep : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<TDateTime()>;
    /// Called on the worker after each page it hands over (its number); tests hold it there.
    using PageGate = std::function<void(int pageNumber)>;

    explicit TQuickRep(QObject* owner = nullptr);
    ~TQuickRep() override;

    /// The page settings and bands; components are changed in place before a build.
    ReportDefinition& definition() { return m_definition; }
    const ReportDefinition& definition() const { return m_definition; }

    void setDataLink(ReportDataLink link) { m_link = std::move(link); }
    /// The regional settings for masks and dates (default: the system's).
    void setRegionalSettings(RegionalSettings settings) { m_settings = std::move(settings); }
    /// The date printed by system data (default: today).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPageGate(PageGate gate) { m_gate = std::move(gate); }

    /// Builds every page now, on the calling thread. Throws what the cursor throws.
    PreparedReport prepare();

    /// Builds the pages on a worker and shows them in the modal preview (through the dialog
    /// seam) as they arrive; returns when the preview is closed. A build failure closes the
    /// preview and is thrown from here, on the user-interface thread, once it has closed.
    void RunModalPreview();
    /// Builds again on this thread and prints with the preview's printer choices (when a
    /// preview is open) or the report's printer settings, showing a progress window. The pages
    /// are laid out for the chosen paper and orientation. When that choice has no printer to
    /// print on (none set up, or the named one is gone) a box says so and the printer setup
    /// opens first; its choice is kept in the preview. Returns false when cancelled.
    bool Print();

    /// The preview while RunModalPreview runs, else nullptr.
    ReportPreview* preview() const { return m_preview; }

private:
    TDateTime issueDate() const;
    PreparedReport prepare(const ReportDefinition& definition);

    ReportDefinition m_definition;
    ReportDataLink m_link;
    RegionalSettings m_settings;
    Clock m_clock;
    PageGate m_gate;
    ReportPreview* m_preview = nullptr;
};

} // namespace vek::qt
