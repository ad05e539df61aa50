#pragma once

namespace vek {

// The system's handle of an open file, as the file classes hold it: a descriptor on POSIX, a
// HANDLE on Windows. The one place the two systems differ in a header; the code using the
// handle is in the *Posix.cpp and *Win32.cpp files the build picks.
#ifdef _WIN32
using NativeFile = void*;
/// INVALID_HANDLE_VALUE.
inline NativeFile const kNoFile = reinterpret_cast<NativeFile>(-1);
#else
using NativeFile = int;
inline constexpr NativeFile kNoFile = -1;
#endif

} // namespace vek
