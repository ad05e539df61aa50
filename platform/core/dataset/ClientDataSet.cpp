#include "platform/core/dataset/ClientDataSet.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/BooleanField.h"
#include "platform/core/dataset/DataSetListener.h"
#include "platform/core/dataset/DateTimeField.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/LargeintField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/AsciiCase.h"

#include <algorithm>

namespace vek {

namespace {

const FieldValue kNull;

} // namespace

TClientDataSet::TClientDataSet(std::string name) : m_name(std::move(name)) {}

TClientDataSet::~TClientDataSet()
{
    // Listeners may remove themselves while being told.
    const auto listeners = m_listeners;
    for (DataSetListener* listener : listeners)
        listener->dataSetEvent(*this, DataEvent::Destroying, nullptr);
}

void TClientDataSet::databaseError(const std::string& message) const
{
    throw EDatabaseError(m_name.empty() ? message : m_name + ": " + message);
}

template <class FieldClass, class... Arguments>
FieldClass& TClientDataSet::addFieldOf(const std::string& fieldName, Arguments&&... arguments)
{
    checkInactive();
    if (fieldName.empty())
        databaseError("Field name missing");
    if (findField(fieldName))
        databaseError(formatMessage("Duplicate field name '%s'", {fieldName}));
    auto field = std::make_unique<FieldClass>(*this, fieldName, std::forward<Arguments>(arguments)...);
    FieldClass& result = *field;
    field->m_index = fieldCount();
    m_fields.push_back(std::move(field));
    notify(DataEvent::LayoutChange);
    return result;
}

TIntegerField& TClientDataSet::addIntegerField(const std::string& fieldName)
{
    return addFieldOf<TIntegerField>(fieldName);
}

TLargeintField& TClientDataSet::addLargeintField(const std::string& fieldName)
{
    return addFieldOf<TLargeintField>(fieldName);
}

TStringField& TClientDataSet::addStringField(const std::string& fieldName, int size)
{
    if (size <= 0)
        databaseError(formatMessage("Invalid field size for field '%s'", {fieldName}));
    return addFieldOf<TStringField>(fieldName, size);
}

TFloatField& TClientDataSet::addFloatField(const std::string& fieldName)
{
    return addFieldOf<TFloatField>(fieldName);
}

TDateField& TClientDataSet::addDateField(const std::string& fieldName)
{
    return addFieldOf<TDateField>(fieldName);
}

TTimeField& TClientDataSet::addTimeField(const std::string& fieldName)
{
    return addFieldOf<TTimeField>(fieldName);
}

TDateTimeField& TClientDataSet::addDateTimeField(const std::string& fieldName)
{
    return addFieldOf<TDateTimeField>(fieldName);
}

TBooleanField& TClientDataSet::addBooleanField(const std::string& fieldName)
{
    return addFieldOf<TBooleanField>(fieldName);
}

TField& TClientDataSet::addField(const std::string& fieldName, TFieldType type, int size)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return addFieldOf<TIntegerField>(fieldName, type);
    case ftLargeint:
        return addLargeintField(fieldName);
    case ftString:
    case ftFixedChar:
    case ftWideString:
        if (size <= 0)
            databaseError(formatMessage("Invalid field size for field '%s'", {fieldName}));
        return addFieldOf<TStringField>(fieldName, size, type);
    case ftFloat:
    case ftCurrency:
        return addFieldOf<TFloatField>(fieldName, type);
    case ftDate:
        return addDateField(fieldName);
    case ftTime:
        return addTimeField(fieldName);
    case ftDateTime:
    case ftTimeStamp:
        return addFieldOf<TDateTimeField>(fieldName, type);
    case ftBoolean:
        return addBooleanField(fieldName);
    default:
        databaseError(formatMessage("Field '%s' is of an unknown type", {fieldName}));
    }
}

void TClientDataSet::clearFields()
{
    checkInactive();
    m_records.clear();
    m_fields.clear();
    notify(DataEvent::LayoutChange);
}

TField& TClientDataSet::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        databaseError(formatMessage("Field index out of range", {}));
    return *m_fields[static_cast<std::size_t>(index)];
}

