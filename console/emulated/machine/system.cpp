// The run time's system services on the emulated PC.
#include "console/emulated/machine/host.h"
#include "console/emulated/machine/machine.h"
#include "console/emulated/machine/runtime_state.h"
#include "console/platform.h"
#include "console/runtime/command_tail.h"
#include "console/runtime/end_program.h"

using emu::g_run_time;

void emu::SetCommandLine(const char* tail, size_t tail_length, const char* program_path) {
    g_run_time.command_tail = reinterpret_cast<const uint8_t*>(tail);
    g_run_time.command_tail_length = tail_length;
    g_run_time.program_path = program_path;
}

// Nothing to take over before the console hooks interrupt 1Bh; the host has
// already cleared the run time's variables.
void StartSystemServices() { emu::g_machine.break_vector_hooked = false; }

namespace {

// DOS hands a program at most 127 characters of command tail; a host's
// arguments joined with blanks can be longer, and are cut at the same place,
// so a switch beyond it counts on no platform.
constexpr size_t kCommandTailLimit = 127;

size_t CommandTailLength() {
    return g_run_time.command_tail_length > kCommandTailLimit ? kCommandTailLimit : g_run_time.command_tail_length;
}

}  // namespace

uint32_t ArgumentCount() { return CountTailArguments(g_run_time.command_tail, CommandTailLength()); }

Text ArgumentText(uint32_t n) {
    if (n == 0) {
        if (g_run_time.program_path == nullptr) return Text{};
        return TextFromZeroTerminated(g_run_time.program_path, 255);
    }
    return TailArgument(g_run_time.command_tail, CommandTailLength(), n);
}

// Without segments, the location names the console write that failed: segment
// 0000, offset its number counted from 1 since the start.
void CheckIoResult() {
    if (g_run_time.io_result == 0) return;
    const uint16_t code = g_run_time.io_result;
    g_run_time.io_result = 0;
    g_run_time.error = {true, 0, static_cast<uint16_t>(g_run_time.console_writes)};
    EndProgram(code);
}

namespace {

struct EmulatedSystem {
    void ClearBreakFlag() { g_run_time.break_flag = false; }
    void ActOnBreak() { emu::ActOnBreak(); }
    void RestoreVectors() { emu::g_machine.break_vector_hooked = false; }
    void WriteStandardOutput(const char* bytes, uint8_t length) { emu::HostWriteStandardOutput(bytes, length); }
    [[noreturn]] void Exit(uint8_t exit_code) { emu::HostExit(exit_code); }
};

}  // namespace

void EndProgram(uint16_t code) {
    EmulatedSystem system;
    EndProgramInOrder(system, g_run_time.error, code);
}
