#pragma once

#include <QString>

namespace vek {

class HostMainWindow;

/// The scripted session of vek-host --demo, in this process: opens the deliveries screen in
/// window, types order numbers and payment keys with key events as a user would (one order
/// that does not exist among them), adds them to the list, writes directory/screen.png of the
/// filled list, opens the report preview with Imprimir, saves it as directory/report.pdf from
/// the preview, closes the preview and the screen. Message boxes are read out on standard
/// error and answered as a user would. Returns 0 after printing the two paths on standard
/// output, or 1 after a message on standard error.
int runDemoSession(HostMainWindow& window, const QString& directory);

} // namespace vek
