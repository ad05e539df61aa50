#pragma once

#include <functional>
#include <string>

#include <windows.h>

namespace vek {

/// The scripted session of vek-host --demo, in this process, as on Linux: opens the deliveries
/// screen with openScreen (which answers the window the screen opened in), types the order
/// numbers and payment keys as key messages to the control that has the focus (one order that
/// does not exist among them), adds them to the list, prints the list's rows on standard output,
/// writes directory/screen.png of the host window's client area with the filled list, clicks
/// Imprimir and writes the report's first page as directory/report-1.png where the build has the
/// report's preview, then closes the screen. Message boxes are read out on standard error and
/// answered with their default button. Returns 0 after printing the paths written, or 1 after a
/// message on standard error.
int runDemoSession(const std::wstring& directory, const std::function<HWND()>& openScreen);

} // namespace vek
