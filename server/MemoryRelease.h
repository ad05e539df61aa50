#pragma once

namespace vek::server {

/// Sets the C library's allocator to give freed memory back to the system soon: blocks of a
/// megabyte or more are mapped apart and unmapped when freed, and a heap whose free top grows
/// past a megabyte is cut back. Without it the allocator raises both thresholds after the
/// first large answer, and each worker thread's heap then keeps the memory of the largest
/// answer it served. Call once, before the threads start.
void releaseFreedMemoryPromptly();

/// Gives the free pages of every heap back to the system now: after a request that held much
/// memory (a large answer, one past its limit, a cancelled one). Takes the heaps' locks for a
/// moment; not for every request.
void giveFreedMemoryBack();

} // namespace vek::server
