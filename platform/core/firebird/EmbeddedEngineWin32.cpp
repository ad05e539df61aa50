// The embedded engine's set-up on Windows: the client library there (fbclient.dll) keeps its
// engine's folders where its own installation says, so nothing is prepared.
#include "platform/core/firebird/EmbeddedEngine.h"

namespace vek {

void prepareEmbeddedEngine() {}

void prepareEmbeddedEngineIn(const std::string&) {}

std::string embeddedEngineFolder()
{
    return {};
}

} // namespace vek
