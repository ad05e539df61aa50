/*
 * Fills a client data set from a packet that arrives piece by piece. Control runs from fields,
 * which plans where the values of each packet field go, through the rows, to finish, which moves
 * the collected fields and store into the data set. With persistent fields a value passes through
 * converted on its way to the store. Without them it goes in unchanged, and m_longest gathers the
 * text lengths that finish needs for sizing. Memory is budgeted in m_room, which holding shrinks
 * and checkRoom compares with the store.
 */
#include "platform/core/dataset/ClientDataSet_p.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"
#include "platform/core/dataset/BCDField.h"
#include "platform/core/dataset/DataSetListener.h"
#include "platform/core/dataset/Field_p.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/dataset/packet/Packet_p.h"
#include "platform/core/text/AsciiCase.h"

#include <algorithm>
#include <limits>

namespace vek {

namespace {

using detail::ValueClass;

ValueClass classOf(TFieldType type)
{
    // Date and Time fold into DateTime, so a date in the packet can bind to a date-and-time field
    // and the other way round.
    const ValueKind kind = valueKindOf(type);
    return kind == ValueKind::Date || kind == ValueKind::Time ? ValueKind::DateTime : kind;
}

std::string typeNameOf(TFieldType type)
{
    // Drops the first two characters of the name for use in messages; substr throws if the name is
    // shorter than that.
    return std::string(fieldTypeName(type).substr(2));
}

// Whether a value of the packet's class may be read into a field of the field's class.
bool converts(ValueClass from, ValueClass to, TFieldType fromType)
{
    // Equal classes fit even when their types differ; converted still checks ranges and scales.
    // The pairs below are one-way where precision could be lost: Whole may become Real, but Real
    // is never taken into Whole or Decimal.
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

void TClientDataSet::Loader::fail(const std::string& message)
{
    // Set before the throw, so that whoever catches the error can ask failed() whether it came
    // from here or from elsewhere.
    m_failed = true;
    throw EDatabaseError(message);
}

void TClientDataSet::Loader::tooLarge()
{
    // Kept on the data set rather than the loader, which tells this failure apart from the others
    // that go through fail.
    m_dataSet.m_loadOverLimit = true;
    fail(answerLimitText(m_limit));
}

void TClientDataSet::Loader::checkRoom()
{
    // This test has to come first: with a limit of 0, m_room is 0 too and m_heldTooMuch may be
    // set, yet nothing is restricted.
    if (m_limit == 0)
        return;
    if (m_heldTooMuch || m_store.bytesUsed() > m_room)
        tooLarge();
    m_store.reserveRowWithin(m_room);
}

void TClientDataSet::Loader::reserveRows(std::size_t rows)
{
    // A hint never reserves past the limit: rows of nothing but NULLs cost their cells.
    if (m_limit > 0 && m_store.bytesPerRow() > 0)
        rows = std::min(rows, m_room / m_store.bytesPerRow() + 1);
    // With a room of 1000 bytes and 64 bytes per row, a hint of 50000 rows is cut to 1000 / 64 + 1
    // = 16. The test for a positive row size also keeps the division from dividing by zero.
    m_store.reserve(rows);
}

void TClientDataSet::Loader::reserveText(std::size_t bytes)
{
    if (m_limit > 0)
        bytes = std::min(bytes, m_room);
    m_store.reserveText(bytes);
}

void TClientDataSet::Loader::holding(std::size_t bytes)
{
    if (m_limit == 0)
        return;
    if (bytes > m_room)
        tooLarge();
    // The comparison above guarantees bytes <= m_room, so this unsigned subtraction cannot wrap
    // round to a huge room.
    m_room -= bytes;
}

void TClientDataSet::Loader::fields(const std::vector<PacketField>& fields)
{
    // Run before any field is made, so a packet whose own bytes already exceed the limit fails at
    // once.
    checkRoom();
    m_packetFields = fields;
    m_persistent = std::any_of(m_dataSet.m_fields.begin(), m_dataSet.m_fields.end(),
                               [](const auto& field) { return field->persistent(); });
    if (m_persistent)
        bindPersistentFields();
    else
        makeFields();
    // The store has one column per target field, not per packet field: with persistent fields,
    // unbound packet fields get no column.
    m_store.reset(m_persistent ? m_dataSet.m_fields.size() : m_newFields.size());
}

void TClientDataSet::Loader::value(std::size_t field, const PacketValue& value)
{
    // Plans are indexed by the packet's field number, while plan.target is the column in the
    // store. The two are equal only when the fields were made from the packet.
    const Plan& plan = m_plans[field];
    if (plan.target < 0)
        return;
    if (m_check && !kindFits(plan.from, value.kind))
        fail(formatMessage("A value of field '%s' is not of its type %s",
                           {m_packetFields[field].name, typeNameOf(m_packetFields[field].type)}));
    const auto target = static_cast<std::size_t>(plan.target);
    if (!m_persistent) {
        if (value.kind == PacketValue::Kind::Text)
            m_longest[target] = std::max(m_longest[target], value.text.size());
        m_store.setInLastRow(target, value);
        return;
    }
    // converted may throw after the row was added; that row sits only in the loader's own store,
    // not in the data set.
    m_store.setInLastRow(target, converted(plan, value));
}

void TClientDataSet::Loader::rowValues(const PacketValue* values, std::size_t count)
{
    checkRoom();
    // Without persistent fields every packet field is the field of its number, taken as
    // it comes: the whole row at once.
    if (m_persistent || m_check || count != m_store.fieldCount()) {
        // Persistent fields need converted and checked loads need kindFits, and both are reached
        // through value. The count matters because appendRow gets a bare pointer and no length.
        PacketSink::rowValues(values, count);
        return;
    }
    for (std::size_t f = 0; f < count; ++f)
        if (values[f].kind == PacketValue::Kind::Text)
            m_longest[f] = std::max(m_longest[f], values[f].text.size());
    m_store.appendRow(values);
}

void TClientDataSet::Loader::copyValue(std::size_t from, std::size_t to, std::size_t field)
{
    // The source row's value was converted and its length counted when it was stored, so neither
    // is repeated here.
    if (m_plans[field].target >= 0)
        m_store.copyValue(from, to, static_cast<std::size_t>(m_plans[field].target));
}

void TClientDataSet::Loader::finish()
{
    // The limit is not tested here; a caller that wants the last row's texts counted calls
    // checkRoom first. The loader's store and new fields are moved out, so it cannot be used for a
    // second packet.
    TClientDataSet& data = m_dataSet;
    if (!m_persistent) {
        for (std::size_t f = 0; f < m_newFields.size(); ++f) {
            TField& field = *m_newFields[f];
            field.m_index = static_cast<int>(f);
            // A text field is never shorter than a value it holds: nothing is cut.
            if (dynamic_cast<TStringField*>(&field))
                field.m_size = static_cast<int>(std::min<std::size_t>(
                    std::max<std::size_t>(
                        {static_cast<std::size_t>(std::max(field.m_size, 0)), m_longest[f], 1}),
                    static_cast<std::size_t>(std::numeric_limits<int>::max())));
        }
        data.m_fields = std::move(m_newFields);
    }
    data.m_store = std::move(m_store);
    data.m_hasRecords = true;
    data.m_lcid = m_lcid;
    // Caches go before the notifications, so listeners that read the data set in response do not
    // meet values from the old store.
    data.dropCaches();
    data.recordChanged(RecordChange::Replaced);
    data.notify(DataEvent::LayoutChange);
}

bool TClientDataSet::Loader::kindFits(ValueClass from, PacketValue::Kind kind)
{
    // Decimals travel as unscaled whole numbers, dates and times as reals, and bytes as text. A
    // class not listed is refused.
    switch (from) {
    case ValueClass::Whole:
    case ValueClass::Decimal:
        return kind == PacketValue::Kind::Whole;
    case ValueClass::Real:
    case ValueClass::DateTime:
        return kind == PacketValue::Kind::Real;
    case ValueClass::Truth:
        return kind == PacketValue::Kind::Truth;
    case ValueClass::Text:
    case ValueClass::Bytes:
        return kind == PacketValue::Kind::Text;
    default:
        return false;
    }
}

void TClientDataSet::Loader::makeFields()
{
    // Appends to m_plans and m_newFields, so both must be empty on entry. Plan f and field f
    // belong to packet field f, which lets rowValues store a row without looking at the plans.
    for (std::size_t f = 0; f < m_packetFields.size(); ++f) {
        const PacketField& source = m_packetFields[f];
        if (m_check && !isPacketFieldType(source.type))
            fail(formatMessage("Field '%s' is of an unknown type", {source.name}));
        if (source.name.empty())
            fail("Field name missing");
        for (const auto& made : m_newFields)
            if (equalsNoCase(made->fieldName(), source.name))
                fail(formatMessage("Duplicate field name '%s'", {source.name}));
        std::unique_ptr<TField> field;
        switch (classOf(source.type)) {
        case ValueClass::Text:
            field = std::make_unique<TStringField>(m_dataSet, source.name, std::max(source.size, 0),
                                                   source.type);
            break;
        case ValueClass::Decimal:
            field = std::make_unique<TBCDField>(m_dataSet, source.name, source.size, source.scale,
                                                source.type);
            break;
        default:
            field = m_dataSet.makeField(source.name, source.type, source.size);
            break;
        }
        // fields looks for persistent fields in the data set to choose its path; the ones made
        // here must not count as such on the next load.
        field->m_persistent = false;
        field->setReadOnly((source.attributes & PacketFieldReadOnly) != 0);
        field->setVisible((source.attributes & PacketFieldHidden) == 0);
        field->setRequired((source.attributes & PacketFieldRequired) != 0);
        Plan plan;
        plan.target = static_cast<int>(f);
        plan.from = plan.to = classOf(source.type);
        m_plans.push_back(plan);
        m_newFields.push_back(std::move(field));
    }
    m_longest.assign(m_newFields.size(), 0);
}

void TClientDataSet::Loader::bindPersistentFields()
{
    // Starts with target -1 throughout, so a packet field that no persistent field claims is
    // skipped by value and copyValue.
    m_plans.assign(m_packetFields.size(), Plan{});
    const auto& fields = m_dataSet.m_fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField& field = *fields[i];
        // The packet's field count serves as "not found". The search ignores case and stops at the
        // first match.
        std::size_t source = m_packetFields.size();
        for (std::size_t f = 0; f < m_packetFields.size() && source == m_packetFields.size(); ++f)
            if (equalsNoCase(m_packetFields[f].name, field.fieldName()))
                source = f;
        if (source == m_packetFields.size())
            fail(formatMessage("Field '%s' not found", {field.fieldName()}));
        const PacketField& from = m_packetFields[source];
        Plan& plan = m_plans[source];
        plan.target = static_cast<int>(i);
        plan.from = classOf(from.type);
        plan.to = classOf(field.dataType());
        plan.fromScale = from.scale;
        // For a decimal field size() is the scale; for a text field the same number is the length
        // limit below.
        plan.toScale = field.size();
        plan.wide = field.dataType() == ftLargeint;
        plan.textLimit = static_cast<std::size_t>(std::max(field.size(), 0));
        if (!converts(plan.from, plan.to, from.type))
            fail(formatMessage(
                "Type mismatch for field '%s', expecting: %s actual: %s",
                {field.fieldName(), typeNameOf(field.dataType()), typeNameOf(from.type)}));
    }
}

PacketValue TClientDataSet::Loader::converted(const Plan& plan, const PacketValue& value)
{
    // fail throws, so this never returns and the code after each call may rely on the value being
    // in range.
    const auto outOfRange = [&] {
        fail(formatMessage(
            "A value of the data packet does not fit field '%s'",
            {m_dataSet.m_fields[static_cast<std::size_t>(plan.target)]->fieldName()}));
    };
    switch (plan.to) {
    case ValueClass::Whole: {
        std::int64_t whole = value.whole;
        if (plan.from == ValueClass::Decimal) {
            const std::int64_t divisor = detail::powerOfTen(plan.fromScale);
            // Only exact whole numbers pass: at scale 2, 1200 becomes 12, while 1250 (12.50) fails
            // rather than being rounded.
            if (whole % divisor != 0)
                outOfRange();
            whole /= divisor;
        }
        if (!plan.wide && (whole < std::numeric_limits<std::int32_t>::min() ||
                           whole > std::numeric_limits<std::int32_t>::max()))
            outOfRange();
        return PacketValue::ofWhole(whole);
    }
    case ValueClass::Real:
        if (plan.from == ValueClass::Decimal)
            return PacketValue::ofReal(static_cast<double>(value.whole) /
                                       static_cast<double>(detail::powerOfTen(plan.fromScale)));
        if (plan.from == ValueClass::Whole)
            return PacketValue::ofReal(static_cast<double>(value.whole));
        return value;
    case ValueClass::Decimal: {
        const int fromScale = plan.from == ValueClass::Decimal ? plan.fromScale : 0;
        std::int64_t unscaled = value.whole;
        if (plan.toScale >= fromScale) {
            const std::int64_t factor = detail::powerOfTen(plan.toScale - fromScale);
            // Tested by division before multiplying, since signed overflow is undefined. From
            // scale 1 to scale 4 the factor is 1000, so 125 (12.5) becomes 125000.
            if (unscaled > std::numeric_limits<std::int64_t>::max() / factor ||
                unscaled < std::numeric_limits<std::int64_t>::min() / factor)
                outOfRange();
            unscaled *= factor;
        } else {
            const std::int64_t divisor = detail::powerOfTen(fromScale - plan.toScale);
            const std::int64_t rest = unscaled % divisor;
            unscaled /= divisor;
            // Rounds halves away from zero. From scale 4 to 2 the divisor is 100: 12345 leaves 45
            // and gives 123, 12350 leaves 50 and gives 124, and -12350 gives -124. The remainder
            // carries the sign, which still works when the quotient is 0.
            if ((rest < 0 ? -rest : rest) * 2 >= divisor)
                unscaled += rest < 0 ? -1 : 1;
        }
        return PacketValue::ofWhole(unscaled);
    }
    case ValueClass::Text:
        // Too long a text is cut without an error, unlike a number out of range; a limit of 0
        // leaves it empty.
        if (value.text.size() > plan.textLimit)
            return PacketValue::ofText(value.text.substr(0, plan.textLimit));
        return value;
    default:
        return value;
    }
}

} // namespace vek
