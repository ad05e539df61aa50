#pragma once

#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/RowStore.h"
#include "platform/core/dataset/packet/PacketReader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vek {

namespace detail {

/// What a field or a packet value holds, for binding persistent fields: its value kind, with
/// dates and times as one (ValueKind::DateTime).
using ValueClass = ValueKind;

} // namespace detail

/// Takes a packet from a reader (or from a model, or from a statement's rows) into a new store
/// and, without persistent fields, new fields; the data set changes only when the whole packet
/// is in (finish). Its failures are EDatabaseError without the data set's name: the data set
/// adds it.
class TClientDataSet::Loader : public PacketSink
{
public:
    /// check: that the values are of their fields' types, and the fields of packet types.
    /// limit: the most memory the load may hold (0 for none), of which the packet's bytes take
    /// held; past it the load fails with answerLimitText.
    Loader(TClientDataSet& dataSet, bool check, std::size_t limit = 0, std::size_t held = 0)
        : m_dataSet(dataSet), m_check(check), m_limit(limit), m_heldTooMuch(held > limit),
          m_room(limit > held ? limit - held : 0)
    {
    }

    void lcid(int lcid) override { m_lcid = lcid; }
    void fields(const std::vector<PacketField>& fields) override;
    void reserveRows(std::size_t rows) override;
    void reserveText(std::size_t bytes) override;
    void holding(std::size_t bytes) override;
    void row() override
    {
        checkRoom();
        m_store.appendNullRow();
    }
    void value(std::size_t field, const PacketValue& value) override;
    void rowValues(const PacketValue* values, std::size_t count) override;
    void copyValue(std::size_t from, std::size_t to, std::size_t field) override;
    void keepRows(const std::vector<bool>& keep) override { m_store.keepRows(keep); }

    /// What the rows so far hold, with the reader's bookkeeping, within the limit; the store
    /// then grows no further than the room left. Checked before each row and at the end, so a
    /// row's own texts count at the next row or the end.
    void checkRoom();
    /// Puts the packet in place.
    void finish();
    /// Whether a failure was the loader's own (a packet that does not fit the data set).
    bool failed() const { return m_failed; }

private:
    struct Plan
    {
        int target = -1; ///< the data set's field, -1 for a packet field no field takes
        detail::ValueClass from = detail::ValueClass::None;
        detail::ValueClass to = detail::ValueClass::None;
        int fromScale = 0;
        int toScale = 0;
        bool wide = false;         ///< a 64-bit target
        std::size_t textLimit = 0; ///< a text field's size
    };

    [[noreturn]] void fail(const std::string& message);
    [[noreturn]] void tooLarge();
    static bool kindFits(detail::ValueClass from, PacketValue::Kind kind);
    void makeFields();
    /// Persistent fields bind by name; the packet's other fields are left out.
    void bindPersistentFields();
    PacketValue converted(const Plan& plan, const PacketValue& value);

    TClientDataSet& m_dataSet;
    bool m_check;
    std::size_t m_limit;
    bool m_heldTooMuch;
    std::size_t m_room; ///< what the rows may still take
    bool m_persistent = false;
    bool m_failed = false;
    int m_lcid = 0;
    std::vector<PacketField> m_packetFields;
    std::vector<Plan> m_plans;
    std::vector<std::unique_ptr<TField>> m_newFields;
    std::vector<std::size_t> m_longest;
    detail::RowStore m_store;
};

} // namespace vek
