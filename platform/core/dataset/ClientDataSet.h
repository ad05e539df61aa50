#pragma once

#include "platform/core/dataset/Field.h"
#include "platform/core/dataset/RowStore.h"
#include "platform/core/dataset/packet/DataPacket.h"
#include "platform/core/text/RegionalSettings.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vek {

class DataSetListener;
class PacketSink;
class TBooleanField;
class TDateField;
class TDateTimeField;
class TFloatField;
class TIntegerField;
class TLargeintField;
class TStringField;
class TTimeField;
enum class DataEvent;

/// A change of a data set's stored records, as a record listener is told of it.
enum class RecordChange {
    Inserted, ///< a record was stored at index (the values given are its values)
    Assigned, ///< the record at index was stored anew (the values given are its values)
    Erased,   ///< the record at index was removed
    Cleared,  ///< every record was removed
    Replaced, ///< the records were dropped or replaced as a whole (new data, new fields)
};

/// Told of every change of a data set's stored records the moment it is made, with or without
/// controls disabled, so that it can follow the records one change at a time (the delivery
/// list's journal does). Edits in the record buffer are no change until posted.
class RecordListener
{
public:
    virtual ~RecordListener() = default;
    /// values is set for Inserted and Assigned; index is -1 for Cleared and Replaced.
    virtual void recordChanged(RecordChange change, int index,
                               const std::vector<FieldValue>* values) = 0;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

/// The in-memory client data set: an ordered list of records over a list of fields, with a
/// current record, a cursor (first, next, eof) and editing through a record buffer (append or
/// edit, set fields, post or cancel). It has no key and no index; records keep the order in which
/// they were appended. Failures are EDatabaseError whose message starts with the data set's name,
/// a colon and a blank ("CS_Dados: ...") when it has a name. Not thread-safe.
///
/// Its data is a data packet that it keeps: createDataSet starts an empty one, setData,
/// setXmlData and loadFromStream bring a new one, and closing keeps it (with the edits made),
/// so that opening without new data re-opens on it. Opening with none fails with
/// "<name>: Provedor de dados ou base de dados perdidos". Fields added before the data arrives
/// are persistent: a packet's fields bind to them by name. Without them the data set makes its
/// fields from the packet, and replaces them with the next packet's.
class TClientDataSet
{
public:
    explicit TClientDataSet(std::string name = {});
    virtual ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    /// Adds a field at the end of the field list; the data set owns it. Only while inactive.
    /// A name already used (case-insensitively) throws EDatabaseError.
    TIntegerField& addIntegerField(const std::string& fieldName);
    TLargeintField& addLargeintField(const std::string& fieldName);
    TStringField& addStringField(const std::string& fieldName, int size);
    TFloatField& addFloatField(const std::string& fieldName);
    TDateField& addDateField(const std::string& fieldName);
    TTimeField& addTimeField(const std::string& fieldName);
    TDateTimeField& addDateTimeField(const std::string& fieldName);
    TBooleanField& addBooleanField(const std::string& fieldName);
    /// Adds the field class that stores type (size is the text length of text types). Types
    /// without a field class here throw EDatabaseError "Field '<name>' is of an unknown type".
    TField& addField(const std::string& fieldName, TFieldType type, int size = 0);
    /// Removes every field and record. Only while inactive.
    void clearFields();

    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    TField& field(int index) const;
    /// Case-insensitive; throws EDatabaseError "Field '<name>' not found".
    TField& fieldByName(const std::string& fieldName) const;
    /// Case-insensitive; nullptr when there is no such field.
    TField* findField(const std::string& fieldName) const;

    /// Opens the data set empty, over its fields. Throws EDatabaseError when it has no fields.
    void createDataSet();
    /// Opening re-opens on the data kept (the records of the last open, or a packet not yet
    /// read, which is read now: a packet that cannot be read raises and stays kept); with no data
    /// it throws "Provedor de dados ou base de dados perdidos". Closing drops pending input and
    /// keeps the records.
    void setActive(bool active);
    bool active() const { return m_state != TDataSetState::dsInactive; }
    void open() { setActive(true); }
    void close() { setActive(false); }
    TDataSetState state() const { return m_state; }

    /// A read-only data set refuses append, insert, edit and delete with EDatabaseError
    /// "<name>: Cannot modify a read-only dataset"; loading rows into it still works.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool value) { m_readOnly = value; }

