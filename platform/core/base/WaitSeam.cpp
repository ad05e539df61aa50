/*
 * Keeps one process-wide pointer to the installed seam and passes each request for a wait window
 * to it, without owning it.
 */
#include "platform/core/base/WaitSeam.h"

namespace vek {
namespace {

WaitSeam* g_seam = nullptr;

} // namespace

WaitSeam* setWaitSeam(WaitSeam* seam)
{
    WaitSeam* previous = g_seam;
    g_seam = seam;
    return previous;
}

WaitSeam* waitSeam()
{
    return g_seam;
}

std::unique_ptr<WaitWindow> openWaitWindow(const std::string& caption, const std::string& text)
{
    if (!g_seam)
        return nullptr;
    return g_seam->open(WaitRequest{caption, text});
}

} // namespace vek