TField& TClientDataSet::fieldByName(const std::string& fieldName) const
{
    TField* found = findField(fieldName);
    if (!found)
        databaseError(formatMessage("Field '%s' not found", {fieldName}));
    return *found;
}

TField* TClientDataSet::findField(const std::string& fieldName) const
{
    for (const auto& field : m_fields)
        if (equalsNoCase(field->fieldName(), fieldName))
            return field.get();
    return nullptr;
}

void TClientDataSet::createDataSet()
{
    checkInactive();
    if (m_fields.empty())
        databaseError("Field definitions missing");
    m_records.clear();
    setActive(true);
}

void TClientDataSet::setActive(bool active)
{
    if (active == this->active())
        return;
    if (active) {
        if (m_fields.empty())
            databaseError("Field definitions missing");
        m_state = TDataSetState::dsBrowse;
        setCurrent(m_records.empty() ? -1 : 0);
        m_bof = true;
        m_eof = m_records.empty();
    } else {
        m_state = TDataSetState::dsInactive;
        m_buffer.clear();
        m_records.clear();
        m_modified = false;
        m_current = -1;
        m_bof = m_eof = true;
    }
    notify(DataEvent::UpdateState);
    notify(DataEvent::DataSetChange);
}

int TClientDataSet::recNo() const
{
    if (!active() || m_state == TDataSetState::dsInsert || m_current < 0)
        return 0;
    return m_current + 1;
}

void TClientDataSet::setRecNo(int number)
{
    checkActive();
    checkBrowseMode();
    if (number < 1 || number > recordCount())
        databaseError("Record not found");
    m_bof = m_eof = false;
    if (number - 1 != m_current) {
        setCurrent(number - 1);
        notify(DataEvent::DataSetScroll);
    }
}

void TClientDataSet::first()
{
    checkActive();
    checkBrowseMode();
    const int before = m_current;
    setCurrent(m_records.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_records.empty();
    if (before != m_current)
        notify(DataEvent::DataSetScroll);
}

void TClientDataSet::last()
{
    checkActive();
    checkBrowseMode();
    const int before = m_current;
    setCurrent(recordCount() - 1);
    m_bof = m_records.empty();
    m_eof = true;
    if (before != m_current)
        notify(DataEvent::DataSetScroll);
}

void TClientDataSet::next()
{
    checkActive();
    checkBrowseMode();
    if (m_current + 1 < recordCount()) {
        setCurrent(m_current + 1);
        m_bof = m_eof = false;
        notify(DataEvent::DataSetScroll);
    } else {
        m_eof = true;
    }
}

void TClientDataSet::prior()
{
    checkActive();
    checkBrowseMode();
    if (m_current > 0) {
        setCurrent(m_current - 1);
        m_bof = m_eof = false;
        notify(DataEvent::DataSetScroll);
    } else {
        m_bof = true;
    }
}

void TClientDataSet::append()
{
    checkActive();
    checkWritable();
    checkBrowseMode();
    m_buffer = blankRecord();
    m_insertAt = recordCount();
    m_modified = false;
    m_bof = m_eof = false;
    setState(TDataSetState::dsInsert);
    notify(DataEvent::RecordChange);
}

void TClientDataSet::insert()
{
    checkActive();
    checkWritable();
    checkBrowseMode();
    m_buffer = blankRecord();
    m_insertAt = m_current < 0 ? 0 : m_current;
    m_modified = false;
    m_bof = m_eof = false;
    setState(TDataSetState::dsInsert);
    notify(DataEvent::RecordChange);
}

void TClientDataSet::edit()
{
    checkActive();
    checkWritable();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    if (m_records.empty()) {
        append();
        return;
    }
    m_buffer = m_records[static_cast<std::size_t>(m_current)];
    m_modified = false;
    setState(TDataSetState::dsEdit);
}

void TClientDataSet::post()
{
    checkActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        databaseError("Dataset not in edit or insert mode");
    notify(DataEvent::UpdateRecord);
    if (m_state == TDataSetState::dsInsert) {
        const auto at = std::min(m_insertAt, recordCount());
        m_records.insert(m_records.begin() + at, std::move(m_buffer));
        setCurrent(at);
    } else {
        m_records[static_cast<std::size_t>(m_current)] = std::move(m_buffer);
    }
    m_buffer.clear();
    m_modified = false;
    m_bof = m_eof = false;
    setState(TDataSetState::dsBrowse);
    notify(DataEvent::DataSetChange);
}

void TClientDataSet::cancel()
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    const bool wasInsert = m_state == TDataSetState::dsInsert;
    m_buffer.clear();
    m_modified = false;
    if (m_current >= recordCount())
        setCurrent(recordCount() - 1);
    m_bof = m_eof = m_records.empty();
    setState(TDataSetState::dsBrowse);
    notify(wasInsert ? DataEvent::DataSetChange : DataEvent::RecordChange);
}

