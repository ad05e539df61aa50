/*
 * Appends named parameters to a list and finds them by a linear scan that ignores ASCII case.
 * Creation does not check for duplicate names; a lookup then returns the earliest one.
 */
#include "platform/core/TParams.h"

#include "platform/core/Exception.h"

namespace vek {
namespace {

// Bytes outside A to Z pass unchanged, so accented letters must match exactly.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool sameName(std::string_view left, std::string_view right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (lowerAscii(left[i]) != lowerAscii(right[i]))
            return false;
    }
    return true;
}

} // namespace

TParam& TParams::createParam(TFieldType dataType, std::string name, TParamType paramType)
{
    return m_items.emplace_back(std::move(name), dataType, paramType);
}

TParam* TParams::findParam(std::string_view name)
{
    for (TParam& param : m_items) {
        if (sameName(param.name(), name))
            return &param;
    }
    return nullptr;
}

const TParam* TParams::findParam(std::string_view name) const
{
    // The non-const overload only reads the list, so sharing its scan modifies nothing here.
    return const_cast<TParams*>(this)->findParam(name);
}

TParam& TParams::paramByName(std::string_view name)
{
    if (TParam* param = findParam(name))
        return *param;
    throw EDatabaseError(formatMessage("Parameter '%s' not found", {name}));
}

} // namespace vek