    int recordCount() const { return static_cast<int>(m_store.rowCount()); }
    bool isEmpty() const { return m_store.rowCount() == 0; }
    /// Number of the current record from 1; 0 on an empty or inactive data set and while a
    /// new record is being appended.
    int recNo() const;
    /// Makes record number (from 1) current; pending input is posted first. Out of range throws
    /// EDatabaseError.
    void setRecNo(int number);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }

    /// Navigation posts pending input first (an untouched new record is dropped instead).
    void first();
    void last();
    /// At the last record sets eof() and stays there.
    void next();
    /// At the first record sets bof() and stays there.
    void prior();

    /// Starts a new, empty record after the last one (state dsInsert); pending input is posted
    /// first.
    void append();
    /// Starts a new, empty record before the current one (state dsInsert).
    void insert();
    /// Starts editing the current record (state dsEdit); on an empty data set appends instead.
    void edit();
    /// Stores the record buffer (after telling listeners to write pending input). Outside edit
    /// and insert state throws EDatabaseError "Dataset not in edit or insert mode".
    void post();
    /// Drops the record buffer; a new record disappears.
    void cancel();
    /// Deletes the current record (a new one being appended is cancelled instead); the next
    /// record becomes current, or the new last one. On an empty data set throws EDatabaseError
    /// "Não é possível realizar esta operação em um arquivo vazio".
    void deleteRecord();
    /// Removes every record (pending input included).
    void emptyDataSet();
    /// Whether a field of the record buffer was set since edit or append.
    bool modified() const { return m_modified; }
    /// Where the record being appended or inserted goes (index from 0); -1 outside dsInsert.
    int newRecordIndex() const { return m_state == TDataSetState::dsInsert ? m_insertAt : -1; }

    /// Makes the fields read the record at index (from 0) instead of the current one, without
    /// moving the cursor, posting or telling anyone; -1 ends it. The record being edited reads
    /// its buffer. For controls that paint several records.
    void setDisplayRecord(int index) { m_displayRecord = index; }
    int displayRecord() const { return m_displayRecord; }

    /// Listeners are told of every change while controls are enabled; not owned.
    void addListener(DataSetListener* listener);
    void removeListener(DataSetListener* listener);
    /// Record listeners are told of every change of the stored records; not owned.
    void addRecordListener(RecordListener* listener);
    void removeRecordListener(RecordListener* listener);
    /// Suspends notifications (nested); enableControls sends one DataSetChange at the end.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    /// The settings that number and date texts of the fields use (English (United States) by
    /// default; the Qt layer sets the user's).
    const RegionalSettings& regionalSettings() const { return m_settings; }
    void setRegionalSettings(RegionalSettings settings) { m_settings = std::move(settings); }

    /// Throws EDatabaseError with the data set's name before message.
    [[noreturn]] void databaseError(const std::string& message) const;

    // ---- The data packet.

    /// Replaces the whole data: closes the data set, drops the data it kept, and opens it on
    /// packet. Persistent fields bind by name (a field the packet lacks throws "Field '<name>'
    /// not found", a type that does not convert "Type mismatch for field ..."); otherwise the
    /// fields are made from the packet's. A failure leaves the data set closed without data.
    void setData(DataPacket packet);
    /// The whole data as a packet: the records (of the last open, when closed) over the fields,
    /// or the kept packet read now. With no data throws the missing-data error; a kept packet
    /// that cannot be read throws its read error.
    DataPacket data() const;
    /// Takes a packet from text: closes the data set and drops the data it held; empty text
    /// leaves it closed with no data and no error; otherwise the bytes, unchanged, become the
    /// kept packet (either encoding) and the data set opens on it. A packet that cannot be read
    /// stays kept and the failed open raises.
    /// The text is read where it is; a moved string is kept without a copy when it cannot be
    /// read.
    void setXmlData(std::string_view text);
    void setXmlData(std::string&& text);
    void setXmlData(const char* text) { setXmlData(std::string_view(text)); }
    /// The whole data written as an XML packet (Windows-1252 text).
    std::string xmlData() const;
    /// Closes the data set, takes every byte from the stream's position to its end as one
    /// packet and opens on it, as setXmlData does; no bytes at all fail as an open without data.
    void loadFromStream(std::istream& stream);
    /// Writes the whole data as one packet at the stream's position.
    void saveToStream(std::ostream& stream, PacketEncoding encoding = PacketEncoding::Binary) const;
    /// Replaces the whole data with the rows that rows hands to the sink it is given (the
    /// fields first, then the rows, as a packet reader does), read straight into the records.
    /// Persistent fields bind as for setData. A failure of rows itself propagates as it is and
    /// leaves the data set as it was; one of the binding leaves it closed without data.
    void loadRows(const std::function<void(PacketSink&)>& rows);
    /// Whether the data set holds data to open on.
    bool hasData() const { return m_hasRecords || m_hasPacketBytes; }

