// What the far terminal shows and has read, and the waits for it: a test
// synchronises on these, never on a sleep.
#include <stdio.h>
#include <unistd.h>

#include "far_terminal.h"

namespace farterm {
namespace {

// The colour comes by value because libvterm converts it in place: the caller's cell keeps its
// indexed or default marking, which CellAt also reports.
Rgb ToRgb(VTermScreen* screen, VTermColor colour) {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

// Called with the terminal's mutex held. libvterm keeps the default colour
// a cell was drawn in; a terminal shows its default as it is now.
Rgb DefaultBackgroundNow(Terminal& terminal) {
    unsigned c[3];
    // Each channel has four hex digits and the shift keeps the high byte: "rgb:0707/3636/4242"
    // gives 7, 54, 66. Text that does not yield three numbers falls through to libvterm's own
    // default.
    if (sscanf(terminal.background_now.c_str(), "rgb:%4x/%4x/%4x", &c[0], &c[1], &c[2]) == 3)
        return {int(c[0] >> 8), int(c[1] >> 8), int(c[2] >> 8)};
    VTermColor foreground, background;
    vterm_state_get_default_colors(vterm_obtain_state(terminal.vt), &foreground, &background);
    return ToRgb(terminal.screen, background);
}

}  // namespace

// Rows and columns count from 1 and `last` is included; a `last` below `first` gives an empty
// string. It takes the mutex itself, so a caller must not hold it.
std::string RowText(Terminal& terminal, int row, int first, int last) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    // Beyond ASCII a UTF-8 terminal's character shows as '?'; a BBS
    // terminal's is its byte.
    const uint32_t beyond = terminal.utf8 ? 0x80 : 0x100;
    std::string text;
    for (int column = first; column <= last; ++column) {
        VTermScreenCell cell;
        vterm_screen_get_cell(terminal.screen, VTermPos{row - 1, column - 1}, &cell);
        const uint32_t c = cell.chars[0];
        text += c == 0 ? ' ' : c < beyond ? static_cast<char>(c) : '?';
    }
    return text;
}

// The end column follows from the text's length: "mireway" at column 33 is compared with columns
// 33 to 39. Blanks in the text also match cells never written.
bool WaitForText(Terminal& terminal, int row, int column, const std::string& text, int timeout_ms) {
    return WaitUntil(timeout_ms, 2000, [&] {
        return RowText(terminal, row, column, column + static_cast<int>(text.size()) - 1) == text;
    });
}

// The search covers all the output kept so far, so bytes that came before the call satisfy it too.
bool WaitForOutputContaining(Terminal& terminal, const std::string& bytes, int timeout_ms) {
    return WaitUntil(timeout_ms, 2000, [&] {
        std::lock_guard<std::mutex> lock(terminal.mutex);
        return terminal.output.find(bytes) != std::string::npos;
    });
}

// Any growth of the output starts the quiet time again: with 30 ms asked and output seen at 20 ms,
// it ends no sooner than 50 ms. Running out of time returns just as quiet does.
void WaitForQuiet(Terminal& terminal, int quiet_ms, int timeout_ms) {
    size_t seen = OutputSize(terminal);
    uint64_t since = NowMs();
    WaitUntil(timeout_ms, 1000, [&] {
        const size_t now_size = OutputSize(terminal);
        if (now_size != seen) {
            seen = now_size;
            since = NowMs();
            return false;
        }
        return NowMs() - since >= static_cast<uint64_t>(quiet_ms);
    });
}

// Take `size` before the action that should cause output, or a quick answer is already counted in
// it. The quiet wait then lets the rest of a redraw arrive; it has the timeout anew, so the call
// can last about twice as long.
bool WaitForOutputBeyond(Terminal& terminal, size_t size, int timeout_ms) {
    if (!WaitUntil(timeout_ms, 1000, [&] { return OutputSize(terminal) > size; })) return false;
    WaitForQuiet(terminal, 50, timeout_ms);
    return true;
}

bool WaitForClosed(Terminal& terminal, int timeout_ms) {
    return WaitUntil(timeout_ms, 2000, [&] { return terminal.closed.load(); });
}

size_t OutputSize(Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    return terminal.output.size();
}

std::string Output(Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    return terminal.output;
}

Cell CellAt(Terminal& terminal, int row, int column) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    VTermScreenCell cell;
    vterm_screen_get_cell(terminal.screen, VTermPos{row - 1, column - 1}, &cell);
    Cell result;
    result.character = cell.chars[0] == 0 ? ' ' : cell.chars[0];
    result.foreground_indexed = VTERM_COLOR_IS_INDEXED(&cell.fg);
    result.foreground_index = result.foreground_indexed ? cell.fg.indexed.idx : -1;
    result.default_background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    result.background_indexed = VTERM_COLOR_IS_INDEXED(&cell.bg);
    result.foreground = ToRgb(terminal.screen, cell.fg);
    // The mutex is already held here, so this calls the helper: DefaultBackground would lock it a
    // second time.
    result.background = result.default_background ? DefaultBackgroundNow(terminal) : ToRgb(terminal.screen, cell.bg);
    return result;
}

Rgb DefaultBackground(Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    return DefaultBackgroundNow(terminal);
}

void CursorPosition(Terminal& terminal, int& row, int& column) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(terminal.vt), &position);
    row = position.row + 1;
    column = position.col + 1;
}

bool CursorVisible(Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    return terminal.cursor_visible;
}

// The later of the last set and the last reset decides: set, reset, set is inside an update; with
// neither sent it is outside.
bool InSynchronizedUpdate(Terminal& terminal) {
    std::lock_guard<std::mutex> lock(terminal.mutex);
    const size_t set = terminal.output.rfind("\x1b[?2026h");
    const size_t reset = terminal.output.rfind("\x1b[?2026l");
    return set != std::string::npos && (reset == std::string::npos || reset < set);
}

bool PaletteLeftAsAnswered(const Terminal& terminal, std::string& why) {
    for (const std::string& s : terminal.osc)
        if (s == "104" || s == "110" || s == "111") {
            why = "OSC " + s + " sent";
            return false;
        }
    // Slots 0-15, the foreground (16) and the background (17).
    for (int slot = 0; slot <= 17; ++slot) {
        // The closing semicolon keeps slot 1 ("4;1;") from matching slot 10 ("4;10;").
        const std::string prefix = slot == 17 ? "11;" : slot == 16 ? "10;" : "4;" + std::to_string(slot) + ";";
        // Only the last set of a slot counts, so changes in between are allowed; queries, which
        // end in '?', are passed over.
        std::string last;
        for (const std::string& s : terminal.osc)
            if (s.rfind(prefix, 0) == 0 && s.back() != '?') last = s;
        const char* const* palette = terminal.replies.palette;
        // The palettes hold 17 entries, the last the foreground, so the background's answer is
        // kept apart.
        const char* answered = slot == 17 ? terminal.replies.background : palette != nullptr ? palette[slot] : nullptr;
        // A slot never set passes. One that was set without an answer to go back to fails,
        // whatever its value.
        if (!last.empty() && (answered == nullptr || last != prefix + answered)) {
            why = "left as " + last;
            return false;
        }
        if (slot == 17 && answered != nullptr && terminal.background_now != answered) {
            why = "the background holds " + terminal.background_now;
            return false;
        }
        // What the terminal holds, the sets it ignored left out.
        if (palette != nullptr && slot < 16 && !terminal.palette_now[slot].empty() &&
            terminal.palette_now[slot] != palette[slot]) {
            why = prefix + " holds " + terminal.palette_now[slot];
            return false;
        }
    }
    return true;
}

}  // namespace farterm
