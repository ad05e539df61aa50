// The host's side of the i386 register convention, written out in machine code so that the test
// does not rely on the compiler that built the module.

#include "HostCallThunk.h"

extern "C" {
std::int32_t vekSetLibOpenToken = 0;
std::int32_t vekSetLibOpenCalls = 0;
std::int32_t vekResetLibOpenToken = 0;
std::int32_t vekResetLibOpenCalls = 0;

// Called by the stand-ins below with what they found in EAX.
__attribute__((used)) void vekRecordSetLibOpen(std::int32_t token)
{
    vekSetLibOpenToken = token;
    ++vekSetLibOpenCalls;
}

__attribute__((used)) void vekRecordResetLibOpen(std::int32_t token)
{
    vekResetLibOpenToken = token;
    ++vekResetLibOpenCalls;
}
}

// The symbols' spelling: Windows' i386 names carry a leading underscore and the host's exports
// are listed for the linker; ELF marks functions and their sizes.
#if defined(_WIN32)
#define VEK_SYMBOL(name) "_" name
#define VEK_FUNCTION(name) "    .globl _" name "\n_" name ":\n"
#define VEK_END(name) ""
#define VEK_HOST_EXPORTS                                                                           \
    "    .section .drectve\n    .ascii \" -export:SetLibOpen -export:ResetLibOpen\"\n    .text\n"
#else
#define VEK_SYMBOL(name) name
#define VEK_FUNCTION(name) "    .globl " name "\n    .type " name ", @function\n" name ":\n"
#define VEK_END(name) "    .size " name ", .-" name "\n"
#define VEK_HOST_EXPORTS ""
#endif

asm("    .text\n" VEK_FUNCTION("vekHostCall") R"(
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%ebp), %ecx
    leal 0(,%ecx,4), %eax
    subl %eax, %esp
    andl $-16, %esp
    addl %eax, %esp
    movl %esp, %edi
    movl 16(%ebp), %esi
    xorl %ebx, %ebx
1:  cmpl %ecx, %ebx
    jae 2f
    pushl (%esi,%ebx,4)
    incl %ebx
    jmp 1b
2:  movl 12(%ebp), %esi
    movl 0(%esi), %eax
    movl 4(%esi), %edx
    movl 8(%esi), %ecx
    call *8(%ebp)
    movl %edi, %ebx
    subl %esp, %ebx
    movl %edi, %esp
    movl 24(%ebp), %ecx
    movl %ebx, (%ecx)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)" VEK_END("vekHostCall") VEK_FUNCTION("SetLibOpen") R"(
    subl $12, %esp
    pushl %eax
    call )" VEK_SYMBOL("vekRecordSetLibOpen") R"(
    addl $16, %esp
    ret
)" VEK_END("SetLibOpen") VEK_FUNCTION("ResetLibOpen") R"(
    subl $12, %esp
    pushl %eax
    call )" VEK_SYMBOL("vekRecordResetLibOpen") R"(
    addl $16, %esp
    ret
)" VEK_END("ResetLibOpen") VEK_HOST_EXPORTS);
