/*
 * Keeps records in a row store and lets the fields see them through a cursor. Reading a field goes
 * through valueOf to the edit buffer, a cached copy of a stored row, or null. Writing goes through
 * setValueOf into the buffer, which post copies to the store. Whole packets come in through a
 * Loader and go out through data(). Each change of the stored rows has to drop the row caches
 * before record listeners hear of it, and ordinary listeners are told last, once cursor and state
 * agree. The data survives closing, either as records or as the bytes of a packet that could not
 * be read.
 */
#include "platform/core/dataset/ClientDataSet.h"

#include "platform/core/dataset/ClientDataSet_p.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/BCDField.h"
#include "platform/core/dataset/BlobField.h"
#include "platform/core/dataset/BooleanField.h"
#include "platform/core/dataset/DataSetListener.h"
#include "platform/core/dataset/DateTimeField.h"
#include "platform/core/dataset/Field_p.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/LargeintField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "platform/core/dataset/packet/Packet_p.h"
#include "platform/core/text/AsciiCase.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

namespace vek {

namespace {

// valueOf returns a reference, so null needs an object that outlives the call; this one is shared
// by every data set.
const FieldValue kNull;

} // namespace

TClientDataSet::TClientDataSet(std::string name) : m_name(std::move(name)) {}

TClientDataSet::~TClientDataSet()
{
    // Listeners may remove themselves while being told.
    const auto listeners = m_listeners;
    // Sent straight to the listeners instead of through notify, so that it arrives even while
    // controls are disabled.
    for (DataSetListener* listener : listeners)
        listener->dataSetEvent(*this, DataEvent::Destroying, nullptr);
}

void TClientDataSet::databaseError(const std::string& message) const
{
    throw EDatabaseError(m_name.empty() ? message : m_name + ": " + message);
}

// Shared body of the typed add functions. It returns the concrete field class, which addField
// cannot do because it picks the class at run time. Both follow the same steps, so a change to one
// usually belongs in the other too.
template <class FieldClass, class... Arguments>
FieldClass& TClientDataSet::addFieldOf(const std::string& fieldName, Arguments&&... arguments)
{
    checkInactive();
    if (fieldName.empty())
        databaseError("Field name missing");
    if (findField(fieldName))
        databaseError(formatMessage("Duplicate field name '%s'", {fieldName}));
    auto field =
        std::make_unique<FieldClass>(*this, fieldName, std::forward<Arguments>(arguments)...);
    FieldClass& result = *field;
    // Taken before push_back, so the index equals the position the field is about to get: with
    // three fields present the new one has index 3. valueOf and setValueOf use it as the subscript
    // into a record.
    field->m_index = fieldCount();
    m_fields.push_back(std::move(field));
    // Records kept for the old fields no longer fit; a packet kept as bytes is read anew.
    m_store.reset(m_fields.size());
    m_hasRecords = false;
    dropCaches();
    recordChanged(RecordChange::Replaced);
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

// Maps a type to its field class and checks the size on the way. Text types must bring a width
// above 0, while ftGuid falls back to 38 when none is given. A bad size or an unknown type throws
// before the caller has touched the field list.
std::unique_ptr<TField> TClientDataSet::makeField(const std::string& fieldName, TFieldType type,
                                                  int size)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return std::make_unique<TIntegerField>(*this, fieldName, type);
    case ftLargeint:
        return std::make_unique<TLargeintField>(*this, fieldName);
    case ftString:
    case ftFixedChar:
    case ftWideString:
        if (size <= 0)
            databaseError(formatMessage("Invalid field size for field '%s'", {fieldName}));
        return std::make_unique<TStringField>(*this, fieldName, size, type);
    case ftFloat:
    case ftCurrency:
        return std::make_unique<TFloatField>(*this, fieldName, type);
    case ftDate:
        return std::make_unique<TDateField>(*this, fieldName);
    case ftTime:
        return std::make_unique<TTimeField>(*this, fieldName);
    case ftDateTime:
    case ftTimeStamp:
        return std::make_unique<TDateTimeField>(*this, fieldName, type);
    case ftBoolean:
        return std::make_unique<TBooleanField>(*this, fieldName);
    case ftBCD:
    case ftFMTBcd:
        // size is the scale, as the platform's BCD fields count it.
        if (size < 0 || size > 18)
            databaseError(formatMessage("Invalid field size for field '%s'", {fieldName}));
        // The precision is fixed at 18 digits, which is why the scale may run from 0 to 18: a size
        // of 4 gives 18 digits, 4 of them decimals.
        return std::make_unique<TBCDField>(*this, fieldName, 18, size, type);
    case ftGuid:
        return std::make_unique<TStringField>(*this, fieldName, size > 0 ? size : 38, type);
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
        return std::make_unique<TBlobField>(*this, fieldName, type, size);
    default:
        databaseError(formatMessage("Field '%s' is of an unknown type", {fieldName}));
    }
}

