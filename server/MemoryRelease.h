#pragma once

#include <cstddef>

namespace vek::server {

/// Past this size a block, a request or an answer is large: the allocator maps such a block
/// apart and unmaps it when freed, and a request or answer of this size (or one that held this
/// much in small pieces) hands its memory back to the system when it goes, so that one big
/// result does not keep the server big.
inline constexpr std::size_t kLargeMemory = std::size_t{1} << 20;

/// Sets the C library's allocator to give freed memory back to the system soon: blocks of
/// kLargeMemory or more are mapped apart and unmapped when freed, and a heap whose free top
/// grows past it is cut back. Without it the allocator raises both thresholds after the first
/// large answer, and each worker thread's heap then keeps the memory of the largest answer it
/// served. Call once, before the threads start.
void releaseFreedMemoryPromptly();

/// Gives the free pages of every heap back to the system now: after a request that held much
/// memory (a large answer, one past its limit, a cancelled one). Takes the heaps' locks for a
/// moment; not for every request.
void giveFreedMemoryBack();

/// giveFreedMemoryBack() when bytes is kLargeMemory or more.
void giveFreedMemoryBackAfter(std::size_t bytes);

} // namespace vek::server
