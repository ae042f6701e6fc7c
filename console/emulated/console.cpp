// The console services on the emulated PC: direct writes to text memory in
// the current TextAttribute, the BIOS cursor, the BIOS keyboard buffer.
#include "console/emulated/host.h"
#include "console/emulated/machine.h"
#include "console/emulated/runtime_state.h"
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

void ScrollUp() {
    Machine& m = g_machine;
    const uint8_t columns = g_run_time.window_columns;
    const uint8_t rows = g_run_time.window_rows;
    for (uint8_t row = 1; row < rows; ++row)
        for (uint8_t column = 0; column < columns; ++column) m.text[row - 1][column] = m.text[row][column];
    for (uint8_t column = 0; column < columns; ++column) m.text[rows - 1][column] = {' ', g_run_time.text_attribute};
    ++m.scrolls;
}

void LineFeed() {
    if (g_machine.cursor_row + 1 < g_run_time.window_rows)
        ++g_machine.cursor_row;
    else
        ScrollUp();
}

// CR, LF, BS and BEL act as on the PC's console; every other byte is a glyph.
void PutCharacter(uint8_t character) {
    Machine& m = g_machine;
    switch (character) {
        case '\r': m.cursor_column = 0; return;
        case '\n': LineFeed(); return;
        case '\b':
            if (m.cursor_column > 0) --m.cursor_column;
            return;
        case 0x07: return;
        default: break;
    }
    m.text[m.cursor_row][m.cursor_column] = {character, g_run_time.text_attribute};
    if (++m.cursor_column >= g_run_time.window_columns) {
        m.cursor_column = 0;
        LineFeed();
    }
}

void PutText(const char* chars, uint8_t length) {
    for (uint8_t i = 0; i < length; ++i) PutCharacter(static_cast<uint8_t>(chars[i]));
}

}  // namespace

// A break found set: the keys typed ahead go, "^C" and a line end stand at
// the cursor in the current colour, and the program ends with 255. Nothing
// else is put back; EndProgram's own close finds the flag clear.
void ActOnBreak() {
    HostPollInput();
    if (!g_run_time.break_flag) return;
    g_run_time.break_flag = false;
    FlushKeyboard();
    g_run_time.held_scan_code.held = false;
    HostDiscardTypeAhead();
    PutText("^C\r\n", 4);
    HostPresent();
    EndProgram(255);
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
    g_run_time.window_columns = g_machine.screen_columns;
    g_run_time.window_rows = g_machine.screen_rows;
    if (g_run_time.window_columns > emu::kColumns) g_run_time.window_columns = emu::kColumns;
    if (g_run_time.window_rows > emu::kRows) g_run_time.window_rows = emu::kRows;
    g_run_time.text_attribute = g_machine.text[g_machine.cursor_row][g_machine.cursor_column].attribute & 0x7F;
    g_run_time.break_flag = false;
    g_machine.break_vector_hooked = true;
    emu::HostPresent();
}

void ClearScreen() {
    for (uint8_t row = 0; row < g_run_time.window_rows; ++row)
        for (uint8_t column = 0; column < g_run_time.window_columns; ++column)
            g_machine.text[row][column] = {' ', g_run_time.text_attribute};
    g_machine.cursor_column = 0;
    g_machine.cursor_row = 0;
    emu::HostPresent();
}

void MoveCursor(uint8_t column, uint8_t row) {
    if (column < 1 || column > g_run_time.window_columns || row < 1 || row > g_run_time.window_rows) return;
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
