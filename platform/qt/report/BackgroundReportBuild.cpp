/*
 * Runs the report engine on a worker thread and passes its pages to the user-interface thread. The
 * worker appends each page to m_pending under the mutex and signals; the receiver collects them
 * with takePages(). Cancelling sets an atomic flag that the worker reads after each page.
 */
#include "platform/qt/report/BackgroundReportBuild.h"

#include "platform/core/report/ReportCursor.h"
#include "platform/core/report/ReportEngine.h"
#include "platform/qt/text/QtTextMeasurer.h"

#include <QMetaObject>

namespace vek::qt {

BackgroundReportBuild::BackgroundReportBuild(ReportDefinition definition,
                                             RegionalSettings settings, TDateTime issueDate,
                                             std::unique_ptr<ReportCursor> cursor, QObject* parent)
    : QObject(parent),
      m_definition(std::move(definition)),
      m_settings(std::move(settings)),
      m_issueDate(issueDate),
      m_cursor(std::move(cursor))
{
}

BackgroundReportBuild::~BackgroundReportBuild()
{
    // Cancel comes first, or the join would last for the whole report. The join must happen before
    // the members the worker uses are destroyed.
    cancel();
    wait();
}

void BackgroundReportBuild::start()
{
    // The worker reads the page gate without a lock, so it must be set before this.
    m_worker = std::thread([this] { run(); });
}

void BackgroundReportBuild::wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

std::vector<PreparedPage> BackgroundReportBuild::takePages()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_pending, {});
}

void BackgroundReportBuild::run()
{
    // Signals are emitted from the worker; every receiver lives on the user-interface thread,
    // so they arrive there queued, in the order emitted.
    try {
        const QtTextMeasurer measurer;
        const ReportEngine engine(m_definition, measurer, m_settings, m_issueDate);
        engine.build(*m_cursor, [this](PreparedPage page) {
            const int number = page.number;
            {
                // Released before the signal and the gate, so a worker held at the gate does not
                // block takePages().
                const std::lock_guard lock(m_mutex);
                m_pending.push_back(std::move(page));
            }
            emit pagesReady();
            if (m_gate)
                m_gate(number);
            return !m_cancelled.load();
        });
        if (!m_cancelled)
            emit finished();
    } catch (...) {
        // Stored before the signal, so the receiver finds it; an exception leaving the thread
        // would end the process.
        m_failure = std::current_exception();
        emit failed();
    }
}

} // namespace vek::qt
