#pragma once

#include "platform/core/dataset/DataSetListener.h"

#include <QObject>

namespace vek {

class TClientDataSet;

/// Links a data set to data-aware widgets: it listens to the data set and turns its
/// notifications into signals. The data set is not owned; when it is destroyed first the link
/// drops it. Used on the GUI thread only.
class TDataSource : public QObject, public DataSetListener
{
    Q_OBJECT

public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    TClientDataSet* dataSet() const { return m_dataSet; }
    /// May be nullptr; tells the widgets with dataChanged.
    void setDataSet(TClientDataSet* dataSet);
    /// While disabled no signal is sent; enabling sends dataChanged.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    void dataSetEvent(TClientDataSet& dataSet, DataEvent event, const TField* field) override;

signals:
    /// Records, the current record or the data set as a whole changed.
    void dataChanged();
    /// One field of the current record changed.
    void fieldChanged(const vek::TField* field);
    /// The data set's state changed.
    void stateChanged();
    /// The data set is about to post: widgets write pending input now.
    void updateRecord();
    /// The field list changed, or another data set was linked.
    void layoutChanged();

private:
    TClientDataSet* m_dataSet = nullptr;
    bool m_enabled = true;
};

} // namespace vek
