#pragma once

#include "platform/core/dataset/Field.h"
#include "platform/core/text/RegionalSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace vek {

class DataSetListener;
class TBooleanField;
class TDateField;
class TDateTimeField;
class TFloatField;
class TIntegerField;
class TLargeintField;
class TStringField;
class TTimeField;
enum class DataEvent;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

/// The in-memory client data set: an ordered list of records over a list of fields, with a
/// current record, a cursor (first, next, eof) and editing through a record buffer (append or
/// edit, set fields, post or cancel). It has no key and no index; records keep the order in which
/// they were appended. Failures are EDatabaseError whose message starts with the data set's name,
/// a colon and a blank ("CS_Dados: ...") when it has a name. Not thread-safe.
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
    /// Opening keeps the records that are there (none after closing); closing drops pending
    /// input and every record.
    void setActive(bool active);
    bool active() const { return m_state != TDataSetState::dsInactive; }
    void open() { setActive(true); }
    void close() { setActive(false); }
    TDataSetState state() const { return m_state; }

    /// A read-only data set refuses append, insert, edit and delete with EDatabaseError
    /// "<name>: Cannot modify a read-only dataset"; loading rows into it still works.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool value) { m_readOnly = value; }

    int recordCount() const { return static_cast<int>(m_records.size()); }
    bool isEmpty() const { return m_records.empty(); }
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

protected:
    /// Sends event to every listener unless controls are disabled.
    void notify(DataEvent event, const TField* field = nullptr);

private:
    friend class TField;
    using Record = std::vector<FieldValue>;

    template <class FieldClass, class... Arguments>
    FieldClass& addFieldOf(const std::string& fieldName, Arguments&&... arguments);
    const FieldValue& valueOf(const TField& field) const;
    void setValueOf(const TField& field, FieldValue value);
    void checkActive() const;
    void checkInactive() const;
    void checkWritable() const;
    /// Posts pending input or drops an untouched new record.
    void checkBrowseMode();
    void setState(TDataSetState state);
    void setCurrent(int index);
    Record blankRecord() const;

    std::string m_name;
    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<Record> m_records;
    Record m_buffer;
    int m_current = -1; ///< index into m_records, -1 when none
    int m_insertAt = -1; ///< where a new record goes on post
    int m_displayRecord = -1;
    TDataSetState m_state = TDataSetState::dsInactive;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_readOnly = false;
    int m_disableCount = 0;
    std::vector<DataSetListener*> m_listeners;
    RegionalSettings m_settings = RegionalSettings::englishUnitedStates();
};

} // namespace vek
