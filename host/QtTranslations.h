#pragma once

class QTranslator;

namespace vek {

/// Loads Qt's own translations (qtbase) for the user's locale, as Qt reads it from the
/// environment, and installs them in the application, so that Qt's dialogs (print, page set-up,
/// files) speak the user's language. Returns the installed translator, owned by the
/// application, or nullptr when Qt has none for that language.
QTranslator* installQtTranslations();

} // namespace vek
