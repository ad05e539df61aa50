#include "data/InfoIBQuery.h"

#include "platform/core/dataset/SqlPlaceholders.h"

namespace vek {

TInfoIBQuery::TInfoIBQuery(std::string name) : TClientDataSet(std::move(name))
{
    m_sql.onChange = [this] { sqlChanged(); };
    setReadOnly(true);
}

TInfoIBQuery::~TInfoIBQuery() = default;

void TInfoIBQuery::setSQL(const TStringList& lines)
{
    if (lines.text() == m_sql.text())
        return;
    m_sql.beginUpdate();
    m_sql.assign(lines.lines());
    m_sql.endUpdate();
}

void TInfoIBQuery::setSQL(std::vector<std::string> lines)
{
    setSQL(TStringList(std::move(lines)));
}

void TInfoIBQuery::sqlChanged()
{
    m_params.clear();
    for (const SqlPlaceholder& placeholder : findSqlPlaceholders(m_sql.text()))
        m_params.createParam(ftUnknown, placeholder.name, ptUnknown);
}

} // namespace vek
