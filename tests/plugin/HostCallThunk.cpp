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

asm(R"(
    .text
    .globl vekHostCall
    .type vekHostCall, @function
vekHostCall:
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
    .size vekHostCall, .-vekHostCall

    .globl SetLibOpen
    .type SetLibOpen, @function
SetLibOpen:
    subl $12, %esp
    pushl %eax
    call vekRecordSetLibOpen
    addl $16, %esp
    ret
    .size SetLibOpen, .-SetLibOpen

    .globl ResetLibOpen
    .type ResetLibOpen, @function
ResetLibOpen:
    subl $12, %esp
    pushl %eax
    call vekRecordResetLibOpen
    addl $16, %esp
    ret
    .size ResetLibOpen, .-ResetLibOpen
)");
