/*
 * Runs the show under the virtual host to get reference screens, then compares what the far
 * terminal displays with them cell by cell. Each reference is copied out of the machine's global
 * state right after its run and kept for the rest of the process. The other checks compare the
 * terminal's settings and cursor with expected values, and the longer helpers chain these checks
 * with the waits that must come before them.
 */
#include "player_checks.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "console/emulated/virtual/virtual_host.h"

namespace playercheck {
namespace {

// Reads the global machine, so it must follow the run it is meant to record; the copy then
// survives later runs.
ModelScreen Capture() {
    ModelScreen screen;
    memcpy(screen.text, emu::g_machine.text, sizeof screen.text);
    for (uint8_t c = 0; c < 16; ++c) screen.colours[c] = emu::TextColour(c);
    return screen;
}

// Widens each channel to the terminal's 8 bits: 42 becomes 168 | 2 = 170, and 63 becomes 252 | 3 =
// 255.
farterm::Rgb ToRgb(emu::Rgb6 colour) { return {Widen(colour.red), Widen(colour.green), Widen(colour.blue)}; }

std::string Describe(const farterm::Rgb& c) {
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

}  // namespace

const ModelScreen& PanelModel() {
    static const ModelScreen panel = [] {
        vhost::Options options;
        const vhost::Outcome outcome = vhost::Run(options);
        // With no keys supplied the run must halt at the key wait, which shows that the captured
        // screen is the panel. A failure is reported in whichever test asks for the model first.
        EXPECT_TRUE(outcome.stalled_at_key_wait);
        return Capture();
    }();
    return panel;
}

const ModelScreen& ClosingModel() {
    static const ModelScreen closing = [] {
        vhost::Options options;
        // The one key carries the run past the wait where PanelModel's run stalls.
        options.keys = {{0, vhost::kKeySpace}};
        vhost::Run(options);
        return Capture();
    }();
    return closing;
}

// A named object: g++ 12 fails on a temporary here.
const pty::Options& DefaultOptions() {
    static const pty::Options options;
    return options;
}

void ExpectScreenShows(pty::Session& session, const ModelScreen& model, int rows, int columns) {
    int mismatches = 0;
    // A smaller terminal is checked against the model's top left part; on a larger one, cells
    // beyond 25 rows or 80 columns go unchecked.
    for (int row = 1; row <= std::min(rows, 25); ++row) {
        for (int column = 1; column <= std::min(columns, 80); ++column) {
            const emu::Cell cell = model.text[row - 1][column - 1];
            const farterm::Cell shown = farterm::CellAt(session, row, column);
            const uint32_t character = cell.character == 0 ? ' ' : cell.character;
            // Attribute 0x1f gives background 1 and foreground 15; bit 7 is masked off and selects
            // no colour.
            const farterm::Rgb background = ToRgb(model.colours[(cell.attribute >> 4) & 7]);
            const farterm::Rgb foreground = ToRgb(model.colours[cell.attribute & 15]);
            // A cell left in the terminal's default background fails even where its RGB happens to
            // match.
            bool ok = shown.character == character && shown.background == background && !shown.default_background;
            if (character != ' ') ok = ok && shown.foreground == foreground;
            // Every mismatch is counted, but only the first five are described, so a wholly wrong
            // screen doesn't flood the log.
            if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "cell (" << column << ", " << row << "): expected '" << char(character) << "' "
                              << Describe(foreground) << " on " << Describe(background) << ", shown '"
                              << char(shown.character) << "' " << Describe(shown.foreground) << " on "
                              << Describe(shown.background) << (shown.default_background ? " (default)" : "");
        }
    }
    EXPECT_EQ(0, mismatches);
}

// Member by member: termios has padding, which tcgetattr leaves as it was.
void ExpectSettingsRestored(pty::Session& session) {
    const termios now = pty::SettingsNow(session);
    const termios& before = session.settings_before;
    EXPECT_TRUE(now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag && now.c_cflag == before.c_cflag &&
                now.c_lflag == before.c_lflag && now.c_line == before.c_line &&
                memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0 && cfgetispeed(&now) == cfgetispeed(&before) &&
                cfgetospeed(&now) == cfgetospeed(&before))
        << "terminal settings differ after the run";
}

void ExpectCursor(pty::Session& session, int row, int column, bool visible) {
    int r, c;
    farterm::CursorPosition(session, r, c);
    EXPECT_EQ(row, r);
    EXPECT_EQ(column, c);
    EXPECT_EQ(visible, farterm::CursorVisible(session));
}

void ExpectPanelAgainThenTheShowToItsEnd(pty::Session& session) {
    ExpectScreenShows(session, PanelModel(), 25, 80);
    EXPECT_EQ(0u, pty::SettingsNow(session).c_lflag & ICANON) << "raw again";
    farterm::Send(session, " ");
    // The wait also drains the player's last output, so the closing screen is compared only after
    // it. If it fails, only this helper returns and the caller carries on.
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    ExpectSettingsRestored(session);
}

bool StartAndTimeTheCredit(pty::Session& session, const pty::Options& options, StartTimes& times) {
    pty::Start(session, options);
    if (!farterm::WaitForOutputContaining(session, "\x1b[c", kSceneTimeoutMs)) return false;
    times.queries_seen_ms = farterm::NowMs();
    if (!farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs)) return false;
    // Left unset when the credit doesn't come, although queries_seen_ms is already filled in by
    // then.
    times.credit_after_ms = farterm::NowMs() - times.queries_seen_ms;
    return true;
}

// A file that can't be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The process id keeps test processes running side by side apart; within one process the same name
// gives the same path.
std::string TempPath(const char* name) {
    return std::string(testing::TempDir()) + "mireway_" + name + "_" + std::to_string(getpid());
}

}  // namespace playercheck
