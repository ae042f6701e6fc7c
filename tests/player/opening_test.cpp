// The opening: the identification line at the cursor the shell left, and a
// palette terminal's own colours dimmed and put back exactly.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;
using playercheck::PrintTo;

// With the switch, the line stands at the cursor the shell left, over the
// screen as found, which the player does not draw over before the reset.
TEST(Opening, IdentificationLineAtTheTerminalsCursor) {
    pty::Options options;
    options.arguments = {"play", "/#"};
    options.found_text = "line one\r\nprompt$ ";
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForText(session, 2, 9, "- mireway board ad 1.0", kSceneTimeoutMs));
    EXPECT_EQ("line one", farterm::RowText(session, 1, 1, 8));
    EXPECT_EQ("prompt$ ", farterm::RowText(session, 2, 1, 8));
    EXPECT_EQ((farterm::Rgb{170, 170, 170}), farterm::CellAt(session, 2, 9).foreground);
    pty::SendSignal(session, SIGTERM);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
    ExpectSettingsRestored(session);
}

std::string Lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text + "$ ";
}

// Found low on a tall terminal, the line still stands at the cursor; found
// on the last row, its line end scrolls the terminal as it would the PC's
// screen, shell output and all.
TEST(Opening, IdentificationLineBelowRow25AndOnTheLastRow) {
    struct Case {
        uint16_t columns, rows;
        int lines_before;  // shell lines above the prompt
        int line_row;      // where the identification line must stand
        const char* top;   // what row 1 then holds
    };
    const Case cases[] = {{120, 40, 29, 30, "line 1"}, {80, 25, 24, 24, "line 2"}, {80, 24, 23, 24, "line 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        pty::Options options;
        options.columns = c.columns;
        options.rows = c.rows;
        options.arguments = {"/#"};
        options.found_text = Lines(c.lines_before);
        pty::Session session;
        pty::Start(session, options);
        EXPECT_TRUE(farterm::WaitForText(session, c.line_row, 3, "- mireway board ad 1.0", kSceneTimeoutMs))
            << farterm::RowText(session, c.line_row);
        EXPECT_EQ(c.top, farterm::RowText(session, 1, 1, 6));
        pty::SendSignal(session, SIGTERM);
        ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
        EXPECT_EQ(255, pty::ExitCode(session));
        ExpectSettingsRestored(session);
    }
}

// Replies too late to tell where the cursor stands: the line goes to row 1,
// over the shell's output, and its blanks are drawn too.
TEST(Opening, IdentificationLineOverTheOldOutputWhenTheRepliesAreLate) {
    const std::string old_row = "total 48 drwxr-xr-x 5 user user 4096 Dec 22 07:00 .";
    const std::string line = "- mireway board ad 1.0";
    pty::Options options;
    options.arguments = {"/#"};
    options.found_text = old_row + "\r\n$ ";
    options.hold_replies = true;
    pty::Session session;
    pty::Start(session, options);
    EXPECT_TRUE(farterm::WaitForText(session, 1, 1, line + old_row.substr(line.size()), kSceneTimeoutMs))
        << farterm::RowText(session, 1);
    pty::SendSignal(session, SIGTERM);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
    ExpectSettingsRestored(session);
}

// Whatever was changed on the way, the last word on every palette slot and
// the foreground is exactly what the terminal answered: no reset to built-in
// defaults, which would lose a theme set at login.
// A terminal seen to ignore sets is sent no entry but the probe's two and
// their restore (`osc` holds a set's pairs one by one).
void ExpectPaletteLeftAsAnswered(const pty::Session& session, bool entries_take = true) {
    std::string why;
    EXPECT_TRUE(farterm::PaletteLeftAsAnswered(session, why)) << why;
    if (!entries_take) {
        EXPECT_GE(4, std::count_if(session.osc.begin(), session.osc.end(),
                                   [](const std::string& s) { return s.rfind("4;", 0) == 0 && s.back() != '?'; }))
            << "OSC 4 sets beyond the probe's";
        return;
    }
    // Slot 0 is never dimmed; the others are, and put back.
    for (int slot = 1; slot <= 16; ++slot) {
        const std::string prefix = slot == 16 ? "10;" : "4;" + std::to_string(slot) + ";";
        EXPECT_TRUE(std::any_of(session.osc.begin(), session.osc.end(),
                                [&](const std::string& s) { return s.rfind(prefix, 0) == 0 && s.back() != '?'; }))
            << prefix << " never set";
    }
}

struct OpeningCase {
    const char* name;
    const char* background;  // the default background reported, or none
};

class OpeningPalette : public testing::TestWithParam<OpeningCase> {};

// Where the terminal answers its palette, the screen as found dims through
// it by the emulated rule, and with the mode reset every entry changed is
// put back to exactly what the terminal reported (the harness reports a
// palette of its own, not xterm's built-in one): no reset to built-in
// defaults, which would lose a theme set at login. A light default
// background reported beside it dims in the same steps and frames, never
// snapping to the show's black, stays black through the show as the PC's
// screen is to its edges, and goes back on the way out; a terminal that
// reports none is sent no OSC 11 at all.
TEST_P(OpeningPalette, DimsTheTerminalsOwnPaletteAndPutsItBackExactly) {
    const char* background = GetParam().background;
    pty::Options options;
    options.answer_palette = true;
    options.default_background = background;
    if (background != nullptr) options.found_text = "line one";
    pty::Session session;
    pty::Start(session, options);
    if (background != nullptr) {
        // Mid-fade the text as found stands on a grey, neither the white it
        // was found on nor black yet.
        farterm::Rgb seen{};
        EXPECT_TRUE(farterm::WaitUntil(kSceneTimeoutMs, 500, [&] {
            seen = farterm::CellAt(session, 1, 1).background;
            return seen.red > 0 && seen.red < 255 && farterm::RowText(session, 1, 1, 8) == "line one";
        })) << seen.red;
        EXPECT_TRUE(seen.green == seen.red && seen.blue == seen.red) << seen.red << "," << seen.green;
    }
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs));
    if (background != nullptr) {
        EXPECT_EQ((farterm::Rgb{0, 0, 0}), farterm::DefaultBackground(session)) << "light again mid-show";
    }
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));

    // Slot 1 answered cdcd/0000/0000: 51 on the 0-63 scale. Each frame
    // sends it one step lower (a frame the terminal lagged behind is
    // skipped, never the step), down to black, and then back as reported.
    std::vector<int> slot1;
    size_t put_back_at = session.osc.size();
    for (size_t i = 0; i < session.osc.size(); ++i) {
        const std::string& s = session.osc[i];
        EXPECT_NE("104", s);
        EXPECT_NE("110", s);
        if (s == "4;1;rgb:cdcd/0000/0000" && put_back_at == session.osc.size()) put_back_at = i;
        unsigned red, green, blue;
        if (put_back_at == session.osc.size() && sscanf(s.c_str(), "4;1;rgb:%2x/%2x/%2x", &red, &green, &blue) == 3) {
            EXPECT_EQ(0u, green + blue) << s;
            const int six = int(red) >> 2;
            EXPECT_EQ(int(red), Widen(six)) << s;
            slot1.push_back(six);
        }
    }
    ASSERT_FALSE(slot1.empty());
    EXPECT_LE(slot1.front(), 50);
    for (size_t i = 1; i < slot1.size(); ++i) EXPECT_LT(slot1[i], slot1[i - 1]) << "change " << i;
    EXPECT_EQ(0, slot1.back());
    ASSERT_LT(put_back_at, session.osc.size()) << "slot 1 never put back";
    ExpectPaletteLeftAsAnswered(session);
    // Step for step with the DAC, never ahead: the first frame, which the
    // first status request follows, is drawn before the DAC's first step,
    // so it dims nothing (slot 1 is the probe's, one step down already).
    const size_t first_frame_end = session.output.find("\x1b[5n");
    ASSERT_NE(std::string::npos, first_frame_end);
    EXPECT_EQ(std::string::npos, session.output.substr(0, first_frame_end).find(";2;rgb:"))
        << "slot 2 dimmed in the first frame";
    if (background == nullptr) return;

    // Entry 15 was found white too (fefe): each darker background is the
    // colour entry 15 was sent in the same frame, every one darker than the
    // last; only the black a skipped frame may bring alone is not.
    std::string entry15;
    std::vector<unsigned> reds;
    for (const std::string& s : session.osc) {
        if (s.rfind("4;15;", 0) == 0) entry15 = s.substr(5);
        unsigned red, green, blue;
        if (s.size() != 15 || sscanf(s.c_str(), "11;rgb:%2x/%2x/%2x", &red, &green, &blue) != 3) continue;
        if (red != 0) {
            EXPECT_EQ(entry15, s.substr(3)) << "out of step";
        }
        if (!reds.empty()) {
            EXPECT_LT(red, reds.back()) << s;
        }
        reds.push_back(red);
    }
    ASSERT_GE(reds.size(), 2u);
    EXPECT_EQ(0u, reds.back());
}

