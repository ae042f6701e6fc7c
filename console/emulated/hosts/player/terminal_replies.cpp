// The start-up replies taken into the host's picture of the terminal.
#include "console/emulated/hosts/player/terminal_replies.h"

#include <string.h>

namespace terminal {

void ClearReplies(TerminalReplies& replies) { memset(&replies, 0, sizeof replies); }

void TakeReply(TerminalReplies& replies, FoundPalette& palette, const InputEvent& event) {
    if (event.kind != InputKind::kKey && event.kind != InputKind::kIgnored) replies.answered_any = true;
    switch (event.kind) {
        case InputKind::kCursorReport:
            replies.cursor_reported = true;
            // Never beyond the terminal's own size, whatever the report says.
            replies.cursor_row = replies.rows != 0 && event.row > replies.rows ? replies.rows : event.row;
            replies.cursor_column =
                replies.columns != 0 && event.column > replies.columns ? replies.columns : event.column;
            replies.expected.cursor_report_expected = false;
            replies.last_report_outstanding = false;
            break;
        case InputKind::kModeReport:
            // 1 set, 2 reset, 3 permanently set: the mode exists.
            if (event.mode == 2026 && event.mode_value >= 1 && event.mode_value <= 3)
                replies.synchronized_output = true;
            break;
        case InputKind::kDeviceAttributes:
            // Terminals answer it last: no cursor report comes after it.
            replies.attributes_answered = true;
            replies.expected.cursor_report_expected = false;
            break;
        case InputKind::kPaletteReply:
        case InputKind::kForegroundReply:
        case InputKind::kBackgroundReply:
            // Only the 16 entries asked for: an answer for entry 16 or 17 is
            // no answer for the foreground or the background, whose slots
            // share those indices.
            if (event.kind == InputKind::kPaletteReply && event.palette_index >= kForegroundSlot) break;
            if (replies.query_window_over) {
                if (event.kind == InputKind::kPaletteReply) RecordProbeReply(palette, event.palette_index, event.rgb16);
                break;
            }
            RecordFoundColour(palette,
                              event.kind == InputKind::kForegroundReply   ? kForegroundSlot
                              : event.kind == InputKind::kBackgroundReply ? kBackgroundSlot
                                                                          : event.palette_index,
                              event.rgb16);
            break;
        case InputKind::kStatusReport: ++replies.status_reports; break;
        case InputKind::kKey:
        case InputKind::kFeatureReport:
        case InputKind::kIgnored: break;
    }
}

FoundCursor PlaceFoundCursor(uint16_t reported_row, uint16_t reported_column) {
    const uint16_t column = reported_column < 1 ? 1 : reported_column;
    const uint16_t row = reported_row < 1 ? 1 : reported_row;
    FoundCursor cursor;
    cursor.column = static_cast<uint8_t>((column > emu::kColumns ? emu::kColumns : column) - 1);
    cursor.row = static_cast<uint8_t>((row > emu::kRows ? emu::kRows : row) - 1);
    cursor.row_offset = row - 1 - cursor.row;
    return cursor;
}

}  // namespace terminal
