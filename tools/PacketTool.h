#pragma once

#include "platform/core/dataset/packet/DataPacket.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vek::tool {

/// The packet a file holds: a packet of either encoding, or a zlib stream holding one (a
/// compressed answer of the web server), read within limit bytes of memory for its bytes,
/// inflated, and its rows (0 for no limit). Throws EZlibError or EDatabaseError, "The answer is
/// larger than the limit of N MB allows" past the limit.
DataPacket loadPacket(std::string bytes, std::size_t limit);

/// The fields and rows as JSON (UTF-8): {"fields": [{"name", "type", "size"} ...], "rows":
/// [[value ...] ...]}, one row a line; numbers as numbers (floating point with every digit it
/// needs to read back as the same double), dates and times in ISO form, bytes in Base64.
std::string packetJson(const DataPacket& packet);

/// The fields and rows as an aligned table (UTF-8): names, types, a rule, one line per row
/// (numbers right-aligned, floating point to 15 significant digits as the screen shows it,
/// NULL for null), and the row count.
std::string packetTable(const DataPacket& packet);

/// Windows-1252 text as UTF-8, for the terminal and JSON.
std::string utf8(std::string_view text);

} // namespace vek::tool
