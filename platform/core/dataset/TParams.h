#pragma once

#include "platform/core/dataset/TParam.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace vek {

/// The ordered parameter list of a query. References to its parameters stay valid while
/// parameters are added; clear() invalidates them. Names are compared without regard to the
/// case of A to Z; two parameters may share a name.
class TParams
{
public:
    std::size_t count() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    /// The parameter at index (from 0); the index must be below count().
    TParam& operator[](std::size_t index) { return m_items[index]; }
    const TParam& operator[](std::size_t index) const { return m_items[index]; }

    /// Appends a parameter with no value and returns it.
    TParam& createParam(TFieldType dataType, std::string name, TParamType paramType);
    /// The first parameter of that name, or nullptr.
    TParam* findParam(std::string_view name);
    const TParam* findParam(std::string_view name) const;
    /// The first parameter of that name; throws EDatabaseError "Parameter '<name>' not found".
    TParam& paramByName(std::string_view name);
    void clear() { m_items.clear(); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::deque<TParam> m_items;
};

} // namespace vek
