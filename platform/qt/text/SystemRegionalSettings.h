#pragma once

#include "platform/core/text/RegionalSettings.h"

#include <string>

class QLocale;
class QString;

namespace vek::qt {

/// The regional settings of a Qt locale, written in the platform's format specifiers.
RegionalSettings regionalSettingsOf(const QLocale& locale);
/// regionalSettingsOf(QLocale::system()): LC_ALL, LC_NUMERIC, LC_TIME and LANG as Qt reads them.
RegionalSettings systemRegionalSettings();

/// A Qt date or time pattern ("dd/MM/yyyy", "h:mm:ss AP t") in the platform's specifiers
/// ("dd/MM/yyyy", "h:mm:ss AMPM"); the time zone is dropped.
std::string qtPatternToPlatform(const QString& pattern);

} // namespace vek::qt
