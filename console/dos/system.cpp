// The run time's system services on DOS: the command line from the program
// segment prefix, the vectors, the run-time error report and the exit.
#include "console/dos/dos_state.h"
#include "console/dos/real_mode.h"
#include "console/platform.h"
#include "console/runtime/command_tail.h"
#include "console/runtime/end_program.h"

// Fields of the program segment prefix, which in a .COM sits at offset 0 of
// the program's own segment. The linker script gives them their addresses.
extern "C" const uint8_t psp_command_tail_length;
extern "C" const uint8_t psp_command_tail[];
extern "C" const uint16_t psp_environment_segment;

namespace dos {

SystemState g_system;

namespace {

// DOS never hands over more than the 127 bytes the field holds.
uint8_t CommandTailLength() { return psp_command_tail_length > 127 ? 127 : psp_command_tail_length; }

uint8_t DosMajorVersion() { return static_cast<uint8_t>(Dos(0x3000)); }

// Behind the environment's strings and their closing zero, DOS 3 and later
// put a word (the count of strings that follow, always 1) and then the full
// path of the program's file.
Text ProgramPath() {
    Text path;
    path.length = 0;
    if (DosMajorVersion() < 3) return path;
    LoadFs(psp_environment_segment);
    uint16_t at = 0;
    while (FsReadByte(at) != 0)
        while (FsReadByte(at++) != 0) {
        }
    at = static_cast<uint16_t>(at + 3);
    while (path.length < sizeof path.chars) {
        const uint8_t byte = FsReadByte(at++);
        if (byte == 0) break;
        path.chars[path.length++] = static_cast<char>(byte);
    }
    return path;
}

[[noreturn]] void ExitToDos(uint8_t exit_code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | exit_code)));
    __builtin_unreachable();
}

}  // namespace

}  // namespace dos

using dos::g_system;

// Vectors are saved before anything hooks them. DOS's Ctrl-C vector is taken
// over here, the BIOS Ctrl-Break one by the console when it starts.
void StartSystemServices() {
    dos::SaveBreakVectors();
    dos::HookCtrlCVector();
}

uint32_t ArgumentCount() { return CountTailArguments(psp_command_tail, dos::CommandTailLength()); }

Text ArgumentText(uint32_t n) {
    if (n == 0) return dos::ProgramPath();
    return TailArgument(psp_command_tail, dos::CommandTailLength(), n);
}

// The location is where the failing write's caller goes on after this call:
// the return address, in the code segment the program was loaded to. Never
// inlined, so that the return address is the caller's.
__attribute__((noinline)) void CheckIoResult() {
    if (g_system.io_result == 0) return;
    const uint16_t code = g_system.io_result;
    g_system.io_result = 0;
    g_system.error = {true, dos::CodeSegment(),
                      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)))};
    EndProgram(code);
}

namespace {

struct DosSystem {
    void ClearBreakFlag() { dos::g_break_flag = 0; }
    void ActOnBreak() { dos::ActOnBreak(); }
    void RestoreVectors() { dos::RestoreBreakVectors(); }
    void WriteStandardOutput(const char* bytes, uint8_t length) { dos::Dos(0x4000, 1, length, bytes); }
    [[noreturn]] void Exit(uint8_t exit_code) { dos::ExitToDos(exit_code); }
};

}  // namespace

void EndProgram(uint16_t code) {
    DosSystem system;
    EndProgramInOrder(system, g_system.error, code);
}
