/*
 * Copies a client data set into rows of report values and serves a report build from that copy.
 * The constructor does all the reading from the data set; moving through the rows and looking up
 * fields touch only the copy. Names, kinds and the cells of a row share one index, the field's
 * position in the data set, so the three must be filled in the same order.
 */
#include "platform/core/report/ClientDataSetCursor.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/text/AsciiCase.h"

#include <cctype>

namespace vek {
namespace {

using Kind = ReportValue::Kind;

Kind kindOf(TFieldType type)
{
    switch (valueKindOf(type)) {
    case ValueKind::Whole:
        return Kind::Integer;
    case ValueKind::Real:
    case ValueKind::Decimal:
        return Kind::Float;
    case ValueKind::Date:
        return Kind::Date;
    case ValueKind::Time:
        return Kind::Time;
    case ValueKind::DateTime:
        return Kind::DateTime;
    default:
        return Kind::String;
    }
}

ReportValue valueOf(const TField& field, Kind kind)
{
    // A null keeps the kind of its column, so a reader can still tell a missing number from a
    // missing text.
    if (field.isNull())
        return ReportValue::nullOf(kind);
    switch (kind) {
    case Kind::Integer:
        return ReportValue::ofInteger(field.asLargeInt());
    case Kind::Float:
        return ReportValue::ofFloat(field.asFloat());
    case Kind::Date:
        return ReportValue::ofDate(field.asDateTime());
    case Kind::Time:
        return ReportValue::ofTime(field.asDateTime());
    case Kind::DateTime:
        return ReportValue::ofDateTime(field.asDateTime());
    case Kind::String:
    case Kind::Unknown:
        break;
    }
    // Other types print as the data set shows them.
    return ReportValue::ofString(field.dataType() == ftString || field.dataType() == ftFixedChar
                                     ? field.asString()
                                     : field.displayText());
}

} // namespace

ClientDataSetCursor::ClientDataSetCursor(TClientDataSet& dataSet) : m_dataSetName(dataSet.name())
{
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const TField& field = dataSet.field(i);
        m_names.push_back(asciiUpper(field.fieldName()));
        m_kinds.push_back(kindOf(field.dataType()));
    }
    // Names and kinds are already gathered here, so a cursor without rows still knows its fields:
    // field() answers a known name with a typed null and throws only for an unknown one.
    if (!dataSet.active() || dataSet.isEmpty())
        return;
    // The copying loop moves the data set's own current record, so its number is kept here and set
    // again after the loop.
    const int current = dataSet.recNo();
    dataSet.disableControls();
    try {
        m_rows.reserve(static_cast<std::size_t>(dataSet.recordCount()));
        for (int number = 1; number <= dataSet.recordCount(); ++number) {
            dataSet.setRecNo(number);
            std::vector<ReportValue> row;
            row.reserve(m_kinds.size());
            for (int i = 0; i < dataSet.fieldCount(); ++i)
                row.push_back(valueOf(dataSet.field(i), m_kinds[static_cast<std::size_t>(i)]));
            m_rows.push_back(std::move(row));
        }
        if (current > 0)
            dataSet.setRecNo(current);
    } catch (...) {
        // Controls are enabled again on the failing path too, which keeps the call paired with
        // disableControls.
        dataSet.enableControls();
        throw;
    }
    dataSet.enableControls();
}

void ClientDataSetCursor::next()
{
    // The index stops at the row count, so further calls at the end change nothing.
    if (m_index < m_rows.size())
        ++m_index;
}

ReportValue ClientDataSetCursor::field(const std::string& name) const
{
    // The stored names are upper case, so the wanted one is converted likewise. With duplicate
    // names the first field wins, and past the last row the answer is a null of the field's kind.
    const std::string wanted = asciiUpper(name);
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == wanted)
            return eof() ? ReportValue::nullOf(m_kinds[i]) : m_rows[m_index][i];
    }
    const std::string message = formatMessage("Field '%s' not found", {name});
    throw EDatabaseError(m_dataSetName.empty() ? message : m_dataSetName + ": " + message);
}

ReportDataLink reportDataLinkOf(TClientDataSet& dataSet)
{
    return ReportDataLink{[&dataSet] { return std::make_unique<ClientDataSetCursor>(dataSet); },
                          [&dataSet] {
                              if (dataSet.active())
                                  dataSet.last();
                          }};
}

} // namespace vek
