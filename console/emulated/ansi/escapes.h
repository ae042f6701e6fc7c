// The escape sequences this program sends, each named once: the control
// sequence introducer and the string terminator that others are built
// from, and the whole sequences sent as they stand.
#pragma once

namespace terminal {

constexpr char kCsiPrefix[] = "\x1b[";
// ST, which ends an OSC: the standard's end, where BEL is xterm's own.
constexpr char kStringTerminator[] = "\x1b\\";

constexpr char kSgrReset[] = "\x1b[0m";
// The reset with black behind: what a clear then leaves is the PC's black,
// whatever the terminal's own default background.
constexpr char kSgrResetOnBlack[] = "\x1b[0;40m";
// ED 2: the whole screen, in the background in force where the terminal
// erases so.
constexpr char kEraseScreen[] = "\x1b[2J";
// DEC mode 25.
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
// DEC mode 2026: what comes between is shown at once, as one update.
constexpr char kBeginSynchronizedUpdate[] = "\x1b[?2026h";
constexpr char kEndSynchronizedUpdate[] = "\x1b[?2026l";
// DECRQM for mode 2026: answered CSI ? 2026 ; n $ y where it is known.
constexpr char kSynchronizedUpdateQuery[] = "\x1b[?2026$p";

// DSR 5: answered CSI 0 n.
constexpr char kStatusRequest[] = "\x1b[5n";
// DSR 6: answered CSI row ; column R.
constexpr char kCursorPositionRequest[] = "\x1b[6n";
// DA1: answered CSI ? ... c.
constexpr char kDeviceAttributesRequest[] = "\x1b[c";
// The BBS terminals' feature report (CSI < c): answered CSI < n ; ... c,
// where 2 says the palette can be set.
constexpr char kBbsFeatureRequest[] = "\x1b[<c";

// OSC 4 (a palette entry), OSC 10 (the default foreground) and OSC 11 (the
// default background), each followed by its parameters and kStringTerminator.
constexpr char kOscPaletteEntry[] = "\x1b]4;";
constexpr char kOscForeground[] = "\x1b]10;";
constexpr char kOscBackground[] = "\x1b]11;";
// Entry 1 asked for: an answer says the palette is known and may be set.
constexpr char kPaletteEntryOneQuery[] = "\x1b]4;1;?\x1b\\";
// OSC 104 without parameters: the whole palette back to the terminal's own.
constexpr char kPaletteReset[] = "\x1b]104\x1b\\";

// The Linux console's own palette strings, which take no terminator:
// ESC ] P, then the colour's number as one hex digit (ANSI order) and the
// colour as six (rrggbb, 8 bits a component), sets one of this console's 16
// colours; ESC ] R puts all 16 back to the console map (what GIO_CMAP reads,
// the colours every console starts from).
constexpr char kConsolePaletteEntry[] = "\x1b]P";
constexpr char kConsolePaletteReset[] = "\x1b]R";

}  // namespace terminal
