// The console services on the emulated PC: direct writes to text memory in
// the current TextAttribute, the BIOS cursor, the BIOS keyboard buffer.
#include "console/emulated/machine/host.h"
#include "console/emulated/machine/machine.h"
#include "console/emulated/machine/runtime_state.h"
#include "console/platform.h"

namespace emu {

RunTime g_run_time;

void ResetRunTime() { g_run_time = RunTime{}; }

void DeliverKeystroke(uint16_t keystroke) { PushKeystroke(keystroke); }

void RaiseCtrlBreak() {
    PushKeystroke(0x0000);
    if (g_machine.break_vector_hooked) g_run_time.break_flag = true;
}

namespace {

// Text memory as the teletype sees it; the terminal host follows the scrolls.
// The teletype reads a cell only to move it up a row, and writes it at once:
// a write that follows a read carries the read cell's write mark along, so
// the screen as found stays unwritten wherever it is moved to.
struct TextMemory {
    bool moving = false;
    bool moved_mark = false;

    uint16_t Read(uint8_t column, uint8_t row) {
        const Cell& cell = g_machine.text[row][column];
        moving = true;
        moved_mark = g_machine.written[row][column];
        return CellOf(cell.character, cell.attribute);
    }
    void Write(uint8_t column, uint8_t row, uint16_t cell) {
        g_machine.text[row][column] = {static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8)};
        g_machine.written[row][column] = moving ? moved_mark : true;
        moving = false;
    }
    void Scrolled() { ++g_machine.scrolls; }
};

void PutText(const char* chars, uint8_t length) {
    TextMemory memory;
    CursorPosition at{g_machine.cursor_column, g_machine.cursor_row};
    TeletypeText(memory, g_run_time.window, at, chars, length, g_run_time.text_attribute);
    g_machine.cursor_column = at.column;
    g_machine.cursor_row = at.row;
}

// The break test's side of the console: the flag after the host has handed
// over what arrived, the type-ahead in the machine and in the host.
struct BreakTest {
    bool TakeBreakFlag() {
        HostPollInput();
        if (!g_run_time.break_flag) return false;
        g_run_time.break_flag = false;
        return true;
    }
    void DiscardTypeAhead() {
        FlushKeyboard();
        HostDiscardTypeAhead();
    }
    void Write(const char* chars, uint8_t length) {
        PutText(chars, length);
        HostPresent();
    }
    [[noreturn]] void End(uint16_t code) { EndProgram(code); }
};

}  // namespace

void ActOnBreak() {
    BreakTest test;
    ActOnBreakFlag(test, g_run_time.held_scan_code);
}

namespace {

void ConsoleWrite(const char* chars, uint8_t length, bool line_end) {
    if (++g_run_time.console_writes == g_run_time.failing_write) {
        g_run_time.io_result = g_run_time.failing_io_result;
    } else {
        PutText(chars, length);
        if (line_end) PutText("\r\n", 2);
        HostPresent();
    }
    ActOnBreak();
}

}  // namespace

}  // namespace emu

using emu::g_machine;
using emu::g_run_time;

// Modes 0-3 and 7 are text modes the console can write to as they are; any
// other is replaced by mode 3. The size is measured once, here, for the run.
void StartConsole() {
    const uint8_t mode = g_machine.video_mode;
    if (!(mode <= 3 || mode == 7)) emu::SetMode3();
    g_run_time.window = {g_machine.screen_columns, g_machine.screen_rows};
    if (g_run_time.window.columns > emu::kColumns) g_run_time.window.columns = emu::kColumns;
    if (g_run_time.window.rows > emu::kRows) g_run_time.window.rows = emu::kRows;
    g_run_time.text_attribute = g_machine.text[g_machine.cursor_row][g_machine.cursor_column].attribute & 0x7F;
    g_run_time.break_flag = false;
    g_machine.break_vector_hooked = true;
    emu::HostPresent();
}

void ClearScreen() {
    emu::TextMemory memory;
    FillWindowRows(memory, g_run_time.window, 0, g_run_time.window.rows, g_run_time.text_attribute);
    g_machine.cursor_column = 0;
    g_machine.cursor_row = 0;
    emu::HostPresent();
}

void MoveCursor(uint8_t column, uint8_t row) {
    if (column < 1 || column > g_run_time.window.columns || row < 1 || row > g_run_time.window.rows) return;
    g_machine.cursor_column = static_cast<uint8_t>(column - 1);
    g_machine.cursor_row = static_cast<uint8_t>(row - 1);
}

void WriteText(const char* chars, uint8_t length) { emu::ConsoleWrite(chars, length, false); }

void WriteLine(const char* chars, uint8_t length) { emu::ConsoleWrite(chars, length, true); }

void SetForeground(uint8_t colour) {
    g_run_time.text_attribute = AttributeWithForeground(g_run_time.text_attribute, colour);
}

void SetBackground(uint8_t colour) {
    g_run_time.text_attribute = AttributeWithBackground(g_run_time.text_attribute, colour);
}

// Reads no key and ignores Ctrl-Break: a break during the wait shows at the
// next write.
void WaitMilliseconds(uint16_t delay_ms) {
    emu::HostWaitUntilUs(emu::HostNowUs() + uint64_t{delay_ms} * 1000, emu::WaitKind::kMilliseconds);
}

uint8_t WaitForKey() {
    uint8_t character;
    if (!TakeHeldScanCode(g_run_time.held_scan_code, character)) {
        emu::HostPollInput();
        while (emu::KeyboardEmpty()) emu::HostWaitForKeystroke();
        character = CharacterOfKeystroke(emu::PopKeystroke(), g_run_time.held_scan_code);
    }
    emu::ActOnBreak();
    return character;
}
