#pragma once

#include "platform/core/base/AppendFile.h"
#include "platform/core/base/AtomicFile.h"
#include "platform/core/base/FileLock.h"
#include "platform/core/base/RecordFile.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/DataSetListener.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

class Exception;
class TClientDataSet;

/// The delivery list on disk, so that a crash of the host does not lose it: "VEKEntregas.dat".
/// The file starts with the whole list, a checked record file written whole (a temporary file,
/// flushed, renamed over the old one): its first record names the list's fields (name, type,
/// size), then one record per list record. Each change after it (a record added, edited,
/// deleted, the list cleared) is appended as a small checked record file of its own and
/// flushed, so that a change costs the same at any length of the list. Once the changes take
/// more room than the list itself (and at least kMinChangeBytes), or one cannot be appended,
/// the list is written whole again. Reading replays the changes in order; the first one that is
/// not whole (cut short by a crash, its checksum wrong) ends the journal, so that the list comes
/// back as of the last whole change. A file of the whole list alone (as earlier versions wrote)
/// reads as it is.
///
/// Each open screen holds a lock on its own journal; a second screen takes the next free name
/// ("VEKEntregas2.dat", ...). A crash drops the lock, and the next screen to open finds the
/// orphaned journal and offers it back. Runs on the thread that changes the list.
class DeliveryJournal : public DataSetListener, public RecordListener
{
public:
    static constexpr const char* kFileName = "VEKEntregas.dat";
    static constexpr std::string_view kMagic = "VEKE";
    /// The magic of a change appended after the list.
    static constexpr std::string_view kChangeMagic = "VEKC";
    static constexpr std::uint32_t kVersion = 1;
    /// The room changes may always take after the list before it is written whole again.
    static constexpr std::uint64_t kMinChangeBytes = std::uint64_t{256} << 10;
    /// What an appended change does, its record's first value; the second is the record index.
    enum ChangeKind : std::int64_t { kAdded = 1, kEdited = 2, kDeleted = 3, kCleared = 4 };
    /// Journals of one folder: at most this many screens at once.
    static constexpr int kSlotCount = 64;
    /// The longest journal read back (some 600,000 deliveries): a longer one is refused unread.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

    /// Where failures go (the error log); never shown. The journal goes on without a file.
    using FailureLog = std::function<void(const Exception&)>;

    explicit DeliveryJournal(FailureLog log, FlushToDisk flush = FlushToDisk::Yes);
    ~DeliveryJournal() override;
    DeliveryJournal(const DeliveryJournal&) = delete;
    DeliveryJournal& operator=(const DeliveryJournal&) = delete;

    /// Takes a journal in the first folder of folders that can be written: an orphaned one
    /// (left by a screen that did not close) before a free name. Returns the records of the
    /// orphan, checked against layout's fields; none when there was no orphan. An orphan that
    /// cannot be read (cut short, altered, another version or field list, a length that
    /// disagrees with its header or passes kMaxFileBytes) is logged, renamed to its name + ".bad"
    /// (".bad.1", ... when earlier ones are there) and gives no records. A journal name held by
    /// something that is not a regular file (a named pipe, a folder, a link) is set aside the
    /// same way and logged, and the journal goes on under its name. When no folder can be
    /// written the failure is logged and the journal stays without a file.
    std::vector<Record> open(const std::vector<std::string>& folders, const TClientDataSet& layout);

    /// Appends records (from open) to list as they were. All or nothing: a record that the list
    /// refuses empties the list again and throws.
    static void load(TClientDataSet& list, const std::vector<Record>& records);

    /// Writes the list now and after every change from here on, until detach().
    void attach(TClientDataSet& list);
    void detach();

    /// The list was printed: the change that next empties it, after any other changes,
    /// removes the journal instead of writing an empty list.
    void listPrinted() { m_printed = true; }

    /// Removes the journal file and keeps the name (the user declined the orphan).
    void discard();
    /// Renames the journal to its name + ".bad" (numbered after earlier ones) and logs why
    /// (reason); for a journal whose records the list refused.
    void setAside(const Exception& reason);
    /// Stops writing, removes the journal and lets its name go (a clean close). A journal that
    /// was never attached nor discarded, an orphan still waiting for the user's answer, stays
    /// for the next screen.
    void close();

    /// The journal's path; empty without one.
    std::string path() const;
    bool hasFile() const { return m_lock.has_value(); }

    /// The file bytes of list in its present state; of its field list alone without records.
    static std::string encode(const TClientDataSet& list, bool withRecords = true);
    /// The bytes of one change appended after the list: kind, the record's index (-1 for a
    /// clear), and for an add or an edit the record's values.
    static std::string encodeChange(ChangeKind kind, int index,
                                    const std::vector<FieldValue>* values = nullptr);
    /// The records of a journal's bytes, its changes replayed; throws EReadError when they are
    /// no journal of layout's fields, or a whole change does not fit the list it changes.
    static std::vector<Record> decode(std::string_view bytes, const TClientDataSet& layout);
    /// The field record and the records of a journal's bytes, its changes replayed, unchecked
    /// against any field list (for tools that dump a journal). Throws EReadError.
    static std::vector<Record> replay(std::string_view bytes);

    /// The file name of journal number slot (0 is kFileName).
    static std::string slotName(int slot);

    void dataSetEvent(TClientDataSet& dataSet, DataEvent event, const TField* field) override;
    void recordChanged(RecordChange change, int index,
                       const std::vector<FieldValue>* values) override;

private:
    void writeChanges();
    void writeWhole();
    void appendChanges();
    /// How many bytes of changes may follow the list before it is written whole again.
    std::uint64_t changeRoom() const;
    std::optional<std::string> readJournal();
    void setAsideForeign(const std::string& path, const std::string& kind);
    void removeName(const std::string& path);
    void report(const Exception& failure);

    FailureLog m_log;
    FlushToDisk m_flush;
    std::optional<FileLock> m_lock;
    std::string m_path;
    TClientDataSet* m_list = nullptr;
    /// Open on the journal after it was written whole, for the changes that follow.
    std::unique_ptr<AppendFile> m_append;
    std::uint64_t m_listBytes = 0;   ///< the whole list at the start of the file
    std::uint64_t m_changeBytes = 0; ///< the changes appended after it
    std::string m_pending;           ///< changes made since the last write, encoded
    bool m_wholeDue = false;         ///< the next write is of the whole list
    bool m_fileMissing = false;      ///< no file: an empty list, as a reader sees it
    bool m_owned = false;            ///< attached or discarded: the journal is this screen's own
    bool m_printed = false;
    bool m_failing = false;
};

} // namespace vek
