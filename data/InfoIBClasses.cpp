/*
 * Starts the settings with "ivekwebserver.dll" and "vekwebserver.exe" as module names.
 */
#include "data/InfoIBClasses.h"

namespace vek {

TInfoMultiTierProps::TInfoMultiTierProps()
    : m_webServer("ivekwebserver.dll"), m_altWebServer("vekwebserver.exe")
{
}

} // namespace vek
