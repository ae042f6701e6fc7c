// The console services on a PC: cells written straight into text memory in
// the current TextAttribute, the display's own cursor through the video BIOS,
// keys from the BIOS keyboard service.
#include "console/dos/dos_state.h"
#include "console/dos/pit_clock.h"
#include "console/dos/real_mode.h"
#include "console/platform.h"

namespace dos {

extern "C" {
volatile uint8_t g_break_flag;
}
ConsoleState g_console;

namespace {

uint8_t BiosByte(uint16_t offset) {
    LoadFs(kBiosDataSegment);
    return FsReadByte(offset);
}

uint16_t BiosWord(uint16_t offset) {
    LoadFs(kBiosDataSegment);
    return FsReadWord(offset);
}

uint16_t ActivePageBx() { return static_cast<uint16_t>(BiosByte(kBiosActivePage) << 8); }

CursorPosition GetCursor() {
    uint16_t ax = 0x0300, bx = ActivePageBx(), cx = 0, dx = 0;
    VideoBios(ax, bx, cx, dx);
    return CursorPosition{static_cast<uint8_t>(dx), static_cast<uint8_t>(dx >> 8)};
}

void SetCursor(CursorPosition at) {
    uint16_t ax = 0x0200, bx = ActivePageBx(), cx = 0, dx = static_cast<uint16_t>(at.row << 8 | at.column);
    VideoBios(ax, bx, cx, dx);
}

// Where the active page's cells lie in text memory.
struct TextMemory {
    uint16_t page_start;
    uint16_t stride_bytes;
};

// Loads FS with the text memory's segment for the accesses that follow: the
// monochrome text mode keeps its memory at B000h, every colour one at B800h.
// The row stride is the display's own column count, which a mode set may have
// changed since the window was measured.
TextMemory OpenTextMemory() {
    const TextMemory memory{BiosWord(kBiosPageStart), static_cast<uint16_t>(BiosWord(kBiosScreenColumns) * 2)};
    LoadFs(BiosByte(kBiosVideoMode) == 7 ? 0xB000 : 0xB800);
    return memory;
}

uint16_t CellOffset(const TextMemory& memory, uint8_t column, uint8_t row) {
    return static_cast<uint16_t>(memory.page_start + row * memory.stride_bytes + column * 2);
}

// The teletype's view of the active page, through FS as OpenTextMemory left it.
struct PageCells {
    TextMemory memory;
    uint16_t Read(uint8_t column, uint8_t row) { return FsReadWord(CellOffset(memory, column, row)); }
    void Write(uint8_t column, uint8_t row, uint16_t cell) { FsWriteWord(CellOffset(memory, column, row), cell); }
    void Scrolled() {}
};

void PutText(const char* chars, uint8_t length) {
    CursorPosition at = GetCursor();
    PageCells cells{OpenTextMemory()};
    TeletypeText(cells, g_console.window, at, chars, length, g_console.text_attribute);
    SetCursor(at);
}

// The enhanced functions (10h, 11h) mark the keys of the grey cursor block
// with E0h where the old ones give 0; a character E0h typed on the keypad
// comes with scan code 0 and stays as it is.
uint16_t ReadKeystroke() {
    uint16_t ax = static_cast<uint16_t>(g_console.keyboard_function_base << 8);
    asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
    if ((ax & 0xFF) == 0xE0 && (ax >> 8) != 0) ax &= 0xFF00;
    return ax;
}

bool KeystrokeWaiting() {
    uint16_t ax = static_cast<uint16_t>((g_console.keyboard_function_base + 1) << 8);
    bool waiting;
    asm volatile("int $0x16" : "+a"(ax), "=@ccnz"(waiting) : : "memory");
    return waiting;
}

void ConsoleWrite(const char* chars, uint8_t length, bool line_end) {
#ifdef MIREWAY_DOS_FAILING_WRITE
    // Test builds only: the given write fails with the given I/O result, so
    // the run-time error path can be seen end to end.
    static uint16_t writes;
    if (++writes == MIREWAY_DOS_FAILING_WRITE) {
        g_system.io_result = MIREWAY_DOS_FAILING_IO_RESULT;
        ActOnBreak();
        return;
    }
#endif
    PutText(chars, length);
    if (line_end) PutText("\r\n", 2);
    ActOnBreak();
}

// The break test's side of the console: the flag the handler sets, the BIOS
// keyboard buffer.
struct BreakTest {
    bool TakeBreakFlag() {
        if (g_break_flag == 0) return false;
        g_break_flag = 0;
        return true;
    }
    void DiscardTypeAhead() {
        while (KeystrokeWaiting()) ReadKeystroke();
    }
    void Write(const char* chars, uint8_t length) { PutText(chars, length); }
    [[noreturn]] void End(uint16_t code) { EndProgram(code); }
};

}  // namespace

void ActOnBreak() {
    BreakTest test;
    ActOnBreakFlag(test, g_console.held_scan_code);
}

}  // namespace dos

