// The terminal's palette as found: replies recorded on the 0-63 scale, and
// the OSC changes that carry the DAC's darkening steps to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/emulated/hosts/player/found_palette.h"

namespace {

using terminal::FoundPalette;

FoundPalette Found(std::initializer_list<std::pair<int, emu::Rgb6>> entries) {
    FoundPalette palette;
    terminal::ClearFoundPalette(palette);
    for (const auto& [slot, colour] : entries) {
        // 6-bit values widened to 16 bits as a terminal reports them.
        const uint16_t rgb16[3] = {uint16_t(colour.red * 65535 / 63), uint16_t(colour.green * 65535 / 63),
                                   uint16_t(colour.blue * 65535 / 63)};
        terminal::RecordFoundColour(palette, slot, rgb16);
    }
    return palette;
}

TEST(FoundPalette, RepliesScaleToSixBitsAndOnlyAskedSlotsCount) {
    FoundPalette palette;
    terminal::ClearFoundPalette(palette);
    const uint16_t cdcd[3] = {0xCDCD, 0x0000, 0xFFFF};
    for (int slot : {-1, terminal::kPaletteSlots, 255}) terminal::RecordFoundColour(palette, slot, cdcd);
    terminal::RecordFoundColour(palette, 0, cdcd);
    terminal::RecordFoundColour(palette, 1, cdcd);
    terminal::RecordFoundColour(palette, terminal::kForegroundSlot, cdcd);
    for (int slot = 0; slot < terminal::kPaletteSlots; ++slot)
        EXPECT_EQ(slot <= 1 || slot == terminal::kForegroundSlot, palette.known[slot]) << "slot " << slot;
    EXPECT_EQ((emu::Rgb6{51, 0, 63}), palette.found[1]);
    EXPECT_FALSE(palette.touched);
}

TEST(FoundPalette, DimmedColourTakesEveryComponentDownAndStopsAtBlack) {
    const struct {
        emu::Rgb6 found;
        uint32_t steps;
        emu::Rgb6 dimmed;
    } rows[] = {
        {{51, 0, 63}, 0, {51, 0, 63}},   {{51, 0, 63}, 1, {50, 0, 62}}, {{51, 0, 63}, 51, {0, 0, 12}},
        {{51, 0, 63}, 63, {0, 0, 0}},    {{51, 0, 63}, 64, {0, 0, 0}},  {{1, 2, 3}, 2, {0, 0, 1}},
        {{63, 63, 63}, 1000, {0, 0, 0}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.dimmed, terminal::DimmedColour(row.found, row.steps))
            << int(row.found.red) << "," << int(row.found.green) << "," << int(row.found.blue) << " after "
            << row.steps;
}

// Each step sends only the entries it changed, once, in the terminal's own
// syntax: one OSC 4 for the entries, OSC 10 for the default foreground.
// Entry 0 stays as found, as the DAC's entry 0 is never darkened: a light
// background in it would otherwise go dark before the DAC's does.
TEST(FoundPalette, ChangesAreSentOnceAndOnlyForKnownEntries) {
    FoundPalette palette =
        Found({{0, {40, 40, 40}}, {1, {2, 0, 0}}, {3, {0, 1, 0}}, {terminal::kForegroundSlot, {1, 1, 1}}});
    std::string out;
    terminal::AppendDimmedPalette(palette, 0, out);
    EXPECT_EQ("", out);
    EXPECT_FALSE(palette.touched);

    terminal::AppendDimmedPalette(palette, 1, out);
    EXPECT_EQ("\x1b]4;1;rgb:04/00/00;3;rgb:00/00/00\x1b\\\x1b]10;rgb:00/00/00\x1b\\", out);
    EXPECT_TRUE(palette.touched);
    out.clear();
    terminal::AppendDimmedPalette(palette, 1, out);
    EXPECT_EQ("", out) << "the same step twice";
    // Skipped frames: the next one sends the colour of the step reached.
    terminal::AppendDimmedPalette(palette, 5, out);
    EXPECT_EQ("\x1b]4;1;rgb:00/00/00\x1b\\", out);
    out.clear();
    terminal::AppendDimmedPalette(palette, 64, out);
    EXPECT_EQ("", out);
}

// What goes back is what was reported, to the last bit, and only for the
// entries that were changed.
TEST(FoundPalette, RestoreSendsBackExactlyWhatWasReportedForChangedEntries) {
    FoundPalette palette;
    terminal::ClearFoundPalette(palette);
    const uint16_t themed[3] = {0x8585, 0x9999, 0x0102};  // not a 6-bit value
    const uint16_t black[3] = {0, 0, 0};
    terminal::RecordFoundColour(palette, 2, themed);
    terminal::RecordFoundColour(palette, 3, black);  // never changes when dimmed
    terminal::RecordFoundColour(palette, terminal::kForegroundSlot, themed);
    std::string out;
    terminal::AppendDimmedPalette(palette, 10, out);
    out.clear();
    terminal::AppendPaletteRestore(palette, out);
    EXPECT_EQ("\x1b]4;2;rgb:8585/9999/0102\x1b\\\x1b]10;rgb:8585/9999/0102\x1b\\", out);
    EXPECT_TRUE(palette.reset);
    out.clear();
    terminal::AppendPaletteRestore(palette, out);
    EXPECT_EQ("", out) << "put back twice";
}

// The default background dims step for step with the entries, in its own
// OSC 11; the opening's end puts the entries back and leaves it dark (the
// show's screen is the PC's black to its edges); handing the terminal back
// puts it back exactly as reported, and a continue darkens it again.
TEST(FoundPalette, DefaultBackgroundDimsWithThePaletteAndGoesBackWithTheTerminal) {
    using terminal::kBackgroundSlot;
    using terminal::RestoredSlots;
    FoundPalette palette = Found({{7, {42, 42, 42}}, {kBackgroundSlot, {63, 63, 63}}});
    std::string out;
    terminal::AppendDimmedPalette(palette, 1, out);
    EXPECT_EQ("\x1b]4;7;rgb:a6/a6/a6\x1b\\\x1b]11;rgb:fb/fb/fb\x1b\\", out);
    out.clear();
    terminal::AppendDimmedPalette(palette, 32, out);
    EXPECT_EQ("\x1b]4;7;rgb:28/28/28\x1b\\\x1b]11;rgb:7d/7d/7d\x1b\\", out) << "halfway";
    terminal::AppendDimmedPalette(palette, 64, out);
    out.clear();
    terminal::AppendPaletteRestore(palette, out, RestoredSlots::kAllButBackground);
    EXPECT_EQ("\x1b]4;7;rgb:aaaa/aaaa/aaaa\x1b\\", out) << "the opening's end";
    EXPECT_TRUE(terminal::PaletteRestoreOwed(palette));
    out.clear();
    terminal::AppendDimmedBackground(palette, 70, out);
    EXPECT_EQ("", out) << "dark already";
    terminal::AppendPaletteRestore(palette, out);
    EXPECT_EQ("\x1b]11;rgb:ffff/ffff/ffff\x1b\\", out) << "handed back";
    EXPECT_FALSE(terminal::PaletteRestoreOwed(palette));
    out.clear();
    terminal::AppendDimmedBackground(palette, 70, out);
    EXPECT_EQ("\x1b]11;rgb:00/00/00\x1b\\", out) << "taken again after a stop";
    EXPECT_TRUE(terminal::PaletteRestoreOwed(palette));
    EXPECT_EQ(
        "\x1b]4;0;rgb:0000/0000/0000;7;rgb:aaaa/aaaa/aaaa\x1b\\\x1b]11;rgb:ffff/ffff/ffff\x1b\\",
        terminal::WholePaletteRestore(Found({{0, {0, 0, 0}}, {7, {42, 42, 42}}, {kBackgroundSlot, {63, 63, 63}}})));

    // Black text on white: the background stops a step short of the
    // foreground's black, which some terminals would otherwise swap out.
    FoundPalette light = Found({{terminal::kForegroundSlot, {0, 0, 0}}, {kBackgroundSlot, {63, 63, 63}}});
    out.clear();
    for (uint32_t steps : {62u, 63u, 64u}) terminal::AppendDimmedPalette(light, steps, out);
    terminal::AppendDimmedBackground(light, 70, out);
    EXPECT_EQ("\x1b]11;rgb:04/04/04\x1b\\", out);

    // Never reported: never set, never put back.
    FoundPalette unreported = Found({{7, {42, 42, 42}}});
    out.clear();
    for (uint32_t steps : {1u, 32u, 64u}) terminal::AppendDimmedPalette(unreported, steps, out);
    terminal::AppendDimmedBackground(unreported, 70, out);
    terminal::AppendPaletteRestore(unreported, out);
    out += terminal::WholePaletteRestore(unreported);
    EXPECT_EQ(std::string::npos, out.find("\x1b]11;")) << out.substr(1);
}

// The pairs of index and colour in each OSC 4 of `out`, in order.
std::vector<int> PairsPerSet(const std::string& out) {
    std::vector<int> pairs;
    for (size_t at = out.find("\x1b]4;"); at != std::string::npos; at = out.find("\x1b]4;", at + 1)) {
        const size_t end = out.find("\x1b\\", at);
        const std::string body = out.substr(at, end - at);
        int count = 0;
        for (size_t rgb = body.find("rgb:"); rgb != std::string::npos; rgb = body.find("rgb:", rgb + 1)) ++count;
        pairs.push_back(count);
    }
    return pairs;
}

// A terminal may ignore a whole OSC 4 of eight pairs or more, so every way
// entries are set (a darkening step, the way back, the restore made in
// advance) carries at most seven a string, none lost at the seams.
TEST(FoundPalette, EverySetCarriesAtMostSevenPairs) {
    FoundPalette palette;
    terminal::ClearFoundPalette(palette);
    const uint16_t grey[3] = {0xC0C0, 0xC0C0, 0xC0C0};
    for (int slot = 0; slot < terminal::kPaletteSlots; ++slot) terminal::RecordFoundColour(palette, slot, grey);
    std::string out;
    terminal::AppendDimmedPalette(palette, 3, out);
    EXPECT_EQ((std::vector<int>{7, 7, 1}), PairsPerSet(out)) << "entries 1-15";
    EXPECT_NE(std::string::npos, out.find(";7;rgb:b2/b2/b2\x1b\\\x1b]4;8;rgb:"));
    EXPECT_NE(std::string::npos, out.find("\x1b]10;rgb:b2/b2/b2\x1b\\"));
    EXPECT_NE(std::string::npos, out.find("\x1b]11;rgb:"));
    out.clear();
    terminal::AppendPaletteRestore(palette, out);
    EXPECT_EQ((std::vector<int>{7, 7, 1}), PairsPerSet(out)) << "the way back";
    EXPECT_EQ((std::vector<int>{7, 7, 2}), PairsPerSet(terminal::WholePaletteRestore(palette))) << "entries 0-15";
    EXPECT_EQ(std::string::npos, terminal::WholePaletteRestore(FoundPalette{}).find('\x1b')) << "nothing reported";
}

// The probe sets two entries in one OSC 4 and asks both back: from what the
// answers hold, sets take effect or not, and a string carries seven pairs,
// or one where only the first pair took; an entry whose set was dropped
// is known to hold its found colour, so the fade's first step still goes
// to it.
TEST(FoundPalette, ProbeLearnsWhetherSetsTakeAndHowManyPairsAString) {
    struct Case {
        const char* name;
        bool first_taken, second_taken;
        bool sets_take;
        std::vector<int> restore_pairs;  // entries 0-15, made in advance
        const char* first_step_opens;
    };
    const Case cases[] = {
        {"both taken", true, true, true, {7, 7, 2}, "\x1b]4;3;rgb:ba/ba/ba;4;"},
        {"first pair only", true, false, true, std::vector<int>(16, 1), "\x1b]4;2;rgb:ba/ba/ba\x1b\\\x1b]4;3;"},
        // Entries seen to ignore sets are sent no fade; the defaults still are.
        {"none taken", false, false, false, {7, 7, 2}, "\x1b]10;rgb:ba/ba/ba\x1b\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FoundPalette palette;
        terminal::ClearFoundPalette(palette);
        const uint16_t grey[3] = {0xC0C0, 0xC0C0, 0xC0C0};
        for (int slot = 0; slot < terminal::kPaletteSlots; ++slot) terminal::RecordFoundColour(palette, slot, grey);
        std::string out;
        ASSERT_TRUE(terminal::AppendPaletteProbe(palette, out));
        EXPECT_EQ("\x1b]4;1;rgb:ba/ba/ba;2;rgb:ba/ba/ba\x1b\\\x1b]4;1;?\x1b\\\x1b]4;2;?\x1b\\", out);
        const uint16_t dimmed[3] = {0xBABA, 0xBABA, 0xBABA};
        terminal::RecordProbeReply(palette, 1, c.first_taken ? dimmed : grey);
        terminal::RecordProbeReply(palette, 2, c.second_taken ? dimmed : grey);
        EXPECT_EQ(c.sets_take, palette.probe_took);
        EXPECT_EQ(c.restore_pairs, PairsPerSet(terminal::WholePaletteRestore(palette)));
        out.clear();
        terminal::AppendDimmedPalette(palette, 1, out);
        EXPECT_EQ(0u, out.rfind(c.first_step_opens, 0)) << "the first step: " << out;
    }
}

}  // namespace
