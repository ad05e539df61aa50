/*
 * Both directions go through UTF-16 with explicit lengths, so embedded null characters do not end
 * the text, and the code page itself stays in the core converters.
 */
#include "platform/qt/text/QtText.h"

#include "platform/core/text/Cp1252.h"

namespace vek::qt {

QString fromCp1252(std::string_view text)
{
    const std::u16string wide = vek::fromCp1252(text);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string toCp1252(const QString& text)
{
    return vek::toCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<std::size_t>(text.size())));
}

} // namespace vek::qt
