/*
 * Listens to one data set at a time and passes its events on as signals. Disabling only mutes the
 * signals: the registration stays, so the end of the data set is still noticed. Linking another
 * data set leaves the old one's listener list first.
 */
#include "platform/qt/widgets/DataSource.h"

#include "platform/core/dataset/ClientDataSet.h"

namespace vek {

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::~TDataSource()
{
    // Without this the data set would later notify a destroyed listener.
    if (m_dataSet)
        m_dataSet->removeListener(this);
}

void TDataSource::setDataSet(TClientDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeListener(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addListener(this);
    if (m_enabled) {
        emit layoutChanged();
        emit dataChanged();
    }
}

void TDataSource::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (m_enabled)
        emit dataChanged();
}

void TDataSource::dataSetEvent(TClientDataSet& dataSet, DataEvent event, const TField* field)
{
    // Comes before the enabled check, or a disabled source would keep a dangling pointer.
    if (event == DataEvent::Destroying) {
        if (m_dataSet == &dataSet) {
            // Cleared before the signals, so that slots asking for the data set get nullptr.
            m_dataSet = nullptr;
            if (m_enabled) {
                emit layoutChanged();
                emit dataChanged();
            }
        }
        return;
    }
    if (!m_enabled)
        return;
    switch (event) {
    case DataEvent::FieldChange:
        emit fieldChanged(field);
        break;
    case DataEvent::RecordChange:
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
        emit dataChanged();
        break;
    case DataEvent::UpdateState:
        emit stateChanged();
        break;
    case DataEvent::UpdateRecord:
        emit updateRecord();
        break;
    case DataEvent::LayoutChange:
        emit layoutChanged();
        break;
    case DataEvent::Destroying:
        break;
    }
}

} // namespace vek
