#pragma once

#include "platform/core/dataset/packet/DataPacket.h"

#include <cstddef>
#include <string>

namespace vek {

/// Writes packet in the binary encoding, as the client data set engine saves it (version 1,
/// or 2 when a field is of a kind the first version lacks). A packet that the encoding cannot
/// hold (a field type it has no kind for, a value of the wrong kind for its field, a name longer
/// than 255 bytes) throws EDatabaseError. With a limit (0 for none), a packet whose bytes would
/// grow past limit throws EAnswerTooLarge once they do, and nothing is kept.
std::string writeBinaryPacket(const DataPacket& packet, std::size_t limit = 0);

/// Writes packet in the XML encoding, on one line. With utf8 the declaration names UTF-8 and
/// text is converted to it; otherwise text stays Windows-1252 bytes and the declaration names no
/// encoding. Throws EDatabaseError as writeBinaryPacket does, and past limit as it does.
std::string writeXmlPacket(const DataPacket& packet, bool utf8 = false, std::size_t limit = 0);

/// writeXmlPacket (without utf8) or writeBinaryPacket, within limit bytes (0 for none).
std::string writePacket(const DataPacket& packet, PacketEncoding encoding, std::size_t limit = 0);

} // namespace vek