INSTANTIATE_TEST_SUITE_P(Terminals, OpeningPalette,
                         testing::Values(OpeningCase{"NoBackgroundReported", nullptr},
                                         OpeningCase{"WhiteBackground", kWhiteBackground}),
                         CaseName());

// A terminal that reports its palette is shown the show in its 16 entries,
// each set from the DAC as the show changes it; on the way out the closing
// screen is drawn again in direct colour, so the palette going back to
// what the terminal reported recolours nothing.
TEST_F(AtThePanel, PaletteTerminalShowsTheShowInItsEntriesAndKeepsTheClosingScreen) {
    pty::Options options;
    options.answer_palette = true;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    ExpectScreenShows(session, PanelModel(), 25, 80);
    const farterm::Cell border = farterm::CellAt(session, 4, 2);
    EXPECT_TRUE(border.foreground_indexed);
    EXPECT_TRUE(border.background_indexed);

    farterm::Send(session, " ");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    const farterm::Cell letter = farterm::CellAt(session, 1, 1);
    EXPECT_FALSE(letter.foreground_indexed);
    EXPECT_FALSE(letter.background_indexed);
    ExpectPaletteLeftAsAnswered(session);
}

struct RoundTripCase {
    const char* name;
    int round_trip_ms;
};

class PaletteAcrossARoundTrip : public PlayerFixture<testing::TestWithParam<RoundTripCase>> {};

