#pragma once

#include <cstdint>

extern "C" {

/// Calls entry as the host does on i386: registers[0..2] in EAX, EDX and ECX, stack[0] pushed
/// first and stack[count - 1] last (next to the return address). Returns EAX; *leftOnStack gets
/// the bytes the callee did not remove.
std::uint32_t vekHostCall(const void* entry, const std::uint32_t* registers,
                          const std::uint32_t* stack, std::uint32_t count,
                          std::int32_t* leftOnStack);

/// What the stand-ins of the host's SetLibOpen and ResetLibOpen received in EAX, and how often
/// they were called.
extern std::int32_t vekSetLibOpenToken;
extern std::int32_t vekSetLibOpenCalls;
extern std::int32_t vekResetLibOpenToken;
extern std::int32_t vekResetLibOpenCalls;
}
