#include "platform/core/dataset/ClientDataSet.h"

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
    auto field =
        std::make_unique<FieldClass>(*this, fieldName, std::forward<Arguments>(arguments)...);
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
    case ftBCD:
    case ftFMTBcd:
        // size is the scale, as the platform's BCD fields count it.
        if (size < 0 || size > 18)
            databaseError(formatMessage("Invalid field size for field '%s'", {fieldName}));
        return addFieldOf<TBCDField>(fieldName, 18, size, type);
    case ftGuid:
        return addFieldOf<TStringField>(fieldName, size > 0 ? size : 38, type);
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
        return addFieldOf<TBlobField>(fieldName, type, size);
    default:
        databaseError(formatMessage("Field '%s' is of an unknown type", {fieldName}));
    }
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
    m_hasRecords = true;
    setActive(true);
}

void TClientDataSet::setActive(bool active)
{
    if (active == this->active())
        return;
    if (active) {
        if (!m_hasRecords) {
            if (!m_hasPacketBytes)
                missingDataError();
            // The kept packet is read now; when it cannot be read it stays kept.
            DataPacket packet;
            try {
                packet = readPacket(m_packetBytes);
            } catch (const EDatabaseError& failure) {
                databaseError(failure.what());
            }
            takePacket(std::move(packet), false);
            std::string().swap(m_packetBytes);
            m_hasPacketBytes = false;
        }
        m_state = TDataSetState::dsBrowse;
        setCurrent(m_records.empty() ? -1 : 0);
        m_bof = true;
        m_eof = m_records.empty();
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
    if (listener &&
        std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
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
    if (m_displayRecord >= 0 &&
        !(m_state == TDataSetState::dsEdit && m_displayRecord == m_current)) {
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

// ---- The data packet.

namespace {

// What a field or a packet value holds, for binding persistent fields.
enum class ValueClass { Whole, Truth, Real, Decimal, DateTime, Text, Bytes, Other };

ValueClass classOf(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return ValueClass::Whole;
    case ftBoolean:
        return ValueClass::Truth;
    case ftFloat:
    case ftCurrency:
        return ValueClass::Real;
    case ftBCD:
    case ftFMTBcd:
        return ValueClass::Decimal;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return ValueClass::DateTime;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
        return ValueClass::Text;
    default:
        return isPacketFieldType(type) ? ValueClass::Bytes : ValueClass::Other;
    }
}

std::string typeNameOf(TFieldType type)
{
    return std::string(fieldTypeName(type).substr(2));
}

// Whether a value of the packet's class may be read into a field of the field's class.
bool converts(ValueClass from, ValueClass to, TFieldType fromType)
{
    if (from == to)
        return true;
    switch (to) {
    case ValueClass::Whole:
        return from == ValueClass::Decimal;
    case ValueClass::Real:
        return from == ValueClass::Whole || from == ValueClass::Decimal;
    case ValueClass::Decimal:
        return from == ValueClass::Whole;
    case ValueClass::Text:
        return from == ValueClass::Bytes && isTextBlobType(fromType);
    case ValueClass::Bytes:
        return from == ValueClass::Text;
    default:
        return false;
    }
}

} // namespace

void TClientDataSet::missingDataError() const
{
    databaseError("Provedor de dados ou base de dados perdidos");
}

void TClientDataSet::dropData()
{
    m_records.clear();
    m_records.shrink_to_fit();
    m_hasRecords = false;
    std::string().swap(m_packetBytes);
    m_hasPacketBytes = false;
}

void TClientDataSet::takePacket(DataPacket packet, bool check)
{
    const std::size_t packetFields = packet.fields.size();
    for (std::size_t r = 0; r < packet.rows.size(); ++r)
        if (packet.rows[r].size() != packetFields)
            databaseError(
                formatMessage("Row %s of the data packet has %s values for %s fields",
                              {std::to_string(r + 1), std::to_string(packet.rows[r].size()),
                               std::to_string(packetFields)}));
    const bool persistent = std::any_of(m_fields.begin(), m_fields.end(),
                                        [](const auto& field) { return field->persistent(); });
    if (!persistent) {
        if (check)
            for (std::size_t f = 0; f < packetFields; ++f) {
                const PacketField& field = packet.fields[f];
                if (!isPacketFieldType(field.type))
                    databaseError(formatMessage("Field '%s' is of an unknown type", {field.name}));
                const ValueClass kind = classOf(field.type);
                for (const auto& row : packet.rows) {
                    const FieldValue& value = row[f];
                    const bool fits =
                        std::holds_alternative<std::monostate>(value) ||
                        ((kind == ValueClass::Whole || kind == ValueClass::Decimal) &&
                         std::holds_alternative<std::int64_t>(value)) ||
                        (kind == ValueClass::Truth && std::holds_alternative<bool>(value)) ||
                        ((kind == ValueClass::Real || kind == ValueClass::DateTime) &&
                         std::holds_alternative<double>(value)) ||
                        ((kind == ValueClass::Text || kind == ValueClass::Bytes) &&
                         std::holds_alternative<std::string>(value));
                    if (!fits)
                        databaseError(formatMessage("A value of field '%s' is not of its type %s",
                                                    {field.name, typeNameOf(field.type)}));
                }
            }
        // The fields come from the packet, replacing those of the previous one.
        m_fields.clear();
        for (std::size_t f = 0; f < packetFields; ++f) {
            const PacketField& source = packet.fields[f];
            TField* field = nullptr;
            switch (classOf(source.type)) {
            case ValueClass::Text: {
                std::size_t longest = 1;
                for (const auto& row : packet.rows)
                    if (const auto* text = std::get_if<std::string>(&row[f]))
                        longest = std::max(longest, text->size());
                // Never shorter than a value it holds: nothing of the packet is cut.
                const auto size = static_cast<int>(std::min<std::size_t>(
                    std::max<std::size_t>(static_cast<std::size_t>(std::max(source.size, 0)),
                                          longest),
                    static_cast<std::size_t>(std::numeric_limits<int>::max())));
                field = &addFieldOf<TStringField>(source.name, size, source.type);
                break;
            }
            case ValueClass::Decimal:
                field = &addFieldOf<TBCDField>(source.name, source.size, source.scale, source.type);
                break;
            default:
                field = &addField(source.name, source.type, source.size);
                break;
            }
            field->m_persistent = false;
            field->setReadOnly((source.attributes & PacketFieldReadOnly) != 0);
            field->setVisible((source.attributes & PacketFieldHidden) == 0);
            field->setRequired((source.attributes & PacketFieldRequired) != 0);
        }
        m_records = std::move(packet.rows);
    } else {
        // Persistent fields bind by name; the packet's other fields are left out.
        struct Binding
        {
            std::size_t source;
            ValueClass from;
            ValueClass to;
            int fromScale;
        };
        std::vector<Binding> bindings;
        for (const auto& field : m_fields) {
            std::size_t source = packetFields;
            for (std::size_t f = 0; f < packetFields && source == packetFields; ++f)
                if (equalsNoCase(packet.fields[f].name, field->fieldName()))
                    source = f;
            if (source == packetFields)
                databaseError(formatMessage("Field '%s' not found", {field->fieldName()}));
            const PacketField& from = packet.fields[source];
            const ValueClass fromClass = classOf(from.type);
            const ValueClass toClass = classOf(field->dataType());
            if (!converts(fromClass, toClass, from.type))
                databaseError(formatMessage(
                    "Type mismatch for field '%s', expecting: %s actual: %s",
                    {field->fieldName(), typeNameOf(field->dataType()), typeNameOf(from.type)}));
            bindings.push_back({source, fromClass, toClass, from.scale});
        }
        std::vector<Record> records;
        records.reserve(packet.rows.size());
        for (auto& row : packet.rows) {
            Record record(m_fields.size());
            for (std::size_t i = 0; i < m_fields.size(); ++i) {
                const Binding& binding = bindings[i];
                const TField& field = *m_fields[i];
                FieldValue& value = row[binding.source];
                if (std::holds_alternative<std::monostate>(value))
                    continue;
                const auto outOfRange = [&] {
                    databaseError(formatMessage(
                        "A value of the data packet does not fit field '%s'", {field.fieldName()}));
                };
                if (binding.to == ValueClass::Whole) {
                    std::int64_t whole = detail::wholeOf(value);
                    if (binding.from == ValueClass::Decimal) {
                        const std::int64_t divisor = detail::powerOfTen(binding.fromScale);
                        if (whole % divisor != 0)
                            outOfRange();
                        whole /= divisor;
                    }
                    if (field.dataType() != ftLargeint &&
                        (whole < std::numeric_limits<std::int32_t>::min() ||
                         whole > std::numeric_limits<std::int32_t>::max()))
                        outOfRange();
                    record[i] = whole;
                } else if (binding.to == ValueClass::Real && binding.from == ValueClass::Decimal) {
                    record[i] = static_cast<double>(std::get<std::int64_t>(value)) /
                                static_cast<double>(detail::powerOfTen(binding.fromScale));
                } else if (binding.to == ValueClass::Real) {
                    record[i] = detail::floatOf(value);
                } else if (binding.to == ValueClass::Decimal) {
                    const int fromScale =
                        binding.from == ValueClass::Decimal ? binding.fromScale : 0;
                    const int toScale = field.size();
                    std::int64_t unscaled = std::get<std::int64_t>(value);
                    if (toScale >= fromScale) {
                        const std::int64_t factor = detail::powerOfTen(toScale - fromScale);
                        if (unscaled > std::numeric_limits<std::int64_t>::max() / factor ||
                            unscaled < std::numeric_limits<std::int64_t>::min() / factor)
                            outOfRange();
                        unscaled *= factor;
                    } else {
                        const std::int64_t divisor = detail::powerOfTen(fromScale - toScale);
                        const std::int64_t rest = unscaled % divisor;
                        unscaled /= divisor;
                        if ((rest < 0 ? -rest : rest) * 2 >= divisor)
                            unscaled += rest < 0 ? -1 : 1;
                    }
                    record[i] = unscaled;
                } else if (binding.to == ValueClass::Text) {
                    auto& text = std::get<std::string>(value);
                    if (text.size() > static_cast<std::size_t>(field.size()))
                        text.resize(static_cast<std::size_t>(field.size()));
                    record[i] = std::move(text);
                } else {
                    record[i] = std::move(value);
                }
            }
            records.push_back(std::move(record));
        }
        m_records = std::move(records);
    }
    m_hasRecords = true;
    m_lcid = packet.lcid;
    notify(DataEvent::LayoutChange);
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

DataPacket TClientDataSet::data() const
{
    if (!m_hasRecords) {
        if (!m_hasPacketBytes)
            missingDataError();
        try {
            return readPacket(m_packetBytes);
        } catch (const EDatabaseError& failure) {
            databaseError(failure.what());
        }
    }
    DataPacket packet;
    packet.fields.reserve(m_fields.size());
    for (const auto& field : m_fields) {
        PacketField description;
        description.name = field->fieldName();
        description.type = field->dataType();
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
    packet.rows = m_records;
    packet.lcid = m_lcid;
    return packet;
}

void TClientDataSet::setXmlData(std::string text)
{
    close();
    dropData();
    if (text.empty())
        return;
    m_packetBytes = std::move(text);
    m_hasPacketBytes = true;
    setActive(true);
}

std::string TClientDataSet::xmlData() const
{
    try {
        return writeXmlPacket(data());
    } catch (const EDatabaseError& failure) {
        const std::string message = failure.what();
        if (!m_name.empty() && message.rfind(m_name + ": ", 0) == 0)
            throw;
        databaseError(message);
    }
}

void TClientDataSet::loadFromStream(std::istream& stream)
{
    close();
    dropData();
    std::string bytes;
    if (std::streambuf* buffer = stream.rdbuf()) {
        // Every byte from the position to the end, in large pieces.
        const auto here = stream.tellg();
        if (here != std::istream::pos_type(-1)) {
            stream.seekg(0, std::ios::end);
            const auto end = stream.tellg();
            stream.seekg(here);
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
    if (bytes.empty())
        missingDataError();
    m_packetBytes = std::move(bytes);
    m_hasPacketBytes = true;
    setActive(true);
}

void TClientDataSet::saveToStream(std::ostream& stream, PacketEncoding encoding) const
{
    const std::string bytes = writePacket(data(), encoding);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vek
