#pragma once

#include "platform/core/text/RegionalSettings.h"

#include <string>

namespace vek {

/// The regional settings of the user's locale as Windows has them (GetLocaleInfoEx), texts in
/// Windows-1252: the Windows build's counterpart of what the Qt layer reads from QLocale.
RegionalSettings userRegionalSettings();
/// The same for a named locale ("pt-BR"); the defaults of RegionalSettings for what the system
/// does not know.
RegionalSettings regionalSettingsOf(const std::string& localeName);

} // namespace vek
