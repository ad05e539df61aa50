#pragma once

/// Marks the symbols that libSarvel.so exports; everything else stays hidden. Sarvel.dll lists
/// its exports by name in Sarvel.def instead.
#if defined(_WIN32)
#define SARVEL_EXPORT
#else
#define SARVEL_EXPORT __attribute__((visibility("default")))
#endif

/// The host's register convention on i386: arguments 1 to 3 in EAX, EDX and ECX, the rest on
/// the stack with the callee removing them. Elsewhere the platform's own convention.
#if defined(__i386__)
#define SARVEL_HOST_CALL __attribute__((regparm(3), stdcall))
#else
#define SARVEL_HOST_CALL
#endif
