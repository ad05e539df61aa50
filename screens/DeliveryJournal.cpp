#include "screens/DeliveryJournal.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/RegularFile.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/dataset/packet/DataPacket.h"

namespace vek {
namespace {

constexpr std::size_t kValuesPerField = 3; // name, type, size

bool exists(const std::string& path)
{
    return pathKind(path) != PathKind::Missing;
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Positions of the value kinds in RecordValue.
constexpr std::size_t kIntegerKind = 1;
constexpr std::size_t kRealKind = 2;
constexpr std::size_t kTextKind = 3;
constexpr std::size_t kBooleanKind = 4;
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
    detach();
}

std::string DeliveryJournal::slotName(int slot)
{
    if (slot == 0)
        return kFileName;
    return "VEKEntregas" + std::to_string(slot + 1) + ".dat";
}

std::string DeliveryJournal::path() const
{
    return m_lock ? m_path : std::string();
}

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
    reading.setDisplayRecord(shown);
    return writer.finish();
}

std::vector<Record> DeliveryJournal::decode(std::string_view bytes, const TClientDataSet& layout)
{
    std::vector<Record> records = readRecordFile(bytes, kMagic, kVersion);
    if (records.empty())
        refuse("Journal without its field list");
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
    m_onDisk.reset();
    m_emptyList = encode(layout, false);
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
                m_onDisk = m_emptyList;
                return {};
            }
            std::vector<Record> records = decode(*bytes, layout);
            m_onDisk = std::move(bytes);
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
    // The header's length against the file's before anything more is read.
    std::string bytes = file.read(kRecordFileHeaderSize);
    const std::uint64_t declared = recordFileSize(bytes, kMagic, kVersion);
    if (declared > kMaxFileBytes)
        refuse("Journal of " + std::to_string(declared) + " bytes, more than the " +
               std::to_string(kMaxFileBytes) + " a delivery list may take");
    if (declared > file.size())
        refuse("Record file cut short");
    if (declared < file.size())
        refuse("Record file longer than its header says");
    bytes += file.read(static_cast<std::size_t>(declared - bytes.size()));
    return bytes;
}

void DeliveryJournal::setAsideForeign(const std::string& path, const std::string& kind)
{
    std::string note;
    try {
        note = "; set aside as " + setAsideFile(path, ".bad");
    } catch (const EInOutError& renameFailure) {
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
    m_onDisk.reset();
    report(
        EReadError("The delivery list in " + m_path + " cannot be read: " + reason.what() + note));
}

void DeliveryJournal::attach(TClientDataSet& list)
{
    detach();
    m_list = &list;
    m_owned = true;
    list.addListener(this);
    writeIfChanged();
}

void DeliveryJournal::detach()
{
    if (m_list)
        m_list->removeListener(this);
    m_list = nullptr;
}

void DeliveryJournal::discard()
{
    if (!m_lock)
        return;
    try {
        removeName(m_path);
        removeName(m_path + ".tmp"); // an older list, kept as the next write's spare
        m_onDisk = m_emptyList;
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
    // Every change of the stored records ends in a DataSetChange in browse state; edits still
    // in the record buffer are not the list yet.
    if (event == DataEvent::DataSetChange && dataSet.state() == TDataSetState::dsBrowse)
        writeIfChanged();
}

void DeliveryJournal::writeIfChanged()
{
    if (!m_lock || !m_list)
        return;
    try {
        std::string bytes = encode(*m_list);
        if (m_onDisk && *m_onDisk == bytes)
            return;
        // Printed, and emptied since (cleared, or deleted row by row, whatever came between):
        // the job is done and nothing is left to recover.
        const bool done = m_printed && m_list->isEmpty();
        if (done) {
            removeName(m_path);
            removeName(m_path + ".tmp");
        } else {
            for (const std::string& note : replaceFile(m_path, bytes, m_flush))
                report(EInOutError(note));
        }
        m_onDisk = std::move(bytes);
        if (done)
            m_printed = false;
        m_failing = false;
    } catch (const Exception& failure) {
        // One record per run of failures: a full disk must not flood the log at every key.
        if (!m_failing)
            report(EInOutError(std::string("The delivery list cannot be kept on disk: ") +
                               failure.what()));
        m_failing = true;
    }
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
