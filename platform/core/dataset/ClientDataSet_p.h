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

/// What a field or a packet value holds, for binding persistent fields.
enum class ValueClass { Whole, Truth, Real, Decimal, DateTime, Text, Bytes, Other };

} // namespace detail

/// Takes a packet from a reader (or from a model, or from a statement's rows) into a new store
/// and, without persistent fields, new fields; the data set changes only when the whole packet
/// is in (finish). Its failures are EDatabaseError without the data set's name: the data set
/// adds it.
class TClientDataSet::Loader : public PacketSink
{
public:
    /// check: that the values are of their fields' types, and the fields of packet types.
    Loader(TClientDataSet& dataSet, bool check) : m_dataSet(dataSet), m_check(check) {}

    void lcid(int lcid) override { m_lcid = lcid; }
    void fields(const std::vector<PacketField>& fields) override;
    void reserveRows(std::size_t rows) override { m_store.reserve(rows); }
    void reserveText(std::size_t bytes) override { m_store.reserveText(bytes); }
    void row() override { m_store.appendNullRow(); }
    void value(std::size_t field, const PacketValue& value) override;
    void rowValues(const PacketValue* values, std::size_t count) override;
    void copyValue(std::size_t from, std::size_t to, std::size_t field) override;
    void keepRows(const std::vector<bool>& keep) override { m_store.keepRows(keep); }

    /// Puts the packet in place.
    void finish();
    /// Whether a failure was the loader's own (a packet that does not fit the data set).
    bool failed() const { return m_failed; }

private:
    struct Plan
    {
        int target = -1; ///< the data set's field, -1 for a packet field no field takes
        detail::ValueClass from = detail::ValueClass::Other;
        detail::ValueClass to = detail::ValueClass::Other;
        int fromScale = 0;
        int toScale = 0;
        bool wide = false;         ///< a 64-bit target
        std::size_t textLimit = 0; ///< a text field's size
    };

    [[noreturn]] void fail(const std::string& message);
    static bool kindFits(detail::ValueClass from, PacketValue::Kind kind);
    void makeFields();
    /// Persistent fields bind by name; the packet's other fields are left out.
    void bindPersistentFields();
    PacketValue converted(const Plan& plan, const PacketValue& value);

    TClientDataSet& m_dataSet;
    bool m_check;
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
