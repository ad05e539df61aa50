#pragma once

#include "platform/core/dataset/packet/DataPacket.h"

#include <string>

namespace vek {

/// Writes packet in the binary encoding, as the client data set engine saves it (version 1,
/// or 2 when a field is of a kind the first version lacks). A packet that the encoding cannot
/// hold (a field type it has no kind for, a value of the wrong kind for its field, a name longer
/// than 255 bytes) throws EDatabaseError.
std::string writeBinaryPacket(const DataPacket& packet);

/// Writes packet in the XML encoding, on one line. With utf8 the declaration names UTF-8 and
/// text is converted to it; otherwise text stays Windows-1252 bytes and the declaration names no
/// encoding. Throws EDatabaseError as writeBinaryPacket does.
std::string writeXmlPacket(const DataPacket& packet, bool utf8 = false);

/// writeXmlPacket (without utf8) or writeBinaryPacket.
std::string writePacket(const DataPacket& packet, PacketEncoding encoding);

} // namespace vek