void TClientDataSet::deleteRecord()
{
    checkActive();
    checkWritable();
    if (m_state == TDataSetState::dsInsert) {
        cancel();
        return;
    }
    if (m_records.empty())
        databaseError("N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio");
    if (m_state == TDataSetState::dsEdit) {
        m_buffer.clear();
        m_modified = false;
        setState(TDataSetState::dsBrowse);
    }
    m_records.erase(m_records.begin() + m_current);
    setCurrent(std::min(m_current, recordCount() - 1));
    m_bof = m_eof = m_records.empty();
    notify(DataEvent::DataSetChange);
}

void TClientDataSet::emptyDataSet()
{
    checkActive();
    m_buffer.clear();
    m_modified = false;
    m_records.clear();
    setCurrent(-1);
    m_bof = m_eof = true;
    setState(TDataSetState::dsBrowse);
    notify(DataEvent::DataSetChange);
}

void TClientDataSet::addListener(DataSetListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void TClientDataSet::removeListener(DataSetListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                      m_listeners.end());
}

void TClientDataSet::disableControls()
{
    ++m_disableCount;
}

void TClientDataSet::enableControls()
{
    if (m_disableCount > 0 && --m_disableCount == 0)
        notify(DataEvent::DataSetChange);
}

void TClientDataSet::notify(DataEvent event, const TField* field)
{
    if (m_disableCount > 0)
        return;
    const auto listeners = m_listeners;
    for (DataSetListener* listener : listeners)
        listener->dataSetEvent(*this, event, field);
}

const FieldValue& TClientDataSet::valueOf(const TField& field) const
{
    const auto index = static_cast<std::size_t>(field.index());
    if (m_displayRecord >= 0 && !(m_state == TDataSetState::dsEdit && m_displayRecord == m_current)) {
        if (m_displayRecord >= recordCount())
            return kNull;
        return m_records[static_cast<std::size_t>(m_displayRecord)][index];
    }
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return m_buffer[index];
    if (m_state == TDataSetState::dsInactive || m_current < 0)
        return kNull;
    return m_records[static_cast<std::size_t>(m_current)][index];
}

void TClientDataSet::setValueOf(const TField& field, FieldValue value)
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        databaseError("Dataset not in edit or insert mode");
    m_buffer[static_cast<std::size_t>(field.index())] = std::move(value);
    m_modified = true;
    notify(DataEvent::FieldChange, &field);
}

void TClientDataSet::checkActive() const
{
    if (!active())
        databaseError("Cannot perform this operation on a closed dataset");
}

void TClientDataSet::checkInactive() const
{
    if (active())
        databaseError("Cannot perform this operation on an open dataset");
}

void TClientDataSet::checkWritable() const
{
    if (m_readOnly)
        databaseError("Cannot modify a read-only dataset");
}

void TClientDataSet::checkBrowseMode()
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    notify(DataEvent::UpdateRecord);
    if (m_modified)
        post();
    else
        cancel();
}

void TClientDataSet::setState(TDataSetState state)
{
    if (state == m_state)
        return;
    m_state = state;
    notify(DataEvent::UpdateState);
}

void TClientDataSet::setCurrent(int index)
{
    m_current = index;
}

TClientDataSet::Record TClientDataSet::blankRecord() const
{
    return Record(m_fields.size());
}

} // namespace vek
