#pragma once

#include "platform/core/base/Exception.h"

#include <exception>
#include <functional>
#include <string>

namespace vek {

/// The application-wide handler of failures that escape an event handler. sender names the
/// object whose handler failed (may be empty).
using ExceptionHandler = std::function<void(const std::string& sender, const Exception& failure)>;

/// Installs the module-wide handler and returns a token that removeExceptionHandler takes back.
int installExceptionHandler(ExceptionHandler handler);
/// Removes the handler of token if it is still the installed one.
void removeExceptionHandler(int token);
bool hasExceptionHandler();

/// Sends the failure now in flight (call inside a catch block) to the installed handler: a
/// failure of another kind arrives as an "Exception" with its text; EAbort reaches no one. With no
/// handler installed it shows a plain information box with the message.
void dispatchCurrentException(const std::string& sender = {});

/// Runs body; any failure it raises goes to dispatchCurrentException and none escapes. Every
/// event handler of the module runs its body through this guard.
template <typename Body>
void guarded(Body&& body, const std::string& sender = {}) noexcept
{
    try {
        body();
    } catch (...) {
        dispatchCurrentException(sender);
    }
}

} // namespace vek