    /// The most memory that taking a packet's bytes (setXmlData, loadFromStream) may hold at
    /// once, in bytes: the bytes themselves and what the rows cost (16 bytes per value, every
    /// row's NULLs included, the text bytes, a change log's bookkeeping). 0 (the default) for
    /// no limit. Past it the load stops with EDatabaseError "<name>: The answer is larger than
    /// the limit of N MB allows", and nothing of the packet is kept, not even its bytes.
    std::size_t loadLimit() const { return m_loadLimit; }
    void setLoadLimit(std::size_t bytes) { m_loadLimit = bytes; }

protected:
    /// Sends event to every listener unless controls are disabled.
    void notify(DataEvent event, const TField* field = nullptr);

private:
    friend class TField;
    using Record = std::vector<FieldValue>;

    template <class FieldClass, class... Arguments>
    FieldClass& addFieldOf(const std::string& fieldName, Arguments&&... arguments);
    const FieldValue& valueOf(const TField& field) const;
    void recordChanged(RecordChange change, int index = -1, const Record* values = nullptr);
    void setValueOf(const TField& field, FieldValue value);
    void checkActive() const;
    void checkInactive() const;
    void checkWritable() const;
    /// Posts pending input or drops an untouched new record.
    void checkBrowseMode();
    void setState(TDataSetState state);
    void setCurrent(int index);
    Record blankRecord() const;
    class Loader;
    /// Runs step; a failure of it (a packet's reading, binding or writing, which name no data
    /// set) is raised again with the data set's name.
    void withName(const std::function<void()>& step) const;
    /// Hands a packet's model to sink, value by value.
    static void loadModel(const DataPacket& packet, PacketSink& sink);
    /// Makes the records and, without persistent fields, the fields from packet (check: that
    /// its values are of their fields' types).
    void takePacket(DataPacket packet, bool check);
    /// Reads a packet's bytes into the records.
    void loadPacketBytes(std::string_view bytes);
    /// Takes text as the new packet (owned: the same bytes, to keep without a copy).
    void takeText(std::string_view text, std::string* owned);
    /// The field class that stores type, not yet in the field list.
    std::unique_ptr<TField> makeField(const std::string& fieldName, TFieldType type, int size);
    void dropCaches() const;
    /// A value of a stored record, through a copy of that record (one for the current record,
    /// one for the display record).
    const FieldValue& cachedValue(int row, std::size_t field, bool display) const;
    void dropData();
    [[noreturn]] void missingDataError() const;

    std::string m_name;
    std::vector<std::unique_ptr<TField>> m_fields;
    detail::RowStore m_store;
    mutable Record m_currentCache;
    mutable int m_currentCacheRow = -1;
    mutable Record m_displayCache;
    mutable int m_displayCacheRow = -1;
    Record m_buffer;
    int m_current = -1;  ///< index into m_records, -1 when none
    int m_insertAt = -1; ///< where a new record goes on post
    int m_displayRecord = -1;
    TDataSetState m_state = TDataSetState::dsInactive;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_readOnly = false;
    int m_disableCount = 0;
    std::vector<DataSetListener*> m_listeners;
    std::vector<RecordListener*> m_recordListeners;
    RegionalSettings m_settings = RegionalSettings::englishUnitedStates();
    /// The records hold the data (kept while closed).
    bool m_hasRecords = false;
    /// A packet kept as its bytes, to be read at the next open.
    bool m_hasPacketBytes = false;
    std::string m_packetBytes;
    /// The writer's locale the last packet named (0 for none), written again with the data.
    int m_lcid = 0;
    std::size_t m_loadLimit = 0;
    /// The last load of bytes stopped at the limit.
    bool m_loadOverLimit = false;
};

} // namespace vek