// A terminal that answers every query a round trip later, as one at the
// far end of an SSH connection does: its palette still counts, the probe's
// answers (sets asked back) waited for as long as the start-up's, so the
// screen as found fades through its own entries and the panel is drawn in
// them; the palette is left as it answered.
TEST_P(PaletteAcrossARoundTrip, FadesTheScreenAsFoundAndDrawsInItsEntries) {
    pty::Options options = DefaultOptions();
    options.answer_palette = true;
    options.faults.round_trip_ms = GetParam().round_trip_ms;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    EXPECT_TRUE(farterm::CellAt(session, 4, 2).foreground_indexed) << "the panel drawn in direct colour";
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
    // Slot 1 through the fade of the screen as found (each frame waits a
    // round trip, so steps are skipped): more than the probe's one set.
    const long slot1_sets = std::count_if(session.osc.begin(), session.osc.end(), [](const std::string& s) {
        return s.rfind("4;1;rgb:", 0) == 0 && s != "4;1;" + pty::PaletteAnswer(1);
    });
    EXPECT_GE(slot1_sets, 3) << "the screen as found not faded";
    ExpectPaletteLeftAsAnswered(session);
    ExpectSettingsRestored(session);
}

INSTANTIATE_TEST_SUITE_P(Links, PaletteAcrossARoundTrip,
                         testing::Values(RoundTripCase{"RoundTripOf30ms", 30}, RoundTripCase{"RoundTripOf150ms", 150}),
                         CaseName());

struct PaletteFaultCase {
    const char* name;
    bool ignores_sets;
    int max_pairs;
    bool first_pair_only;
    bool drawn_in_entries;
};

class PaletteFaults : public PlayerFixture<testing::TestWithParam<PaletteFaultCase>> {};

// Terminals that answer the palette queries but take sets only in part:
// one that ignores every set is shown the show in direct colour (its own
// entries would show it in the wrong colours and dim nothing), one that
// ignores a whole OSC 4 of eight pairs or more is sent seven at most, one
// that takes only an OSC 4's first pair is sent one a string; all show the
// panel in the show's colours and end with the palette as found.
TEST_P(PaletteFaults, ShowInTheShowsColoursAndPaletteAsFound) {
    pty::Options options = DefaultOptions();
    options.answer_palette = true;
    options.ignores_palette_sets = GetParam().ignores_sets;
    options.max_pairs_per_set = GetParam().max_pairs;
    options.takes_first_pair_only = GetParam().first_pair_only;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    ExpectScreenShows(session, PanelModel(), 25, 80);
    EXPECT_EQ(GetParam().drawn_in_entries, farterm::CellAt(session, 4, 2).foreground_indexed);
    farterm::Send(session, " ");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    ExpectPaletteLeftAsAnswered(session, !GetParam().ignores_sets);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PaletteFaults,
                         testing::Values(PaletteFaultCase{"IgnoresEverySet", true, 0, false, false},
                                         PaletteFaultCase{"IgnoresEightPairsOrMore", false, 7, false, true},
                                         PaletteFaultCase{"TakesTheFirstPairOnly", false, 0, true, true}),
                         CaseName());

}  // namespace
