#pragma once

namespace vek {

class TClientDataSet;
class TField;

/// What changed in a data set, as its listeners (data sources) are told.
enum class DataEvent {
    FieldChange,    ///< one field of the current record changed (the field is given)
    RecordChange,   ///< the current record's values changed as a whole (cancel, post)
    DataSetChange,  ///< records were added, removed or the data set opened or closed
    DataSetScroll,  ///< another record became the current one
    UpdateState,    ///< the state (inactive, browse, edit, insert) changed
    UpdateRecord,   ///< about to post: controls write their pending input into the fields now
    LayoutChange,   ///< the field list changed
    Destroying,     ///< the data set is being destroyed; drop every reference to it
};

/// Receives a data set's notifications (TClientDataSet::addListener). Called on the thread that
/// changes the data set; a listener must not add or remove listeners while being called.
class DataSetListener
{
public:
    virtual ~DataSetListener() = default;
    /// field is set for FieldChange only.
    virtual void dataSetEvent(TClientDataSet& dataSet, DataEvent event, const TField* field) = 0;
};

} // namespace vek
