#include "server/MemoryRelease.h"

#include <malloc.h>

namespace vek::server {

namespace {

constexpr int kMegabyte = 1 << 20;

} // namespace

void releaseFreedMemoryPromptly()
{
    // Setting either threshold fixes both: the allocator no longer adapts them to the largest
    // block freed so far.
    mallopt(M_MMAP_THRESHOLD, kMegabyte);
    mallopt(M_TRIM_THRESHOLD, kMegabyte);
}

void giveFreedMemoryBack()
{
    malloc_trim(0);
}

} // namespace vek::server
