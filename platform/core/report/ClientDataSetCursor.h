#pragma once

#include "platform/core/report/ReportCursor.h"
#include "platform/core/report/ReportDataLink.h"

#include <string>
#include <vector>

namespace vek {

class TClientDataSet;

/// A report cursor over a copy of a client data set's records, so that a build may read it on
/// another thread while the data set itself is used by no one but its own thread. Field names
/// are matched case-insensitively, as the data set does.
class ClientDataSetCursor : public ReportCursor
{
public:
    /// Copies every record of dataSet (on its thread); the current record is kept and controls
    /// are disabled meanwhile. An inactive data set gives an empty cursor with its fields.
    explicit ClientDataSetCursor(TClientDataSet& dataSet);

    void first() override { m_index = 0; }
    void next() override;
    bool eof() const override { return m_index >= m_rows.size(); }
    /// Throws EDatabaseError "Field '<name>' not found" (after the data set's name).
    ReportValue field(const std::string& name) const override;

private:
    std::string m_dataSetName;
    std::vector<std::string> m_names;            ///< upper case
    std::vector<ReportValue::Kind> m_kinds;
    std::vector<std::vector<ReportValue>> m_rows;
    std::size_t m_index = 0;
};

/// Binds a report to dataSet: each build reads a fresh ClientDataSetCursor, and after a
/// complete build the data set moves to its last record, as a walk to its end leaves it.
/// dataSet must outlive the link.
ReportDataLink reportDataLinkOf(TClientDataSet& dataSet);

} // namespace vek
