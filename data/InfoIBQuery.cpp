#include "data/InfoIBQuery.h"

namespace vek {

TInfoIBQuery::TInfoIBQuery(std::string name) : TClientDataSet(std::move(name)) {}

std::string TInfoIBQuery::sqlText() const
{
    std::string text;
    for (std::size_t i = 0; i < m_sql.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += m_sql[i];
    }
    return text;
}

} // namespace vek
