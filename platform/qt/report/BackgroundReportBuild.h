#pragma once

#include "platform/core/report/PreparedPage.h"
#include "platform/core/report/ReportDefinition.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vek {
class ReportCursor;
}

namespace vek::qt {

/// Builds a report's pages on a worker thread of its own. The worker reads only its cursor and
/// never touches a widget; pages, the end and a failure reach the object's (user-interface)
/// thread as queued signals, in that order.
class BackgroundReportBuild : public QObject
{
    Q_OBJECT

public:
    /// Called on the worker after it has handed over each page (its number); tests hold the
    /// worker there.
    using PageGate = std::function<void(int pageNumber)>;

    /// Takes the cursor; the definition and settings are copied for the worker.
    BackgroundReportBuild(ReportDefinition definition, RegionalSettings settings,
                          TDateTime issueDate, std::unique_ptr<ReportCursor> cursor,
                          QObject* parent = nullptr);
    /// Stops the worker at its next page and waits for it.
    ~BackgroundReportBuild() override;

    void setPageGate(PageGate gate) { m_gate = std::move(gate); }
    /// Starts the worker; call once.
    void start();
    /// Asks the worker to stop after the page it is building.
    void cancel() { m_cancelled = true; }
    /// Waits until the worker has ended.
    void wait();

    /// The pages handed over since the last call (user-interface thread).
    std::vector<PreparedPage> takePages();
    /// The failure that ended the build, if any.
    std::exception_ptr failure() const { return m_failure; }

signals:
    /// New pages are waiting in takePages().
    void pagesReady();
    /// The build walked the data set to its end; every page has been announced before.
    void finished();
    /// The build failed; failure() holds it.
    void failed();

private:
    void run();

    ReportDefinition m_definition;
    RegionalSettings m_settings;
    TDateTime m_issueDate;
    std::unique_ptr<ReportCursor> m_cursor;
    PageGate m_gate;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::vector<PreparedPage> m_pending;
    std::exception_ptr m_failure;
    std::thread m_worker;
};

} // namespace vek::qt
