#pragma once

#include "platform/core/dataset/packet/DataPacket.h"

#include <string_view>

namespace vek {

/// The encoding that a packet's first bytes tell: binary when it holds at least 24 bytes and
/// starts with the binary magic number (96 19 E0 BD), XML otherwise.
PacketEncoding detectPacketEncoding(std::string_view bytes);

/// Reads a data packet of either encoding (told by detectPacketEncoding). A packet that cannot
/// be read throws EDatabaseError with a message that says what is wrong and where: the byte
/// offset in a binary packet, the element and byte offset in an XML one. It never reads out of
/// bounds and takes time and memory in proportion to the bytes, whatever they are.
DataPacket readPacket(std::string_view bytes);

/// Reads the binary encoding only.
DataPacket readBinaryPacket(std::string_view bytes);

/// Reads the XML encoding only. The text is UTF-8 when it starts with a byte order mark, or when
/// its declaration says UTF-8 and the whole text is valid UTF-8; otherwise Windows-1252.
DataPacket readXmlPacket(std::string_view bytes);

} // namespace vek