TField& TClientDataSet::addField(const std::string& fieldName, TFieldType type, int size)
{
    checkInactive();
    if (fieldName.empty())
        databaseError("Field name missing");
    if (findField(fieldName))
        databaseError(formatMessage("Duplicate field name '%s'", {fieldName}));
    // The field is made before anything is changed, so a type or size that makeField refuses
    // leaves fields, records and listeners as they were.
    std::unique_ptr<TField> field = makeField(fieldName, type, size);
    TField& result = *field;
    field->m_index = fieldCount();
    m_fields.push_back(std::move(field));
    m_store.reset(m_fields.size());
    m_hasRecords = false;
    dropCaches();
    recordChanged(RecordChange::Replaced);
    notify(DataEvent::LayoutChange);
    return result;
}

void TClientDataSet::clearFields()
{
    checkInactive();
    dropData();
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

// Linear search in field order. Names are unique without regard to case because both add functions
// refuse a duplicate through this same search, so at most one of the fields they added can match.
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
    dropData();
    // An empty store counts as data from here on. Without this mark setActive would find neither
    // records nor a packet and throw the missing-data error.
    m_hasRecords = true;
    setActive(true);
}

// Opening puts the cursor on the first record; closing discards an unposted buffer but leaves the
// store alone. A request for the state already held does nothing and tells nobody. The state is
// assigned directly here, so that cursor and flags are complete before either notification goes
// out.
void TClientDataSet::setActive(bool active)
{
    if (active == this->active())
        return;
    if (active) {
        if (!m_hasRecords) {
            if (!m_hasPacketBytes)
                missingDataError();
            // The kept packet is read now; when it cannot be read it stays kept, unless it
            // is larger than the limit allows.
            try {
                // A failure here leaves the data set inactive, because the state changes only
                // further down.
                loadPacketBytes(m_packetBytes);
            } catch (...) {
                if (m_loadOverLimit)
                    dropData();
                throw;
            }
            // Swapping with a temporary gives the memory back, which clear() need not do; the
            // records now stand in for the bytes.
            std::string().swap(m_packetBytes);
            m_hasPacketBytes = false;
        }
        m_state = TDataSetState::dsBrowse;
        setCurrent(isEmpty() ? -1 : 0);
        m_bof = true;
        m_eof = isEmpty();
    } else {
        m_state = TDataSetState::dsInactive;
        m_buffer.clear();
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
    // Comes before the range check because posting a new record changes the count: with 3 records
    // and a modified new one pending, number 4 is valid.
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
    // Read after checkBrowseMode, which may itself move the cursor by posting. The scroll event is
    // then sent only if this step moves it further.
    const int before = m_current;
    setCurrent(isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = isEmpty();
    if (before != m_current)
        notify(DataEvent::DataSetScroll);
}

void TClientDataSet::last()
{
    checkActive();
    checkBrowseMode();
    const int before = m_current;
    // On an empty data set this gives -1, the same value that stands for no current record
    // elsewhere.
    setCurrent(recordCount() - 1);
    m_bof = isEmpty();
    m_eof = true;
    if (before != m_current)
        notify(DataEvent::DataSetScroll);
}

void TClientDataSet::next()
{
    checkActive();
    checkBrowseMode();
    // Reaching the last record does not set eof; only a further call from there does. A loop until
    // eof() therefore still visits the last record: with 2 records, the first call moves to index
    // 1 and the second sets eof.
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

// Only the buffer and the target index are prepared; the store stays as it is until post.
// m_current keeps its old row, so cancel can fall back to it.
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
    // The new row takes the index of the current one, which moves down by one on post: inserting
    // at index 2 makes the old row 2 row 3. Without a current record it goes to index 0.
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
    if (isEmpty()) {
        append();
        return;
    }
    // Edits work on a copy of the row, so cancel only has to drop the buffer and the stored values
    // remain.
    m_store.readRow(static_cast<std::size_t>(m_current), m_buffer);
    m_modified = false;
    setState(TDataSetState::dsEdit);
}

// Writes the buffer to the store, as a new row or over the current one. Record listeners receive
// the buffer's address, so it may be cleared only after they have been told, and the pointer is of
// no use to them once their call returns.
void TClientDataSet::post()
{
    checkActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        databaseError("Dataset not in edit or insert mode");
    // Listeners may still write pending input into fields here, so this must come before the
    // buffer is stored.
    notify(DataEvent::UpdateRecord);
    if (m_state == TDataSetState::dsInsert) {
        // Keeps the target within the rows there are, with recordCount() meaning after the last
        // one.
        const auto at = std::min(m_insertAt, recordCount());
        m_store.insertRow(static_cast<std::size_t>(at), m_buffer);
        dropCaches();
        setCurrent(at);
        recordChanged(RecordChange::Inserted, at, &m_buffer);
    } else {
        m_store.assignRow(static_cast<std::size_t>(m_current), m_buffer);
        dropCaches();
        recordChanged(RecordChange::Assigned, m_current, &m_buffer);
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
    // Remembered because the state changes before the notification: giving up a new record alters
    // the rows shown, giving up an edit only one record.
    const bool wasInsert = m_state == TDataSetState::dsInsert;
    m_buffer.clear();
    m_modified = false;
    if (m_current >= recordCount())
        setCurrent(recordCount() - 1);
    m_bof = m_eof = isEmpty();
    setState(TDataSetState::dsBrowse);
    notify(wasInsert ? DataEvent::DataSetChange : DataEvent::RecordChange);
}

// A new record is only cancelled, since it has no row in the store yet. For a record being edited
// the buffer is dropped first, then its stored row is erased.
void TClientDataSet::deleteRecord()
{
    checkActive();
    checkWritable();
    if (m_state == TDataSetState::dsInsert) {
        cancel();
        return;
    }
    if (isEmpty())
        databaseError("N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio");
    if (m_state == TDataSetState::dsEdit) {
        m_buffer.clear();
        m_modified = false;
        setState(TDataSetState::dsBrowse);
    }
    m_store.eraseRow(static_cast<std::size_t>(m_current));
    dropCaches();
    // Must be told before the cursor moves, as m_current is still the index of the erased row.
    recordChanged(RecordChange::Erased, m_current);
    // The index stays, so the following record slides into it. Of 5 rows, erasing index 2 keeps 2,
    // erasing index 4 gives min(4, 3) = 3, and erasing a sole row gives -1.
    setCurrent(std::min(m_current, recordCount() - 1));
    m_bof = m_eof = isEmpty();
    notify(DataEvent::DataSetChange);
}

void TClientDataSet::emptyDataSet()
{
    checkActive();
    m_buffer.clear();
    m_modified = false;
    m_store.clearRows();
    dropCaches();
    recordChanged(RecordChange::Cleared);
    setCurrent(-1);
    m_bof = m_eof = true;
    setState(TDataSetState::dsBrowse);
    notify(DataEvent::DataSetChange);
}

// Null and an already registered listener are ignored, so a listener is told once per event and
// one removal is enough.
void TClientDataSet::addListener(DataSetListener* listener)
{
    if (listener &&
        std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void TClientDataSet::removeListener(DataSetListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                      m_listeners.end());
}

void TClientDataSet::addRecordListener(RecordListener* listener)
{
    if (listener && std::find(m_recordListeners.begin(), m_recordListeners.end(), listener) ==
                        m_recordListeners.end())
        m_recordListeners.push_back(listener);
}

void TClientDataSet::removeRecordListener(RecordListener* listener)
{
    m_recordListeners.erase(
        std::remove(m_recordListeners.begin(), m_recordListeners.end(), listener),
        m_recordListeners.end());
}

// Does not look at m_disableCount: a record listener that follows the rows one change at a time
// would lose step if any were held back. The list is copied so that a listener may add or remove
// entries during the call.
void TClientDataSet::recordChanged(RecordChange change, int index, const Record* values)
{
    const auto listeners = m_recordListeners;
    for (RecordListener* listener : listeners)
        listener->recordChanged(change, index, values);
}

void TClientDataSet::disableControls()
{
    ++m_disableCount;
}

void TClientDataSet::enableControls()
{
    // The count is tested first so that a surplus call cannot take it below 0. After two
    // disableControls the first call here goes from 2 to 1 silently, the second reaches 0 and
    // sends the event.
    if (m_disableCount > 0 && --m_disableCount == 0)
        notify(DataEvent::DataSetChange);
}

// Events raised while controls are disabled are dropped, not queued. This includes UpdateRecord,
// so listeners are not asked for pending input during that time.
void TClientDataSet::notify(DataEvent event, const TField* field)
{
    if (m_disableCount > 0)
        return;
    const auto listeners = m_listeners;
    for (DataSetListener* listener : listeners)
        listener->dataSetEvent(*this, event, field);
}

// The display record comes first, then the edit buffer, then the current row. A result taken from
// a stored row refers to a cache that is overwritten when another row is read through it, so
// callers must copy a value they want to keep.
const FieldValue& TClientDataSet::valueOf(const TField& field) const
{
    const auto index = static_cast<std::size_t>(field.index());
    // If the row displayed is the one being edited, control falls through to the buffer, so the
    // new values are seen. During an insert the display index still reads stored rows, because the
    // new record is not among them.
    if (m_displayRecord >= 0 &&
        !(m_state == TDataSetState::dsEdit && m_displayRecord == m_current)) {
        if (m_displayRecord >= recordCount())
            return kNull;
        return cachedValue(m_displayRecord, index, true);
    }
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return m_buffer[index];
    if (m_state == TDataSetState::dsInactive || m_current < 0)
        return kNull;
    return cachedValue(m_current, index, false);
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

// Settles an open edit before the cursor moves or a new record starts. m_modified is tested after
// the event, since a listener writing its input sets fields and thereby raises the flag. An edit
// that changed nothing is cancelled, so the store is not written and record listeners hear
// nothing.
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

// ---- The data packet.

void TClientDataSet::missingDataError() const
{
    databaseError("Provedor de dados ou base de dados perdidos");
}

// Forgets both forms of the data, records and packet bytes, but keeps the fields. Callers that
// replace data close the data set first, because the cursor and the buffer are not touched here.
void TClientDataSet::dropData()
{
    m_store.reset(m_fields.size());
    m_hasRecords = false;
    std::string().swap(m_packetBytes);
    m_hasPacketBytes = false;
    dropCaches();
    recordChanged(RecordChange::Replaced);
}

// Only the row numbers are reset; -1 matches no row, so the next read fetches again. Any change to
// the store needs this, since erasing or inserting a row also shifts what later indexes mean.
void TClientDataSet::dropCaches() const
{
    m_currentCacheRow = -1;
    m_displayCacheRow = -1;
}

// Copies the whole row once and serves its other fields from that copy. The separate display cache
// lets a control paint many rows without pushing out the current record.
const FieldValue& TClientDataSet::cachedValue(int row, std::size_t field, bool display) const
{
    Record& cache = display ? m_displayCache : m_currentCache;
    int& cached = display ? m_displayCacheRow : m_currentCacheRow;
    if (cached != row) {
        m_store.readRow(static_cast<std::size_t>(row), cache);
        cached = row;
    }
    return cache[field];
}

// Only EDatabaseError is caught; other exceptions pass unchanged. A step must not raise through
// databaseError itself, or the name would appear twice.
void TClientDataSet::withName(const std::function<void()>& step) const
{
    try {
        step();
    } catch (const EDatabaseError& failure) {
        databaseError(failure.what());
    }
}

void TClientDataSet::loadPacketBytes(std::string_view bytes)
{
    // Cleared first so that the flag speaks of this load alone: setActive and takeText consult it
    // after a failure to decide whether the bytes are kept.
    m_loadOverLimit = false;
    Loader loader(*this, false, m_loadLimit, bytes.size());
    withName([&] {
        readPacket(bytes, loader);
        loader.checkRoom();
    });
    loader.finish();
}

void TClientDataSet::takePacket(DataPacket packet, bool check)
{
    const std::size_t packetFields = packet.fields.size();
    // loadModel subscripts each row up to the field count, so a short row would be read past its
    // end. With 3 fields and 2 values in the second row, the message says row 2 has 2 values for 3
    // fields.
    for (std::size_t r = 0; r < packet.rows.size(); ++r)
        if (packet.rows[r].size() != packetFields)
            databaseError(
                formatMessage("Row %s of the data packet has %s values for %s fields",
                              {std::to_string(r + 1), std::to_string(packet.rows[r].size()),
                               std::to_string(packetFields)}));
    Loader loader(*this, check);
    withName([&] { loadModel(packet, loader); });
    loader.finish();
}

// Replays a packet held in memory as the calls a sink expects: fields first, then row() before the
// values of each row. A value of none of the four types tested, such as null, produces no call, so
// the sink has to rely on the field number f, not on counting calls.
void TClientDataSet::loadModel(const DataPacket& packet, PacketSink& loader)
{
    const std::size_t packetFields = packet.fields.size();
    loader.lcid(packet.lcid);
    loader.fields(packet.fields);
    loader.reserveRows(packet.rows.size());
    for (const auto& row : packet.rows) {
        loader.row();
        for (std::size_t f = 0; f < packetFields; ++f) {
            const FieldValue& value = row[f];
            if (const auto* whole = std::get_if<std::int64_t>(&value))
                loader.value(f, PacketValue::ofWhole(*whole));
            else if (const auto* real = std::get_if<double>(&value))
                loader.value(f, PacketValue::ofReal(*real));
            else if (const auto* text = std::get_if<std::string>(&value))
                loader.value(f, PacketValue::ofText(*text));
            else if (const auto* truth = std::get_if<bool>(&value))
                loader.value(f, PacketValue::ofTruth(*truth));
        }
    }
}

void TClientDataSet::loadRows(const std::function<void(PacketSink&)>& rows)
{
    Loader loader(*this, false);
    try {
        // Runs while the old records are still in place, which is what lets a failure of the
        // source leave them untouched.
        rows(loader);
    } catch (const EDatabaseError&) {
        // The source's own failure leaves the data set as it was; the loader's leaves it closed
        // without data, as setData does.
        if (!loader.failed())
            throw;
        close();
        dropData();
        // The bare throw raises the exception being handled again inside withName, which then adds
        // the data set's name. It works only within this catch block.
        withName([] { throw; });
    }
    close();
    dropData();
    loader.finish();
    setActive(true);
}

void TClientDataSet::setData(DataPacket packet)
{
    close();
    dropData();
    try {
        takePacket(std::move(packet), true);
    } catch (...) {
        dropData();
        throw;
    }
    setActive(true);
}

// Reads rows from the store, so edits not yet posted are not included. A kept packet is parsed
// anew on each call and the result is not stored.
DataPacket TClientDataSet::data() const
{
    if (!m_hasRecords) {
        if (!m_hasPacketBytes)
            missingDataError();
        DataPacket packet;
        withName([&] { packet = readPacket(m_packetBytes); });
        return packet;
    }
    DataPacket packet;
    packet.fields.reserve(m_fields.size());
    for (const auto& field : m_fields) {
        PacketField description;
        description.name = field->fieldName();
        description.type = field->dataType();
        // For a decimal field the description's size carries the precision and the scale travels
        // separately; for other fields it is the field's own size.
        if (const auto* decimal = dynamic_cast<const TBCDField*>(field.get())) {
            description.size = decimal->precision();
            description.scale = decimal->scale();
        } else {
            description.size = field->size();
        }
        if (field->readOnly())
            description.attributes |= PacketFieldReadOnly;
        if (!field->visible())
            description.attributes |= PacketFieldHidden;
        if (field->required())
            description.attributes |= PacketFieldRequired;
        packet.fields.push_back(std::move(description));
    }
    packet.rows.resize(m_store.rowCount());
    for (std::size_t r = 0; r < packet.rows.size(); ++r)
        m_store.readRow(r, packet.rows[r]);
    packet.lcid = m_lcid;
    return packet;
}

void TClientDataSet::setXmlData(std::string_view text)
{
    takeText(text, nullptr);
}

void TClientDataSet::setXmlData(std::string&& text)
{
    takeText(text, &text);
}

// When owned is given, text views the same bytes, so owned may be moved from only after the load
// has finished with them. If the load succeeds, the caller's string is left as it was.
void TClientDataSet::takeText(std::string_view text, std::string* owned)
{
    close();
    dropData();
    if (text.empty())
        return;
    // Read at once from the caller's bytes; only a packet that cannot be read is kept as bytes,
    // so that every later open fails the same way.
    try {
        loadPacketBytes(text);
    } catch (...) {
        // A packet larger than the limit allows is not kept: its memory comes back.
        if (!m_loadOverLimit) {
            m_packetBytes = owned ? std::move(*owned) : std::string(text);
            m_hasPacketBytes = true;
        } else if (owned) {
            std::string().swap(*owned);
        }
        throw;
    }
    setActive(true);
}

std::string TClientDataSet::xmlData() const
{
    // Outside withName because data() already puts the name before its errors.
    const DataPacket packet = data();
    std::string text;
    withName([&] { text = writeXmlPacket(packet); });
    return text;
}

void TClientDataSet::loadFromStream(std::istream& stream)
{
    close();
    dropData();
    // A memory stream's bytes are read where they are, from the read position on.
    if (auto* memory = dynamic_cast<std::stringbuf*>(stream.rdbuf())) {
        const auto here = stream.tellg();
        const std::string_view all = memory->view();
        if (here != std::istream::pos_type(-1) && static_cast<std::size_t>(here) <= all.size()) {
            const std::string_view rest = all.substr(static_cast<std::size_t>(here));
            // Leaves the stream at its end, as reading the bytes would have done.
            stream.seekg(0, std::ios::end);
            if (rest.empty())
                missingDataError();
            takeText(rest, nullptr);
            return;
        }
    }
    std::string bytes;
    if (std::streambuf* buffer = stream.rdbuf()) {
        // Every byte from the position to the end, in large pieces.
        const auto here = stream.tellg();
        if (here != std::istream::pos_type(-1)) {
            stream.seekg(0, std::ios::end);
            const auto end = stream.tellg();
            stream.seekg(here);
            // Merely a size hint: at position 4 of 10 bytes it reserves 6. A stream that cannot
            // tell its position skips it, and the loop below still reads until no more bytes come.
            if (end != std::istream::pos_type(-1) && end > here)
                bytes.reserve(static_cast<std::size_t>(end - here));
        }
        char chunk[65536];
        for (;;) {
            const std::streamsize got = buffer->sgetn(chunk, sizeof chunk);
            if (got <= 0)
                break;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Checked here because takeText accepts empty text silently, while a stream without bytes has
    // to fail.
    if (bytes.empty())
        missingDataError();
    takeText(bytes, &bytes);
}

void TClientDataSet::saveToStream(std::ostream& stream, PacketEncoding encoding) const
{
    // The packet is built completely before the first byte is written, so a failure to produce it
    // leaves the stream untouched.
    const std::string bytes = writePacket(data(), encoding);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vek
