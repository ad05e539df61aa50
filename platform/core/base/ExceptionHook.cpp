#include "platform/core/base/ExceptionHook.h"

#include "platform/core/base/MessageSeam.h"

namespace vek {
namespace {

struct InstalledHandler
{
    int token = 0;
    ExceptionHandler handler;
};

InstalledHandler& installed()
{
    static InstalledHandler current;
    return current;
}

int g_nextToken = 0;

void deliver(const std::string& sender, const Exception& failure)
{
    // A copy, so that a handler that removes itself keeps running.
    const ExceptionHandler handler = installed().handler;
    if (handler)
        handler(sender, failure);
    else
        showMessage(MessageKind::Information, applicationTitle(), failure.what());
}

} // namespace

int installExceptionHandler(ExceptionHandler handler)
{
    installed() = InstalledHandler{++g_nextToken, std::move(handler)};
    return g_nextToken;
}

void removeExceptionHandler(int token)
{
    if (installed().token == token)
        installed() = InstalledHandler{};
}

bool hasExceptionHandler()
{
    return static_cast<bool>(installed().handler);
}

void dispatchCurrentException(const std::string& sender)
{
    // The handler itself must never let a failure out: the caller is an event handler.
    try {
        try {
            throw;
        } catch (const EAbort&) {
        } catch (const Exception& failure) {
            deliver(sender, failure);
        } catch (const std::exception& failure) {
            deliver(sender, Exception(failure.what()));
        } catch (...) {
            deliver(sender, Exception("Unknown exception"));
        }
    } catch (...) {
    }
}

} // namespace vek
