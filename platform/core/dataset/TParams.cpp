/*
 * Adds query parameters and looks them up by name with a linear search, so among equal names the
 * one added first wins.
 */
#include "platform/core/dataset/TParams.h"

#include "platform/core/base/Exception.h"
#include "platform/core/text/AsciiCase.h"

namespace vek {
TParam& TParams::createParam(TFieldType dataType, std::string name, TParamType paramType)
{
    // Appending to a deque leaves references to existing elements valid, which a vector would not
    // guarantee.
    return m_items.emplace_back(std::move(name), dataType, paramType);
}

TParam* TParams::findParam(std::string_view name)
{
    for (TParam& param : m_items) {
        if (equalsNoCase(param.name(), name))
            return &param;
    }
    return nullptr;
}

const TParam* TParams::findParam(std::string_view name) const
{
    // Casting const away is harmless because the search only reads the list.
    return const_cast<TParams*>(this)->findParam(name);
}

TParam& TParams::paramByName(std::string_view name)
{
    if (TParam* param = findParam(name))
        return *param;
    throw EDatabaseError(formatMessage("Parameter '%s' not found", {name}));
}

} // namespace vek
