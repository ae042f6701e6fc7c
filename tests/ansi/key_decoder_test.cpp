// The key decoder: bytes from a terminal into BIOS keystrokes and replies,
// and the PC character set it reads typed characters through.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "console/emulated/ansi/cp437.h"
#include "console/emulated/ansi/key_decoder.h"

namespace {

using terminal::InputKind;

struct Decoded {
    InputKind kind;
    uint16_t keystroke;
    friend bool operator==(const Decoded&, const Decoded&) = default;
};
void PrintTo(const Decoded& d, std::ostream* out) {
    *out << "{kind " << int(d.kind) << ", " << std::hex << std::showbase << d.keystroke << std::dec << "}";
}

// Feeds `bytes` with the host's expectations as they stand; like the host,
// a cursor report or a device attributes answer ends the expectation.
std::vector<Decoded> DecodeFrom(terminal::ReplyExpectations expected, const std::string& bytes, bool time_out,
                                std::vector<terminal::InputEvent>* all = nullptr) {
    terminal::KeyDecoder decoder;
    terminal::ResetDecoder(decoder);
    std::vector<Decoded> decoded;
    const auto take = [&](const terminal::InputEvents& events) {
        EXPECT_FALSE(events.lost);
        for (uint8_t i = 0; i < events.count; ++i) {
            decoded.push_back({events.items[i].kind, events.items[i].keystroke});
            if (all) all->push_back(events.items[i]);
            if (events.items[i].kind == InputKind::kCursorReport ||
                events.items[i].kind == InputKind::kDeviceAttributes)
                expected.cursor_report_expected = false;
        }
    };
    for (unsigned char byte : bytes) {
        terminal::InputEvents events{};
        terminal::FeedInputByte(decoder, byte, expected, events);
        take(events);
    }
    if (time_out) {
        terminal::InputEvents events{};
        terminal::ResolvePendingInput(decoder, events);
        take(events);
    }
    return decoded;
}

terminal::ReplyExpectations Expecting(bool cursor_report_expected) { return {cursor_report_expected}; }

std::vector<Decoded> Decode(const std::string& bytes, bool cursor_report_expected, bool time_out,
                            std::vector<terminal::InputEvent>* all = nullptr) {
    return DecodeFrom(Expecting(cursor_report_expected), bytes, time_out, all);
}

struct KeyRow {
    const char* what;
    std::string bytes;
    bool time_out;
    std::vector<Decoded> expected;
};

constexpr InputKind kKey = InputKind::kKey;

// Bytes decoded while a cursor report is owed or not.
struct OwedRow {
    const char* what;
    bool owed;
    std::string bytes;
    std::vector<Decoded> expected;
};

TEST(KeyDecoder, BytesBecomeBiosKeystrokes) {
    const KeyRow rows[] = {
        {"letter", "a", false, {{kKey, 0x1E61}}},
        {"capital", "Q", false, {{kKey, 0x1051}}},
        {"Enter", "\r", false, {{kKey, 0x1C0D}}},
        {"Ctrl-C is a key", "\x03", false, {{kKey, 0x2E03}}},
        {"Ctrl-Z is a key", "\x1a", false, {{kKey, 0x2C1A}}},
        {"Ctrl-@ is not the empty keystroke", std::string(1, '\0'), false, {{kKey, 0x0300}}},
        {"Backspace as DEL", "\x7f", false, {{kKey, 0x0E08}}},
        {"cursor up", "\x1b[A", false, {{kKey, 0x4800}}},
        {"cursor left in application mode", "\x1bOD", false, {{kKey, 0x4B00}}},
        {"Ctrl-Right", "\x1b[1;5C", false, {{kKey, 0x4D00}}},
        {"F1", "\x1bOP", false, {{kKey, 0x3B00}}},
        {"F5", "\x1b[15~", false, {{kKey, 0x3F00}}},
        {"F12", "\x1b[24~", false, {{kKey, 0x8600}}},
        {"Delete", "\x1b[3~", false, {{kKey, 0x5300}}},
        {"unknown sequence, still one key", "\x1b[99~", false, {{kKey, 0xFF00}}},
        {"lone Escape after the time-out", "\x1b", true, {{kKey, 0x011B}}},
        {"lone Escape not yet decided", "\x1b", false, {}},
        {"Escape twice", "\x1b\x1b", true, {{kKey, 0x011B}, {kKey, 0x011B}}},
        {"Alt-x", "\x1bx", false, {{kKey, 0x2D00}}},
        {"Escape then Enter", "\x1b\r", false, {{kKey, 0x011B}, {kKey, 0x1C0D}}},
        {"UTF-8 e acute is one key", "\xc3\xa9", false, {{kKey, 0x0082}}},
        {"UTF-8 without a PC glyph", "\xe2\x82\xac", false, {{kKey, 0xFF00}}},
        {"broken UTF-8",
         "\xc3"
         "a",
         false,
         {{kKey, 0x00C3}, {kKey, 0x1E61}}},
        {"cut-off sequence after the time-out", "\x1b[1;", true, {{kKey, 0xFF00}}},
        {"sequence cut by a control byte", "\x1b[1\r", false, {{kKey, 0xFF00}, {kKey, 0x1C0D}}},
        {"device attributes", "\x1b[?64;1;2c", false, {{InputKind::kDeviceAttributes, 0}}},
        {"secondary attributes", "\x1b[>41;354;0c", false, {{InputKind::kIgnored, 0}}},
        {"focus in, never a key", "\x1b[Iz", false, {{InputKind::kIgnored, 0}, {kKey, 0x2C7A}}},
        {"focus out, never a key", "\x1b[Oz", false, {{InputKind::kIgnored, 0}, {kKey, 0x2C7A}}},
        {"mode report", "\x1b[?2026;2$y", false, {{InputKind::kModeReport, 0}}},
        {"status report", "\x1b[0n", false, {{InputKind::kStatusReport, 0}}},
        {"status report: malfunction", "\x1b[3n", false, {{InputKind::kStatusReport, 0}}},
        {"other CSI n, never a key", "\x1b[7n", false, {{InputKind::kIgnored, 0}}},
        {"DCS reply", "\x1bP1$r0m\x1b\\", false, {{InputKind::kIgnored, 0}}},
        {"OSC 11 reply", "\x1b]11;rgb:0000/0000/0000\x07", false, {{InputKind::kBackgroundReply, 0}}},
        {"OSC 12 reply, never a key", "\x1b]12;rgb:0000/0000/0000\x07", false, {{InputKind::kIgnored, 0}}},
        {"OSC cut short by the time-out", "\x1b]4;1;rgb:cd", true, {{InputKind::kIgnored, 0}}},
        {"key after a reply", "\x1b[?1;2cz", false, {{InputKind::kDeviceAttributes, 0}, {kKey, 0x2C7A}}},
    };
    for (const KeyRow& row : rows) EXPECT_EQ(row.expected, Decode(row.bytes, false, row.time_out)) << row.what;
}

// Every key a terminal sends as one control byte is one keystroke, as the
// PC's BIOS stores that key (Backspace as most terminals send it, 7Fh,
// included), whether a reply has just ended or a cursor report is still
// owed. Not ESC, a key only after its time-out (above), nor Ctrl-\, which
// the player takes as the break.
TEST(KeyDecoder, EveryControlByteKeyIsOneKeystroke) {
    const struct {
        uint8_t byte;
        uint16_t keystroke;
        const char* key;
    } rows[] = {
        {0x00, 0x0300, "Ctrl-@, character 0: never the empty keystroke"},
        {0x01, 0x1E01, "Ctrl-A"},
        {0x02, 0x3002, "Ctrl-B"},
        {0x03, 0x2E03, "Ctrl-C"},
        {0x04, 0x2004, "Ctrl-D"},
        {0x05, 0x1205, "Ctrl-E"},
        {0x06, 0x2106, "Ctrl-F"},
        {0x07, 0x2207, "Ctrl-G"},
        {0x08, 0x0E08, "Backspace as some terminals send it, Ctrl-H"},
        {0x09, 0x0F09, "Tab"},
        {0x0A, 0x240A, "Ctrl-J"},
        {0x0B, 0x250B, "Ctrl-K"},
        {0x0C, 0x260C, "Ctrl-L"},
        {0x0D, 0x1C0D, "Enter"},
        {0x0E, 0x310E, "Ctrl-N"},
        {0x0F, 0x180F, "Ctrl-O"},
        {0x10, 0x1910, "Ctrl-P"},
        {0x11, 0x1011, "Ctrl-Q"},
        {0x12, 0x1312, "Ctrl-R"},
        {0x13, 0x1F13, "Ctrl-S"},
        {0x14, 0x1414, "Ctrl-T"},
        {0x15, 0x1615, "Ctrl-U"},
        {0x16, 0x2F16, "Ctrl-V"},
        {0x17, 0x1117, "Ctrl-W"},
        {0x18, 0x2D18, "Ctrl-X"},
        {0x19, 0x1519, "Ctrl-Y"},
        {0x1A, 0x2C1A, "Ctrl-Z"},
        {0x1D, 0x1B1D, "Ctrl-]"},
        {0x1E, 0x071E, "Ctrl-^"},
        {0x1F, 0x0C1F, "Ctrl-_"},
        {0x7F, 0x0E08, "Backspace as most terminals send it, DEL"},
    };
    for (const auto& row : rows) {
        const std::string byte(1, char(row.byte));
        const std::vector<Decoded> key{{kKey, row.keystroke}};
        EXPECT_EQ(key, Decode(byte, false, false)) << row.key;
        EXPECT_EQ(key, Decode(byte, true, false)) << row.key << " with a cursor report owed";
        const std::vector<Decoded> after_reply{{InputKind::kDeviceAttributes, 0}, {kKey, row.keystroke}};
        EXPECT_EQ(after_reply, Decode("\x1b[?64;1c" + byte, true, false)) << row.key << " after a reply";
        const std::vector<Decoded> after_string{{InputKind::kPaletteReply, 0}, {kKey, row.keystroke}};
        EXPECT_EQ(after_string, Decode("\x1b]4;1;rgb:cdcd/0000/0000\x1b\\" + byte, false, false))
            << row.key << " after a string reply";
    }
}

TEST(KeyDecoder, CursorReportOnlyWhileOneIsExpected) {
    std::vector<terminal::InputEvent> events;
    EXPECT_EQ((std::vector<Decoded>{{InputKind::kCursorReport, 0}, {kKey, 0x3D00}}),
              Decode("\x1b[12;40R\x1b[1;2R", true, false, &events));
    EXPECT_EQ(12, events[0].row);
    EXPECT_EQ(40, events[0].column);
    // Not asked for, and not in a modified F3's form (CSI 1 ; modifier R):
    // a stray report, never a key.
    EXPECT_EQ((std::vector<Decoded>{{InputKind::kIgnored, 0}}), Decode("\x1b[12;40R", false, false));
}

// Only a well-formed report owed is a report; a malformed one, a second one
// or one in no key's form is no key either, so none ends the panel's wait.
TEST(KeyDecoder, MalformedAndRepeatedCursorReportsAreNeitherReportsNorKeys) {
    constexpr InputKind kReport = InputKind::kCursorReport;
    constexpr InputKind kStray = InputKind::kIgnored;
    const OwedRow rows[] = {
        {"no numbers", true, "\x1b[R", {{kStray, 0}}},
        {"three numbers", true, "\x1b[3;1;1R", {{kStray, 0}}},
        {"one number", true, "\x1b[3R", {{kStray, 0}}},
        {"row 0", true, "\x1b[0;5R", {{kStray, 0}}},
        {"the report twice", true, "\x1b[3;1R\x1b[3;1R", {{kReport, 0}, {kStray, 0}}},
        {"malformed, then the report", true, "\x1b[;R\x1b[9;9R", {{kStray, 0}, {kReport, 0}}},
        {"three numbers unasked", false, "\x1b[1;2;3R", {{kStray, 0}}},
        {"modifier beyond the keys' own", false, "\x1b[1;17R", {{kStray, 0}}},
    };
    for (const auto& row : rows) EXPECT_EQ(row.expected, DecodeFrom(Expecting(row.owed), row.bytes, false)) << row.what;
    std::vector<terminal::InputEvent> events;
    Decode("\x1b[9999;9999R", true, false, &events);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(9999, events[0].row) << "as reported: the host clamps it to the terminal's size";
}

// A string reply ends with BEL, ST (ESC \\) or a lone ESC, as urxvt ends its
// palette answers; the ESC that ends one is never the Escape key, whatever
// follows it, and one that ends the input is no key after the time-out.
TEST(KeyDecoder, StringRepliesEndWithBelStOrALoneEsc) {
    constexpr InputKind kPalette = InputKind::kPaletteReply;
    constexpr InputKind kStray = InputKind::kIgnored;
    const KeyRow rows[] = {
        {"urxvt's answers one behind the other",
         "\x1b]4;1;rgb:cdcd/0000/0000\x1b\x1b]4;2;rgb:0000/cdcd/0000\x1b",
         true,
         {{kPalette, 0}, {kPalette, 0}}},
        {"urxvt's answer, then a key",
         "\x1b]4;1;rgb:cdcd/0000/0000\x1b"
         "a",
         false,
         {{kPalette, 0}, {kKey, 0x1E61}}},
        {"urxvt's answer, then the device attributes",
         "\x1b]4;1;rgb:cdcd/0000/0000\x1b\x1b[?64;1c",
         false,
         {{kPalette, 0}, {InputKind::kDeviceAttributes, 0}}},
        {"urxvt's answer, then Escape", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\x1b", true, {{kPalette, 0}, {kKey, 0x011B}}},
        {"ST", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\", true, {{kPalette, 0}}},
        {"BEL", "\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b", true, {{kPalette, 0}, {kKey, 0x011B}}},
        {"DCS ended by a lone ESC, then a key", "\x1bP1$r0m\x1bz", false, {{kStray, 0}, {kKey, 0x2C7A}}},
    };
    for (const KeyRow& row : rows) EXPECT_EQ(row.expected, Decode(row.bytes, false, row.time_out)) << row.what;
}

// A terminal may send its replies with 8-bit C1 controls (9Bh CSI, 9Dh OSC,
// 90h DCS, 9Ch ST) or, in UTF-8, as C2 9B and the like: replies all, never
// keys, and the key behind them is still one key.
TEST(KeyDecoder, RepliesInTheirC1FormsAreReplies) {
    constexpr InputKind kStatus = InputKind::kStatusReport;
    const KeyRow rows[] = {
        {"8-bit CSI status",
         "\x9b"
         "0nz",
         false,
         {{kStatus, 0}, {kKey, 0x2C7A}}},
        {"UTF-8 CSI status",
         "\xc2\x9b"
         "0nz",
         false,
         {{kStatus, 0}, {kKey, 0x2C7A}}},
        {"8-bit OSC ended by 8-bit ST",
         "\x9d"
         "4;1;rgb:cdcd/0000/0000\x9c"
         "z",
         false,
         {{InputKind::kPaletteReply, 0}, {kKey, 0x2C7A}}},
        {"UTF-8 OSC ended by UTF-8 ST",
         "\xc2\x9d"
         "10;rgb:d0d0/d0d0/d0d0\xc2\x9c"
         "z",
         false,
         {{InputKind::kForegroundReply, 0}, {kKey, 0x2C7A}}},
        {"8-bit OSC ended by BEL",
         "\x9d"
         "4;2;rgb:00/cd/00\x07",
         false,
         {{InputKind::kPaletteReply, 0}}},
        {"8-bit DCS",
         "\x90"
         "1$r0m\x9c"
         "z",
         false,
         {{InputKind::kIgnored, 0}, {kKey, 0x2C7A}}},
        {"UTF-8 DCS",
         "\xc2\x90"
         "1$r0m\xc2\x9c",
         false,
         {{InputKind::kIgnored, 0}}},
        {"8-bit CSI device attributes", "\x9b?64;1c", false, {{InputKind::kDeviceAttributes, 0}}},
        {"a stray ST", "\x9cz", false, {{InputKind::kIgnored, 0}, {kKey, 0x2C7A}}},
        {"8-bit APC",
         "\x9f"
         "app\x9c"
         "z",
         false,
         {{InputKind::kIgnored, 0}, {kKey, 0x2C7A}}},
        {"UTF-8 APC, the last C1 control",
         "\xc2\x9f"
         "app\xc2\x9c"
         "z",
         false,
         {{InputKind::kIgnored, 0}, {kKey, 0x2C7A}}},
        {"UTF-8 PM",
         "\xc2\x9e"
         "pm\x07"
         "z",
         false,
         {{InputKind::kIgnored, 0}, {kKey, 0x2C7A}}},
        {"UTF-8 SOS",
         "\xc2\x98"
         "sos\x1b\\"
         "z",
         false,
         {{InputKind::kIgnored, 0}, {kKey, 0x2C7A}}},
    };
    for (const KeyRow& row : rows) EXPECT_EQ(row.expected, Decode(row.bytes, false, row.time_out)) << row.what;
    std::vector<terminal::InputEvent> events;
    Decode(
        "\x9b"
        "12;40R",
        true, false, &events);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(InputKind::kCursorReport, events[0].kind);
    EXPECT_EQ(12, events[0].row);
}

// A report owed is a report in whatever form, however late (a slow link's
// report from row 1 looks like Shift-F3); once answered or given up, that
// form is the key again, so a terminal that never answers does not take
// Shift-F3 for the whole run.
TEST(KeyDecoder, CursorReportWhileOneIsOwedAndTheKeyOtherwise) {
    constexpr InputKind kReport = InputKind::kCursorReport;
    const OwedRow rows[] = {
        {"attributes answered, then Shift-F3",
         true,
         "\x1b[?62;22c\x1b[1;2R",
         {{InputKind::kDeviceAttributes, 0}, {kKey, 0x3D00}}},
        {"late report", true, "\x1b[3;1R", {{kReport, 0}}},
        {"late report from row 1, the form of Shift-F3", true, "\x1b[1;2R", {{kReport, 0}}},
        {"report, then Shift-F3", true, "\x1b[3;1R\x1b[1;2R", {{kReport, 0}, {kKey, 0x3D00}}},
        {"Shift-F3 once nothing is owed", false, "\x1b[1;2R", {{kKey, 0x3D00}}},
        {"Ctrl-Alt-Shift-F3 once nothing is owed", false, "\x1b[1;16R", {{kKey, 0x3D00}}},
    };
    for (const auto& row : rows) EXPECT_EQ(row.expected, DecodeFrom(Expecting(row.owed), row.bytes, false)) << row.what;
}

// One to four hex digits a component, in either case: a terminal that
// answers in upper case has its entries read, and put back, as it said them.
TEST(KeyDecoder, PaletteForegroundAndBackgroundAnswersInEveryDigitWidth) {
    struct Row {
        std::string bytes;
        InputKind kind;
        int index;
        uint16_t rgb16[3];
    };
    const Row rows[] = {
        {"\x1b]4;1;rgb:cdcd/0000/0000\x1b\\", InputKind::kPaletteReply, 1, {0xCDCD, 0, 0}},
        {"\x1b]4;15;rgb:ff/80/00\x07", InputKind::kPaletteReply, 15, {0xFFFF, 0x8080, 0}},
        {"\x1b]4;7;rgb:f/8/0\x07", InputKind::kPaletteReply, 7, {0xFFFF, 0x8888, 0}},
        {"\x1b]4;9;rgb:FFFF/ABCD/E0F0\x1b\\", InputKind::kPaletteReply, 9, {0xFFFF, 0xABCD, 0xE0F0}},
        {"\x1b]4;14;rgb:FF/FF/0F\x07", InputKind::kPaletteReply, 14, {0xFFFF, 0xFFFF, 0x0F0F}},
        {"\x1b]10;rgb:d0d0/d0d0/d0d0\x1b\\", InputKind::kForegroundReply, 0, {0xD0D0, 0xD0D0, 0xD0D0}},
        {"\x1b]11;rgb:ffff/fafa/f0f0\x07", InputKind::kBackgroundReply, 0, {0xFFFF, 0xFAFA, 0xF0F0}},
        {"\x1b]11;rgb:FFFF/FAFA/F0F0\x07", InputKind::kBackgroundReply, 0, {0xFFFF, 0xFAFA, 0xF0F0}},
        {"\x1b]12;rgb:ffff/ffff/ffff\x07", InputKind::kIgnored, 0, {0, 0, 0}},
        {"\x1b]111;rgb:ffff/ffff/ffff\x07", InputKind::kIgnored, 0, {0, 0, 0}},
        {"\x1b]4;300;rgb:ff/ff/ff\x07", InputKind::kIgnored, 0, {0, 0, 0}},
        {"\x1b]4;1;rgb:fffff/0/0\x07", InputKind::kIgnored, 0, {0, 0, 0}},
        {"\x1b]4;1;rgb:ff/00\x07", InputKind::kIgnored, 0, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        std::vector<terminal::InputEvent> events;
        Decode(row.bytes, false, false, &events);
        ASSERT_EQ(1u, events.size()) << row.bytes.substr(1);
        EXPECT_EQ(row.kind, events[0].kind) << row.bytes.substr(1);
        if (row.kind == InputKind::kIgnored) continue;
        EXPECT_EQ(row.index, events[0].palette_index);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(row.rgb16[c], events[0].rgb16[c]) << row.bytes.substr(1);
    }
}

// A reply far longer than anything kept is still consumed to its end, so
// none of its bytes is later read as keys.
TEST(KeyDecoder, OverlongStringsAreSwallowedWhole) {
    const std::string osc = "\x1b]4;1;" + std::string(5000, 'x') + "\x07" + "k";
    EXPECT_EQ((std::vector<Decoded>{{InputKind::kIgnored, 0}, {kKey, 0x256B}}), Decode(osc, false, false));
    const std::string csi = "\x1b[" + std::string(5000, '1') + "~" + "k";
    EXPECT_EQ((std::vector<Decoded>{{InputKind::kIgnored, 0}, {kKey, 0x256B}}), Decode(csi, false, false));
}

// A reply longer than the decoder keeps is still consumed to its end, and a
// device attributes answer still counts as one, however many features it lists.
TEST(KeyDecoder, OverlongDeviceAttributesAnswerStillEndsTheReplies) {
    std::string features;
    for (int i = 0; i < 40; ++i) features += ";" + std::to_string(i);
    EXPECT_EQ((std::vector<Decoded>{{InputKind::kDeviceAttributes, 0}, {kKey, 0x256B}}),
              Decode("\x1b[?64" + features + "ck", true, false));
    terminal::KeyDecoder decoder;
    terminal::ResetDecoder(decoder);
    const terminal::ReplyExpectations expected{};
    for (const char* begun : {"\x1b[?6", "\x1b]4;1;rgb:", "\x1bP1$r"}) {
        terminal::ResetDecoder(decoder);
        for (const char* b = begun; *b; ++b) {
            terminal::InputEvents events{};
            terminal::FeedInputByte(decoder, uint8_t(*b), expected, events);
        }
        EXPECT_TRUE(terminal::DecoderInReplyForm(decoder)) << begun + 1;
    }
    terminal::ResetDecoder(decoder);
    terminal::InputEvents events{};
    terminal::FeedInputByte(decoder, 0x1b, expected, events);
    EXPECT_FALSE(terminal::DecoderInReplyForm(decoder)) << "a lone ESC may be the Escape key";
}

// Passing over a long string's body, as the player does with a megabyte's
// string, decodes exactly as feeding it byte by byte: every terminator in
// every form is still met, in whatever blocks the input comes.
TEST(KeyDecoder, PassingOverALongStringsBodyDecodesAsFeedingIt) {
    const std::string body(100, 'x');
    const std::string rows[] = {
        "\x1bP1$r" + body + "\x1b\\k",         // DCS, ST
        "\x1b_" + body + "\x07k",              // APC, BEL
        "\x1b]4;1;rgb:" + body + "\x1bk",      // OSC, a lone ESC
        "\x90" + body + "\x9c" + "k",          // 8-bit DCS and ST
        "\xc2\x9e" + body + "\xc2\x9c" + "k",  // UTF-8 PM and ST
        "\x1bX" + body + "\xc2\xa9" + body + "\x07\x1b[Ak",
        "\x1b]11;" + body + "\xc2\xc2\x9c\x1b[0n",
        "\x1bP" + body,  // cut short: the time-out ends it
    };
    for (const std::string& row : rows) {
        const std::vector<Decoded> fed = Decode(row, false, true);
        for (const size_t block : {size_t{1}, size_t{7}, size_t{4096}}) {
            terminal::KeyDecoder decoder;
            terminal::ResetDecoder(decoder);
            std::vector<Decoded> passed;
            size_t passed_over = 0;
            terminal::InputEvents events{};
            const auto take = [&] {
                for (uint8_t e = 0; e < events.count; ++e)
                    passed.push_back({events.items[e].kind, events.items[e].keystroke});
                events = terminal::InputEvents{};
            };
            const auto* bytes = reinterpret_cast<const uint8_t*>(row.data());
            for (size_t start = 0; start < row.size(); start += block) {
                const size_t end = std::min(row.size(), start + block);
                for (size_t i = start; i < end;) {
                    const size_t skip = terminal::StringBodyBytes(decoder, bytes + i, end - i);
                    passed_over += skip;
                    i += skip;
                    if (skip == 0) terminal::FeedInputByte(decoder, bytes[i++], {}, events);
                    take();
                }
            }
            terminal::ResolvePendingInput(decoder, events);
            take();
            EXPECT_EQ(fed, passed) << row.substr(1, 8) << " in blocks of " << block;
            EXPECT_LT(size_t{40}, passed_over) << row.substr(1, 8) << " in blocks of " << block;
        }
    }
}

// Only a reply too long to keep is read as one: a short one, the same
// form cut off at its end, and a lone ESC are not.
TEST(KeyDecoder, ALongReplyIsOneBeyondWhatIsKept) {
    const std::string body(terminal::kKeptSequenceBytes + 1, '1');
    const struct {
        std::string bytes;
        bool long_reply;
    } rows[] = {
        {"\x1bP" + body, true},
        {"\x1b]4;" + body, true},
        {"\x1b[" + body, true},
        {"\x1bP" + body.substr(1), false},
        {"\x1bP" + body + "\x07", false},
        {"\x1b[" + body + "~", false},
        {"\x1b", false},
    };
    for (const auto& row : rows) {
        terminal::KeyDecoder decoder;
        terminal::ResetDecoder(decoder);
        for (const char byte : row.bytes) {
            terminal::InputEvents events{};
            terminal::FeedInputByte(decoder, uint8_t(byte), {}, events);
        }
        EXPECT_EQ(row.long_reply, terminal::DecoderInLongReply(decoder)) << row.bytes.substr(1, 4);
    }
}

TEST(Cp437, GlyphsRoundTripAndAsciiStaysItself) {
    for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(uint32_t(code), terminal::CodepointFromCp437(code));
    for (int code = 0x80; code < 0xFF; ++code)
        EXPECT_EQ(code, terminal::Cp437FromCodepoint(terminal::CodepointFromCp437(code))) << code;
    EXPECT_EQ(0x2591u, terminal::CodepointFromCp437(0xB0));
    EXPECT_EQ(0x263Au, terminal::CodepointFromCp437(0x01));
}

}  // namespace
