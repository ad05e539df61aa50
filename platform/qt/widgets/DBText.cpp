/*
 * Keeps a label's text equal to one field of the data source's current record. Setters and source
 * signals all end in refresh, which finds the field again by name, so no field pointer outlives a
 * change of the field list. The source is held weakly, and a missing source, data set or field
 * gives an empty text.
 */
#include "platform/qt/widgets/DBText.h"

#include "platform/core/dataset/ClientDataSet.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/widgets/DataSource.h"

namespace vek {

TDBText::TDBText(QWidget* parent) : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TDBText::setDataSource(TDataSource* source)
{
    if (m_dataSource == source)
        return;
    // Also drops the lambda below, as this label is its context; otherwise the old source would go
    // on triggering refreshes.
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (m_dataSource) {
        connect(m_dataSource, &TDataSource::dataChanged, this, &TDBText::refresh);
        connect(m_dataSource, &TDataSource::layoutChanged, this, &TDBText::refresh);
        connect(m_dataSource, &TDataSource::fieldChanged, this, [this](const TField* changed) {
            if (changed == field())
                refresh();
        });
    }
    refresh();
}

void TDBText::setDataField(const QString& fieldName)
{
    m_dataField = fieldName;
    refresh();
}

void TDBText::setAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    refresh();
}

TField* TDBText::field() const
{
    if (!m_dataSource || !m_dataSource->dataSet() || m_dataField.isEmpty())
        return nullptr;
    return m_dataSource->dataSet()->findField(qt::toCp1252(m_dataField));
}

void TDBText::refresh()
{
    QString text;
    if (const TField* bound = field()) {
        try {
            text = qt::fromCp1252(bound->displayText());
        } catch (const std::exception&) {
            // A value the field cannot show stays blank rather than failing a repaint.
            text.clear();
        }
    }
    setText(text);
    // Only the width follows the text. An empty text skips this, so the label keeps its last width
    // instead of shrinking to 0.
    if (m_autoSize && !text.isEmpty())
        resize(fontMetrics().horizontalAdvance(text), height());
}

} // namespace vek
