#include "screens/DeliveryJournal.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/RegularFile.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/dataset/packet/DataPacket.h"

#include <algorithm>

namespace vek {
namespace {

// The header record is flat: 5 fields give 15 values, and field 2 has its name at 6, its type at 7
// and its size at 8.
constexpr std::size_t kValuesPerField = 3; // name, type, size

bool exists(const std::string& path)
{
    return pathKind(path) != PathKind::Missing;
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    // "/data" and "/data/" lead to the same path; an empty folder gives the bare name.
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Positions of the value kinds in RecordValue.
constexpr std::size_t kIntegerKind = 1;
constexpr std::size_t kRealKind = 2;
constexpr std::size_t kTextKind = 3;
constexpr std::size_t kBooleanKind = 4;
// decode compares index() with these positions, so reordering the variant must stop the build
// here.
static_assert(std::is_same_v<std::variant_alternative_t<kIntegerKind, RecordValue>, std::int64_t>);
static_assert(std::is_same_v<std::variant_alternative_t<kRealKind, RecordValue>, double>);
static_assert(std::is_same_v<std::variant_alternative_t<kTextKind, RecordValue>, std::string>);
static_assert(std::is_same_v<std::variant_alternative_t<kBooleanKind, RecordValue>, bool>);

// The value kind a field of type keeps; nullopt for types the journal does not carry. Dates and
// times are kept as their serial numbers, text blobs as text.
std::optional<std::size_t> journalKindOf(TFieldType type)
{
    switch (vek::valueKindOf(type)) {
    case ValueKind::Text:
        return kTextKind;
    case ValueKind::Whole:
        return kIntegerKind;
    case ValueKind::Real:
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::DateTime:
        return kRealKind;
    case ValueKind::Truth:
        return kBooleanKind;
    case ValueKind::Bytes:
        // Among the byte kinds only text blobs pass; for others the nullopt makes decode refuse
        // the journal.
        if (isTextBlobType(type))
            return kTextKind;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Whether a whole number fits the field's type, so that loading it cannot fail.
bool fitsField(std::int64_t value, TFieldType type)
{
    // 40000 is refused for ftSmallint, which ends at 32767, but fits ftWord, which ends at 65535.
    // Types not listed have no narrower range to check.
    switch (type) {
    case ftSmallint:
        return value >= INT16_MIN && value <= INT16_MAX;
    case ftWord:
        return value >= 0 && value <= UINT16_MAX;
    case ftInteger:
    case ftAutoInc:
        return value >= INT32_MIN && value <= INT32_MAX;
    default:
        return true;
    }
}

// The exception type matters: open answers EReadError by setting the file aside, but EInOutError
// by keeping the name for the next write.
[[noreturn]] void refuse(const std::string& reason)
{
    throw EReadError(reason);
}

} // namespace

DeliveryJournal::DeliveryJournal(FailureLog log, FlushToDisk flush)
    : m_log(std::move(log)), m_flush(flush)
{}

DeliveryJournal::~DeliveryJournal()
{
    // Only stops listening. Without a close before it, the journal file stays and can be
    // recovered.
    detach();
}

std::string DeliveryJournal::slotName(int slot)
{
    // Slot 0 has the plain name; slot 1 gives VEKEntregas2.dat, so the numbers in the names start
    // at 2.
    if (slot == 0)
        return kFileName;
    return "VEKEntregas" + std::to_string(slot + 1) + ".dat";
}

std::string DeliveryJournal::path() const
{
    // Empty while no lock is held, even if m_path still has an earlier name.
    return m_lock ? m_path : std::string();
}

// Writes the field list first, then one record per row. writeIfChanged compares the result byte
// for byte with the previous one, so equal lists must encode equally.
std::string DeliveryJournal::encode(const TClientDataSet& list, bool withRecords)
{
    RecordWriter writer(kMagic, kVersion);
    const int fieldCount = list.fieldCount();
    // Room for typical records at once: numbers of 9 bytes, texts of some 25.
    writer.reserve(static_cast<std::size_t>(withRecords ? list.recordCount() + 1 : 1) *
                   static_cast<std::size_t>(fieldCount) * 24);
    writer.beginRecord(static_cast<std::uint32_t>(fieldCount * static_cast<int>(kValuesPerField)));
    for (int f = 0; f < fieldCount; ++f) {
        const TField& field = list.field(f);
        writer.addText(field.fieldName());
        writer.addInteger(field.dataType());
        writer.addInteger(field.size());
    }
    // The fields read each stored record in turn without moving the cursor.
    auto& reading = const_cast<TClientDataSet&>(list);
    const int shown = list.displayRecord();
    for (int r = 0; withRecords && r < list.recordCount(); ++r) {
        reading.setDisplayRecord(r);
        writer.beginRecord(static_cast<std::uint32_t>(fieldCount));
        for (int f = 0; f < fieldCount; ++f)
            writer.addValue(list.field(f).value());
    }
    // The fields go back to the record they showed before, or the list's readers would see the
    // last one encoded.
    reading.setDisplayRecord(shown);
    return writer.finish();
}

std::string DeliveryJournal::encodeChange(ChangeKind kind, int index,
                                          const std::vector<FieldValue>* values)
{
    RecordWriter writer(kChangeMagic, kVersion);
    const std::size_t valueCount = values ? values->size() : 0;
    writer.reserve(16 + valueCount * 24);
    writer.beginRecord(static_cast<std::uint32_t>(2 + valueCount));
    writer.addInteger(kind);
    writer.addInteger(index);
    for (std::size_t f = 0; f < valueCount; ++f)
        writer.addValue((*values)[f]);
    return writer.finish();
}

namespace {

// Applies one whole change to records; a change that does not fit them throws EReadError.
void applyChange(std::vector<Record>& records, const Record& change, std::size_t valueCount)
{
    const auto* kind = change.size() >= 2 ? std::get_if<std::int64_t>(&change[0]) : nullptr;
    const auto* index = change.size() >= 2 ? std::get_if<std::int64_t>(&change[1]) : nullptr;
    if (!kind || !index)
        refuse("Journal change without its kind and place");
    const auto count = static_cast<std::int64_t>(records.size());
    const bool withValues = *kind == DeliveryJournal::kAdded || *kind == DeliveryJournal::kEdited;
    if (change.size() != (withValues ? 2 + valueCount : 2))
        refuse("Journal change of another field count");
    const std::int64_t last = *kind == DeliveryJournal::kAdded ? count : count - 1;
    if (*kind != DeliveryJournal::kCleared && (*index < 0 || *index > last))
        refuse("Journal change of record " + std::to_string(*index) + " of a list of " +
               std::to_string(count));
    const auto at = records.begin() + static_cast<std::ptrdiff_t>(*index);
    switch (*kind) {
    case DeliveryJournal::kAdded:
        records.emplace(at, change.begin() + 2, change.end());
        break;
    case DeliveryJournal::kEdited:
        at->assign(change.begin() + 2, change.end());
        break;
    case DeliveryJournal::kDeleted:
        records.erase(at);
        break;
    case DeliveryJournal::kCleared:
        records.clear();
        break;
    default:
        refuse("Journal change of an unknown kind");
    }
}

} // namespace

std::vector<Record> DeliveryJournal::replay(std::string_view bytes)
{
    // The whole list first: it was written whole, so it must be whole.
    const std::uint64_t listSize = recordFileSize(
        bytes.substr(0, std::min(bytes.size(), kRecordFileHeaderSize)), kMagic, kVersion);
    if (listSize > bytes.size())
        refuse("Record file cut short");
    std::vector<Record> records =
        readRecordFile(bytes.substr(0, static_cast<std::size_t>(listSize)), kMagic, kVersion);
    if (records.empty())
        refuse("Journal without its field list");
    const std::size_t valueCount = records.front().size() / kValuesPerField;
    const Record header = std::move(records.front());
    records.erase(records.begin());

    // Then the changes, each a checked file of its own. The first that is not whole was cut
    // short by a crash: the list stands as of the change before it.
    std::string_view rest = bytes.substr(static_cast<std::size_t>(listSize));
    while (rest.size() >= kRecordFileHeaderSize) {
        std::vector<Record> change;
        try {
            const std::uint64_t size =
                recordFileSize(rest.substr(0, kRecordFileHeaderSize), kChangeMagic, kVersion);
            if (size > rest.size())
                break;
            change = readRecordFile(rest.substr(0, static_cast<std::size_t>(size)), kChangeMagic,
                                    kVersion);
            rest.remove_prefix(static_cast<std::size_t>(size));
        } catch (const EReadError&) {
            break;
        }
        if (change.size() != 1)
            refuse("Journal change of " + std::to_string(change.size()) + " records");
        applyChange(records, change.front(), valueCount);
    }
    records.insert(records.begin(), header);
    return records;
}

std::vector<Record> DeliveryJournal::decode(std::string_view bytes, const TClientDataSet& layout)
{
    std::vector<Record> records = replay(bytes);
    const Record& header = records.front();
    const auto fieldCount = static_cast<std::size_t>(layout.fieldCount());
    if (header.size() != fieldCount * kValuesPerField)
        refuse("Journal of another field list");
    std::vector<std::size_t> kinds;
    for (std::size_t f = 0; f < fieldCount; ++f) {
        const TField& field = layout.field(static_cast<int>(f));
        const auto* name = std::get_if<std::string>(&header[f * kValuesPerField]);
        const auto* type = std::get_if<std::int64_t>(&header[f * kValuesPerField + 1]);
        const auto* size = std::get_if<std::int64_t>(&header[f * kValuesPerField + 2]);
        if (!name || !type || !size || *name != field.fieldName() || *type != field.dataType() ||
            *size != field.size())
            refuse("Journal of another field list");
        const auto kind = journalKindOf(field.dataType());
        if (!kind)
            refuse("Journal of a field type it cannot hold");
        kinds.push_back(*kind);
    }
    records.erase(records.begin());
    for (const Record& record : records) {
        if (record.size() != fieldCount)
            refuse("Journal record of another field count");
        for (std::size_t f = 0; f < fieldCount; ++f) {
            const RecordValue& value = record[f];
            if (std::holds_alternative<std::monostate>(value))
                continue;
            if (value.index() != kinds[f])
                refuse("Journal value of another type in field '" +
                       layout.field(static_cast<int>(f)).fieldName() + "'");
            const TField& field = layout.field(static_cast<int>(f));
            if (const auto* whole = std::get_if<std::int64_t>(&value);
                whole && !fitsField(*whole, field.dataType()))
                refuse("Journal value out of range in field '" + field.fieldName() + "'");
            const int size = field.size();
            if (const auto* text = std::get_if<std::string>(&value);
                text && size > 0 && text->size() > static_cast<std::size_t>(size))
                refuse("Journal text longer than field '" +
                       layout.field(static_cast<int>(f)).fieldName() + "'");
        }
    }
    return records;
}

// Appends the decoded records through the normal editing calls. If one fails, the list is emptied
// and the failure passed on, so no partial list remains. On an attached list each post could
// rewrite the journal.
void DeliveryJournal::load(TClientDataSet& list, const std::vector<Record>& records)
{
    try {
        for (const Record& record : records) {
            list.append();
            for (std::size_t f = 0; f < record.size(); ++f) {
                TField& field = list.field(static_cast<int>(f));
                std::visit(
                    [&field](const auto& held) {
                        using Held = std::decay_t<decltype(held)>;
                        // Keeps a null apart from 0 or an empty text.
                        if constexpr (std::is_same_v<Held, std::monostate>)
                            field.clear();
                        else if constexpr (std::is_same_v<Held, std::int64_t>)
                            field.setAsLargeInt(held);
                        else if constexpr (std::is_same_v<Held, double>)
                            field.setAsFloat(held);
                        else if constexpr (std::is_same_v<Held, std::string>)
                            field.setAsString(held);
                        else
                            field.setAsBoolean(held);
                    },
                    record[f]);
            }
            list.post();
        }
        list.first();
    } catch (...) {
        // The record being filled is dropped first, then those already posted.
        list.cancel();
        list.emptyDataSet();
        throw;
    }
}

std::vector<Record> DeliveryJournal::open(const std::vector<std::string>& folders,
                                          const TClientDataSet& layout)
{
    detach();
    m_lock.reset();
    m_owned = false;
    m_append.reset();
    m_pending.clear();
    m_wholeDue = false;
    m_fileMissing = false;
    std::optional<EInOutError> lastFailure;
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        try {
            makeFolders(folder);
            // An orphan first: a journal whose lock nobody holds.
            for (int slot = 0; slot < kSlotCount && !m_lock; ++slot) {
                const std::string journal = inFolder(folder, slotName(slot));
                if (!exists(journal))
                    continue;
                if (auto lock = FileLock::tryAcquire(journal + ".lock")) {
                    m_lock = std::move(lock);
                    m_path = journal;
                }
            }
            for (int slot = 0; slot < kSlotCount && !m_lock; ++slot) {
                const std::string journal = inFolder(folder, slotName(slot));
                if (auto lock = FileLock::tryAcquire(journal + ".lock")) {
                    m_lock = std::move(lock);
                    m_path = journal;
                }
            }
            if (!m_lock)
                throw EInOutError("Every journal name of " + folder + " is in use");
        } catch (const EInOutError& failure) {
            lastFailure = failure;
            continue;
        }
        try {
            std::optional<std::string> bytes = readJournal();
            if (!bytes) {
                m_fileMissing = true;
                return {};
            }
            std::vector<Record> records = decode(*bytes, layout);
            if (records.empty())
                discard();
            return records;
        } catch (const EReadError& failure) {
            setAside(failure);
            return {};
        } catch (const EInOutError& failure) {
            // Not readable, yet ours: the next write replaces it.
            report(failure);
            return {};
        }
    }
    if (lastFailure)
        report(EInOutError(std::string("The delivery list will not be kept on disk: ") +
                           lastFailure->what()));
    return {};
}

std::optional<std::string> DeliveryJournal::readJournal()
{
    RegularFile file(m_path);
    if (file.status() == RegularFile::Status::Missing)
        return std::nullopt;
    if (file.status() == RegularFile::Status::NotRegular) {
        setAsideForeign(m_path, file.kind());
        return std::nullopt;
    }
    // The header's length against the file's before anything more is read; the changes after
    // the list make the file longer than the list.
    std::string bytes = file.read(kRecordFileHeaderSize);
    const std::uint64_t declared = recordFileSize(bytes, kMagic, kVersion);
    const std::uint64_t longest = std::max(declared, file.size());
    if (longest > kMaxFileBytes)
        refuse("Journal of " + std::to_string(longest) + " bytes, more than the " +
               std::to_string(kMaxFileBytes) + " a delivery list may take");
    if (declared > file.size())
        refuse("Record file cut short");
    bytes += file.read(static_cast<std::size_t>(file.size() - bytes.size()));
    return bytes;
}

void DeliveryJournal::setAsideForeign(const std::string& path, const std::string& kind)
{
    std::string note;
    try {
        note = "; set aside as " + setAsideFile(path, ".bad");
    } catch (const EInOutError& renameFailure) {
        // A failed rename joins the same log record instead of replacing the first reason.
        note = std::string("; ") + renameFailure.what();
    }
    report(EInOutError(path + " was " + kind + ", not a regular file" + note));
}

void DeliveryJournal::removeName(const std::string& path)
{
    // A folder under the name cannot be removed as a file: it goes aside instead.
    if (pathKind(path) == PathKind::Folder)
        setAsideForeign(path, "a folder");
    else
        removeFile(path);
}

void DeliveryJournal::setAside(const Exception& reason)
{
    if (!m_lock)
        return;
    std::string note;
    try {
        note = "; set aside as " + setAsideFile(m_path, ".bad");
    } catch (const EInOutError& renameFailure) {
        note = std::string("; ") + renameFailure.what();
    }
    // Whatever the list holds is written whole next, even an empty list.
    m_append.reset();
    m_pending.clear();
    m_fileMissing = false;
    m_wholeDue = true;
    report(
        EReadError("The delivery list in " + m_path + " cannot be read: " + reason.what() + note));
}

void DeliveryJournal::attach(TClientDataSet& list)
{
    detach();
    m_list = &list;
    m_owned = true;
    list.addListener(this);
    list.addRecordListener(this);
    // The list as it stands, whole: what the file holds may end in a change cut short.
    m_wholeDue = true;
    writeChanges();
}

void DeliveryJournal::detach()
{
    if (m_list) {
        m_list->removeListener(this);
        m_list->removeRecordListener(this);
    }
    m_list = nullptr;
}

void DeliveryJournal::discard()
{
    if (!m_lock)
        return;
    try {
        removeName(m_path);
        removeName(m_path + ".tmp"); // an older list, kept as the next write's spare
        m_append.reset();
        m_pending.clear();
        m_fileMissing = true;
        m_owned = true;
    } catch (const EInOutError& failure) {
        report(failure);
    }
}

void DeliveryJournal::close()
{
    detach();
    if (!m_lock)
        return;
    // A journal this screen never took over (the question was still open) stays for the next.
    if (m_owned) {
        // Files go while the lock is still held; otherwise another screen could claim the name and
        // lose its new journal.
        discard();
        m_lock->releaseAndRemove();
    }
    m_lock.reset();
    m_owned = false;
}

void DeliveryJournal::dataSetEvent(TClientDataSet& dataSet, DataEvent event, const TField*)
{
    if (event == DataEvent::Destroying && &dataSet == m_list) {
        m_list = nullptr;
        return;
    }
    // Every change of the stored records ends in a DataSetChange in browse state (one for a
    // run of them with controls disabled); edits still in the record buffer are not the list
    // yet.
    if (event == DataEvent::DataSetChange && dataSet.state() == TDataSetState::dsBrowse)
        writeChanges();
}

void DeliveryJournal::recordChanged(RecordChange change, int index,
                                    const std::vector<FieldValue>* values)
{
    if (!m_lock || !m_list || m_wholeDue)
        return;
    switch (change) {
    case RecordChange::Inserted:
        m_pending += encodeChange(kAdded, index, values);
        break;
    case RecordChange::Assigned:
        m_pending += encodeChange(kEdited, index, values);
        break;
    case RecordChange::Erased:
        m_pending += encodeChange(kDeleted, index);
        break;
    case RecordChange::Cleared:
        m_pending += encodeChange(kCleared, -1);
        break;
    case RecordChange::Replaced:
        m_wholeDue = true;
        break;
    }
    // Past the room for changes the list goes whole: the pending changes need not be kept.
    if (m_changeBytes + m_pending.size() > changeRoom())
        m_wholeDue = true;
    if (m_wholeDue)
        m_pending.clear();
}

std::uint64_t DeliveryJournal::changeRoom() const
{
    // As much as the list itself takes, so that writing it whole costs each change a share
    // that does not grow with the list; never past what a reader takes.
    const std::uint64_t room = std::max(kMinChangeBytes, m_listBytes);
    return m_listBytes >= kMaxFileBytes ? 0 : std::min(room, kMaxFileBytes - m_listBytes);
}

void DeliveryJournal::writeChanges()
{
    if (!m_lock || !m_list)
        return;
    if (!m_wholeDue && m_pending.empty())
        return;
    try {
        const bool empty = m_list->isEmpty();
        // Printed, and emptied since (cleared, or deleted row by row, whatever came between):
        // the job is done and nothing is left to recover.
        const bool done = m_printed && empty;
        if (m_fileMissing && empty) {
            // No file reads as an empty list: nothing to write.
        } else if (done) {
            removeName(m_path);
            removeName(m_path + ".tmp");
            m_append.reset();
            m_fileMissing = true;
            m_printed = false;
        } else if (m_wholeDue || m_fileMissing || !m_append) {
            writeWhole();
        } else {
            appendChanges();
        }
        m_pending.clear();
        m_wholeDue = false;
        m_failing = false;
    } catch (const Exception& failure) {
        // What the file holds is not known now: the next change writes the list whole.
        m_pending.clear();
        m_append.reset();
        m_wholeDue = true;
        // One record per run of failures: a full disk must not flood the log at every key.
        if (!m_failing)
            report(EInOutError(std::string("The delivery list cannot be kept on disk: ") +
                               failure.what()));
        m_failing = true;
    }
}

void DeliveryJournal::writeWhole()
{
    m_append.reset();
    const std::string bytes = encode(*m_list);
    for (const std::string& note : replaceFile(m_path, bytes, m_flush))
        report(EInOutError(note));
    m_fileMissing = false;
    m_listBytes = bytes.size();
    m_changeBytes = 0;
    auto file = std::make_unique<AppendFile>(m_path);
    if (!file->isOpen() || file->created()) {
        if (file->created())
            removeFile(m_path); // gone meanwhile: an empty file is no journal
        throw EInOutError(m_path + " cannot be opened to append changes");
    }
    m_append = std::move(file);
}

void DeliveryJournal::appendChanges()
{
    if (!m_append->append(m_pending))
        throw EInOutError(m_path + ": " + m_append->failure());
    if (m_flush == FlushToDisk::Yes && !m_append->flush())
        throw EInOutError(m_path + ": " + m_append->failure());
    m_changeBytes += m_pending.size();
}

void DeliveryJournal::report(const Exception& failure)
{
    if (!m_log)
        return;
    try {
        m_log(failure);
    } catch (...) {
        // The log never adds a failure of its own.
    }
}

} // namespace vek