using dos::g_console;

// Modes 0-3 and 7 are text modes the console can write to as they are; any
// other is replaced by mode 3. The size is measured once, here, for the run.
void StartConsole() {
    const uint8_t mode = dos::BiosByte(dos::kBiosVideoMode);
    if (!(mode <= 3 || mode == 7)) {
        uint16_t ax = 0x0003, bx = 0, cx = 0, dx = 0;
        dos::VideoBios(ax, bx, cx, dx);
    }
    // Functions 00h and 01h throw away the keys only a 101-key keyboard has,
    // F11 and F12 among them; where the BIOS has seen such a keyboard, its
    // enhanced functions deliver every key.
    g_console.keyboard_function_base = (dos::BiosByte(dos::kBiosKeyboardFlags3) & 0x10) ? 0x10 : 0x00;
    g_console.window = {dos::BiosByte(dos::kBiosScreenColumns),
                        static_cast<uint8_t>(dos::BiosByte(dos::kBiosScreenRowsLess1) + 1)};
    const CursorPosition at = dos::GetCursor();
    const dos::TextMemory memory = dos::OpenTextMemory();
    g_console.text_attribute =
        static_cast<uint8_t>(dos::FsReadWord(dos::CellOffset(memory, at.column, at.row)) >> 8 & 0x7F);
    dos::g_break_flag = 0;
    dos::HookBreakVector();
}

void ClearScreen() {
    dos::PageCells cells{dos::OpenTextMemory()};
    FillWindowRows(cells, g_console.window, 0, g_console.window.rows, g_console.text_attribute);
    dos::SetCursor(CursorPosition{0, 0});
}

void MoveCursor(uint8_t column, uint8_t row) {
    if (column < 1 || column > g_console.window.columns || row < 1 || row > g_console.window.rows) return;
    dos::SetCursor(CursorPosition{static_cast<uint8_t>(column - 1), static_cast<uint8_t>(row - 1)});
}

void WriteText(const char* chars, uint8_t length) { dos::ConsoleWrite(chars, length, false); }

void WriteLine(const char* chars, uint8_t length) { dos::ConsoleWrite(chars, length, true); }

void SetForeground(uint8_t colour) {
    g_console.text_attribute = AttributeWithForeground(g_console.text_attribute, colour);
}

void SetBackground(uint8_t colour) {
    g_console.text_attribute = AttributeWithBackground(g_console.text_attribute, colour);
}

// Reads no key and ignores Ctrl-Break: a break during the wait shows at the
// next write. Each poll is far shorter than the counter's 27.5 ms turn.
void WaitMilliseconds(uint16_t delay_ms) {
    const uint32_t target_counts = dos::CountsForMilliseconds(delay_ms);
    dos::PitStopwatch watch;
    dos::StartStopwatch(watch);
    while (dos::ElapsedCounts(watch) < target_counts) {
    }
}

uint8_t WaitForKey() {
    uint8_t character;
    if (!TakeHeldScanCode(g_console.held_scan_code, character))
        character = CharacterOfKeystroke(dos::ReadKeystroke(), g_console.held_scan_code);
    dos::ActOnBreak();
    return character;
}
