// The player as a user meets it: the real binary on a pseudo-terminal, read
// back through a real terminal emulator. The expected screens come from the
// emulated PC under the virtual host, so the terminal must show exactly what
// the one screen model holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "console/emulated/hosts/virtual/virtual_host.h"
#include "console/emulated/machine/machine.h"
#include "pty_session.h"

namespace {

// Generous: the show itself takes about nine seconds, and sanitizers and a
// busy machine slow the start.
constexpr int kShowTimeoutMs = 40000;
constexpr int kSceneTimeoutMs = 15000;

const char kPanelLastRow[] = "`--------//";

struct ModelScreen {
    emu::Cell text[emu::kRows][emu::kColumns];
    emu::Rgb6 colours[16];
};

ModelScreen Capture() {
    ModelScreen screen;
    memcpy(screen.text, emu::g_machine.text, sizeof screen.text);
    for (uint8_t c = 0; c < 16; ++c) screen.colours[c] = emu::TextColour(c);
    return screen;
}

// The panel as the emulated PC shows it while waiting for the key.
const ModelScreen& PanelModel() {
    static const ModelScreen panel = [] {
        vhost::Options options;
        const vhost::Outcome outcome = vhost::Run(options);
        EXPECT_TRUE(outcome.stalled_at_key_wait);
        return Capture();
    }();
    return panel;
}

const ModelScreen& ClosingModel() {
    static const ModelScreen closing = [] {
        vhost::Options options;
        options.keys = {{0, vhost::kKeySpace}};
        vhost::Run(options);
        return Capture();
    }();
    return closing;
}

// The VGA's 6-bit DAC values on an 8-bit display: 63 must be full white.
int Widen(int v) { return (v << 2) | (v >> 4); }

farterm::Rgb ToRgb(emu::Rgb6 colour) { return {Widen(colour.red), Widen(colour.green), Widen(colour.blue)}; }

std::string Describe(const farterm::Rgb& c) {
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

// Every cell of the model within the terminal, character and RGB; a blank
// cell's foreground cannot be seen, so only its background counts.
void ExpectScreenShows(pty::Session& session, const ModelScreen& model, int rows, int columns) {
    int mismatches = 0;
    for (int row = 1; row <= std::min(rows, 25); ++row) {
        for (int column = 1; column <= std::min(columns, 80); ++column) {
            const emu::Cell cell = model.text[row - 1][column - 1];
            const farterm::Cell shown = farterm::CellAt(session, row, column);
            const uint32_t character = cell.character == 0 ? ' ' : cell.character;
            const farterm::Rgb background = ToRgb(model.colours[(cell.attribute >> 4) & 7]);
            const farterm::Rgb foreground = ToRgb(model.colours[cell.attribute & 15]);
            bool ok = shown.character == character && shown.background == background && !shown.default_background;
            if (character != ' ') ok = ok && shown.foreground == foreground;
            if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "cell (" << column << ", " << row << "): expected '" << char(character) << "' "
                              << Describe(foreground) << " on " << Describe(background) << ", shown '"
                              << char(shown.character) << "' " << Describe(shown.foreground) << " on "
                              << Describe(shown.background) << (shown.default_background ? " (default)" : "");
        }
    }
    EXPECT_EQ(0, mismatches);
}

void ExpectSettingsRestored(pty::Session& session) {
    const termios now = pty::SettingsNow(session);
    EXPECT_EQ(0, memcmp(&now, &session.settings_before, sizeof now)) << "terminal settings differ after the run";
}

void ExpectCursor(pty::Session& session, int row, int column, bool visible) {
    int r, c;
    farterm::CursorPosition(session, r, c);
    EXPECT_EQ(row, r);
    EXPECT_EQ(column, c);
    EXPECT_EQ(visible, farterm::CursorVisible(session));
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string TempPath(const char* name) {
    return std::string(testing::TempDir()) + "mireway_" + name + "_" + std::to_string(getpid());
}

// The common start: the player on a fresh pseudo-terminal, waited for
// until the ad panel is complete and its last frame has been drawn.
const pty::Options& DefaultOptions() {
    static const pty::Options options;
    return options;
}

template <typename Base = testing::Test>
class PlayerFixture : public Base {
  protected:
    void StartAtPanel() { StartAtPanel(DefaultOptions()); }
    void StartAtPanel(const pty::Options& options) {
        pty::Start(session, options);
        ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs))
            << farterm::RowText(session, 20);
        farterm::WaitForQuiet(session, 30, 1000);
    }

    pty::Session session;
};

using AtThePanel = PlayerFixture<>;

// --- The whole show, seen by a user --------------------------------------

struct SizeCase {
    uint16_t columns, rows;
};

// Short names in test listings instead of the cases' bytes.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.columns << "x" << c.rows; }

class WholeShow : public PlayerFixture<testing::TestWithParam<SizeCase>> {};

// The panel and the closing screen cell by cell, the cursor, the exit code,
// the settings, a redirected standard output that stays empty, and an input
// queue that keeps exactly what was typed after the key wait.
TEST_P(WholeShow, PanelAndClosingScreenAsTheModelHasThem) {
    const SizeCase size = GetParam();
    pty::Options options;
    options.columns = size.columns;
    options.rows = size.rows;
    options.stdout_path = TempPath("stdout");
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    ExpectScreenShows(session, PanelModel(), size.rows, size.columns);
    EXPECT_FALSE(farterm::CursorVisible(session));
    if (size.columns > 80) {
        // Beyond the emulated screen the terminal shows its own defaults.
        const farterm::Cell outside = farterm::CellAt(session, 5, 81);
        EXPECT_EQ(uint32_t(' '), outside.character);
        EXPECT_TRUE(outside.default_background);
    }

    farterm::Send(session, " ");
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kSceneTimeoutMs));
    farterm::Send(session, "ls\r");  // typed after the wait: the shell's
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));

    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), size.rows, size.columns);
    EXPECT_EQ("mireway - 0105 550100 ", farterm::RowText(session, 1, 1, 22));
    ExpectCursor(session, 3, 1, true);
    ExpectSettingsRestored(session);
    EXPECT_EQ("ls\r", pty::UnreadInput(session));
    EXPECT_EQ("", ReadFile(options.stdout_path));
    unlink(options.stdout_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeShow, testing::Values(SizeCase{80, 25}, SizeCase{80, 24}, SizeCase{120, 40}),
                         [](const testing::TestParamInfo<SizeCase>& case_info) {
                             return std::to_string(case_info.param.columns) + "x" +
                                    std::to_string(case_info.param.rows);
                         });

// A resize redraws: shrunk, the panel is clipped cleanly at the new edge;
// grown back, it is whole again.
using Resize = AtThePanel;

TEST_F(Resize, RedrawsClippedAndWhole) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    // Each resize must bring a redraw before the screen is judged.
    size_t before = farterm::OutputSize(session);
    pty::Resize(session, 60, 20);
    ASSERT_TRUE(farterm::WaitForOutputBeyond(session, before, kSceneTimeoutMs));
    ExpectScreenShows(session, PanelModel(), 20, 60);
    before = farterm::OutputSize(session);
    pty::Resize(session, 80, 25);
    ASSERT_TRUE(farterm::WaitForOutputBeyond(session, before, kSceneTimeoutMs));
    ExpectScreenShows(session, PanelModel(), 25, 80);
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
}

// --- A slow line ------------------------------------------------------------

constexpr uint32_t kModemLineBytesPerSecond = 3600;

using SlowLine = AtThePanel;

// At modem speed the show keeps the script's time, dropping frames instead
// of falling behind (the script takes about six seconds from the key to its
// end; a player that waited for every frame took over twenty), and still
// leaves the closing screen exact and the shell's keys in place.
TEST_F(SlowLine, KeepsTheScriptsTimeAndEndsOnTheExactClosingScreen) {
    pty::Options options;
    options.read_bytes_per_second = kModemLineBytesPerSecond;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    const auto key_time = std::chrono::steady_clock::now();
    farterm::Send(session, " ");
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kSceneTimeoutMs));
    farterm::Send(session, "ls\r");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_LT(std::chrono::steady_clock::now() - key_time, std::chrono::seconds(12));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    ExpectCursor(session, 3, 1, true);
    ExpectSettingsRestored(session);
    EXPECT_EQ("ls\r", pty::UnreadInput(session));
}

// The quit key at the panel ends the program at once, however much the
// line still has to carry (a player that had queued its frames took
// thirteen seconds).
TEST_F(SlowLine, QuitKeyAtThePanelEndsTheProgramAtOnce) {
    pty::Options options;
    options.read_bytes_per_second = kModemLineBytesPerSecond;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    farterm::Send(session, "\x1c");
    ASSERT_TRUE(pty::WaitForExit(session, 5000));
    EXPECT_EQ(255, pty::ExitCode(session));
    EXPECT_EQ("^C", farterm::RowText(session, 21, 1, 2));
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

// --- Keys ------------------------------------------------------------------

struct KeyCase {
    const char* name;
    const char* bytes;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class PanelKey : public PlayerFixture<testing::TestWithParam<KeyCase>> {};

// A cursor key's whole sequence, a lone ESC after its time-out and Ctrl-C
// each end the wait as one key, and none leaves a byte behind.
TEST_P(PanelKey, EndsTheWaitAsOneKeyAndLeavesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    farterm::Send(session, GetParam().bytes);
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ("mireway - 0105 550100 ", farterm::RowText(session, 1, 1, 22));
    ExpectCursor(session, 3, 1, true);
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(Keys, PanelKey,
                         testing::Values(KeyCase{"CursorUp", "\x1b[A"}, KeyCase{"F5", "\x1b[15~"},
                                         KeyCase{"LoneEscape", "\x1b"}, KeyCase{"CtrlC", "\x03"}),
                         [](const testing::TestParamInfo<KeyCase>& case_info) { return case_info.param.name; });

// A key typed during the credit scene ends the wait as soon as the panel is
// complete, with no key pressed at the panel.
TEST(TypeAhead, KeyTypedEarlyEndsThePanelOnceItIsComplete) {
    pty::Session session;
    pty::Start(session, pty::Options{});
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs));
    farterm::Send(session, "\x1b[B");
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kSceneTimeoutMs));
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ("", pty::UnreadInput(session));
}

// --- Late replies --------------------------------------------------------------

struct LateReplyCase {
    const char* name;
    int key_after_ms;                 // after the queries were seen; <0: no key
    int replies_after_ms;             // when the held replies are sent
    const char* keys_behind_replies;  // typed just after the terminal answered
    const char* left_for_the_shell;   // before what is typed after the wait
};

void PrintTo(const LateReplyCase& c, std::ostream* out) { *out << c.name; }

class LateReplies : public testing::TestWithParam<LateReplyCase> {};

// A terminal that answers slowly: its replies never reach the shell, and
// keys that came after them stay there, as do keys typed after the wait.
TEST_P(LateReplies, NeverReachTheShell) {
    const LateReplyCase c = GetParam();
    pty::Options options;
    options.hold_replies = true;
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForOutputContaining(session, "\x1b[c", kSceneTimeoutMs));
    if (c.key_after_ms >= 0) {
        usleep(static_cast<useconds_t>(c.key_after_ms) * 1000);
        farterm::Send(session, "x");
        usleep(static_cast<useconds_t>(c.replies_after_ms - c.key_after_ms) * 1000);
    } else {
        usleep(static_cast<useconds_t>(c.replies_after_ms) * 1000);
    }
    farterm::ReleaseReplies(session, c.keys_behind_replies);
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kShowTimeoutMs));
    farterm::Send(session, "ls\r");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectSettingsRestored(session);
    EXPECT_EQ(std::string(c.left_for_the_shell) + "ls\r", pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(Replies, LateReplies,
                         testing::Values(LateReplyCase{"AfterTheQueryWindowBehindAKey", 100, 400, "", ""},
                                         // One key ends the panel's wait; the other is the shell's.
                                         LateReplyCase{"InTheQueryWindowWithKeysBehind", -1, 0, "ab", "b"}),
                         [](const testing::TestParamInfo<LateReplyCase>& case_info) { return case_info.param.name; });

// --- Hostile terminals ----------------------------------------------------------

struct HostileCase {
    const char* name;
    std::string typed_before_start;
    int replies_after_ms;      // after the queries were seen; <0: never
    size_t reply_piece_bytes;  // 0: the replies in one piece
    int reply_gap_ms;
    const char* left_for_the_shell;  // ahead of what is typed after the wait
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileTerminal : public testing::TestWithParam<HostileCase> {};

// However the terminal answers (never, late, split by a slow link's pauses)
// and whatever was typed before the player started, no reply reaches the
// shell and no key is eaten: the panel takes the first key, the rest stay
// for the shell in the order typed, ahead of what comes after the wait.
TEST_P(HostileTerminal, NoReplyReachesTheShellAndNoKeyIsEaten) {
    const HostileCase& c = GetParam();
    pty::Options options;
    options.hold_replies = true;
    options.typed_before_start = c.typed_before_start;
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForOutputContaining(session, "\x1b[c", kSceneTimeoutMs));
    if (c.replies_after_ms >= 0) {
        usleep(static_cast<useconds_t>(c.replies_after_ms) * 1000);
        if (c.reply_piece_bytes == 0)
            farterm::ReleaseReplies(session, "");
        else
            farterm::ReleaseRepliesInPieces(session, c.reply_piece_bytes, c.reply_gap_ms);
    }
    if (c.typed_before_start.empty()) {
        ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs));
        farterm::Send(session, "x");
    }
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "mireway", kShowTimeoutMs));
    farterm::Send(session, "ls\r");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    EXPECT_EQ("mireway - 0105 550100 ", farterm::RowText(session, 1, 1, 22));
    ExpectSettingsRestored(session);
    EXPECT_EQ(std::string(c.left_for_the_shell) + "ls\r", pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTerminal,
                         testing::Values(HostileCase{"NeverAnswers", "", -1, 0, 0, ""},
                                         HostileCase{"AnswersASecondLate", "", 1000, 0, 0, ""},
                                         HostileCase{"AnswersSplitBy100msGaps", "", 0, 4, 100, ""},
                                         HostileCase{"KeysTypedBeforeTheStart", "ab\x1b[A", 0, 0, 0, "b\x1b[A"}),
                         [](const testing::TestParamInfo<HostileCase>& case_info) { return case_info.param.name; });

// --- A break with replies on their way ----------------------------------------

struct RepliesInFlightCase {
    const char* name;
    int signal_number;          // the way out: 0 for the quit key
    bool quit_at_the_panel;     // else 100 ms after the queries went out
    int replies_after_quit_ms;  // <0: never
    size_t reply_piece_bytes;   // 0: the replies in one piece
    int reply_gap_ms;
    const char* typed_after_quit;  // 20 ms after the way out, before the replies
};

void PrintTo(const RepliesInFlightCase& c, std::ostream* out) { *out << c.name; }

class RepliesInFlight : public PlayerFixture<testing::TestWithParam<RepliesInFlightCase>> {};

// A quit key, a fatal signal or a stop while the terminal's answers (the
// palette's too: hundreds of bytes) are still on a slow link's way: the
// player hands the terminal back without leaving one reply byte for the
// shell, and what was typed once the break was taken (at the panel, at
// once) is still there for it, byte for byte.
TEST_P(RepliesInFlight, NoneIsLeftForTheShellOnTheWayOut) {
    const RepliesInFlightCase& c = GetParam();
    pty::Options options;
    options.hold_replies = true;
    options.answer_palette = true;
    if (c.quit_at_the_panel) {
        ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    } else {
        pty::Start(session, options);
        ASSERT_TRUE(farterm::WaitForOutputContaining(session, "\x1b[c", kSceneTimeoutMs));
        usleep(100 * 1000);
    }
    if (c.signal_number == 0)
        farterm::Send(session, "\x1c");
    else
        pty::SendSignal(session, c.signal_number);
    if (*c.typed_after_quit != '\0') {
        usleep(20 * 1000);
        farterm::Send(session, c.typed_after_quit);
    }
    if (c.replies_after_quit_ms >= 0) {
        usleep(static_cast<useconds_t>(c.replies_after_quit_ms) * 1000);
        if (c.reply_piece_bytes == 0)
            farterm::ReleaseReplies(session, "");
        else
            farterm::ReleaseRepliesInPieces(session, c.reply_piece_bytes, c.reply_gap_ms);
    }
    if (c.signal_number == SIGTSTP) {
        ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs));
        farterm::WaitForQuiet(session, 50, 1000);
    } else {
        ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
        if (c.signal_number == 0)
            EXPECT_EQ(255, pty::ExitCode(session));
        else
            EXPECT_EQ(c.signal_number, pty::TermSignal(session));
    }
    EXPECT_TRUE(farterm::CursorVisible(session));
    ExpectSettingsRestored(session);
    EXPECT_EQ(c.typed_after_quit, pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepliesInFlight,
    testing::Values(RepliesInFlightCase{"QuitAtTheStartRepliesASecondLate", 0, false, 1200, 0, 0, ""},
                    RepliesInFlightCase{"QuitAtTheStartRepliesSplitOverHalfASecond", 0, false, 1200, 64, 60, ""},
                    RepliesInFlightCase{"QuitAtThePanelKeysThenReplies", 0, true, 150, 0, 0, "ls\r"},
                    RepliesInFlightCase{"QuitAtThePanelNeverAnswered", 0, true, -1, 0, 0, "ls\r"},
                    RepliesInFlightCase{"FatalSignalAtThePanelKeysThenReplies", SIGUSR1, true, 150, 0, 0, "ls\r"},
                    RepliesInFlightCase{"StopAtThePanelKeysThenReplies", SIGTSTP, true, 150, 0, 0, "ls\r"}),
    [](const testing::TestParamInfo<RepliesInFlightCase>& case_info) { return case_info.param.name; });

// --- Ctrl-Break by signal ---------------------------------------------------

struct SignalCase {
    const char* name;
    int signal_number;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class BreakAtKeyWait : public PlayerFixture<testing::TestWithParam<SignalCase>> {};

// "^C" below the panel in light grey, the panel kept, 255; and the terminal
// left with its cursor shown, unlike the emulated screen.
TEST_P(BreakAtKeyWait, WritesCaretCBelowThePanelAndExits255) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    pty::SendSignal(session, GetParam().signal_number);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
    EXPECT_EQ("^C", farterm::RowText(session, 21, 1, 2));
    EXPECT_EQ((farterm::Rgb{170, 170, 170}), farterm::CellAt(session, 21, 1).foreground);
    EXPECT_EQ(" .---------//", farterm::RowText(session, 4, 1, 13));
    ExpectCursor(session, 22, 1, true);
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(Signals, BreakAtKeyWait,
                         testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Quit", SIGQUIT},
                                         SignalCase{"Terminate", SIGTERM}, SignalCase{"HangUp", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& case_info) { return case_info.param.name; });

class FatalSignal : public PlayerFixture<testing::TestWithParam<SignalCase>> {};

// A signal whose default ends the process still ends it, of that signal,
// but with the terminal put back first: the last frame drawn, the cursor
// shown, the settings as found.
TEST_P(FatalSignal, PutsTheTerminalBackThenDiesOfIt) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    pty::SendSignal(session, GetParam().signal_number);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(GetParam().signal_number, pty::TermSignal(session));
    EXPECT_EQ(" .---------//", farterm::RowText(session, 4, 1, 13));
    EXPECT_TRUE(farterm::CursorVisible(session));
    ExpectSettingsRestored(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         testing::Values(SignalCase{"User1", SIGUSR1}, SignalCase{"User2", SIGUSR2},
                                         SignalCase{"Alarm", SIGALRM}, SignalCase{"BrokenPipe", SIGPIPE},
                                         SignalCase{"CpuTime", SIGXCPU}),
                         [](const testing::TestParamInfo<SignalCase>& case_info) { return case_info.param.name; });

// A break during the credit scene's wait shows only at the next write: the
// panel's first row, then "^C" on row 5. Keys typed ahead are thrown away.
TEST(BreakDuringWait, TakesEffectAtThePanelsFirstWrite) {
    pty::Session session;
    pty::Start(session, pty::Options{});
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs));
    farterm::Send(session, "abc");
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
    EXPECT_EQ(" .---------//", farterm::RowText(session, 4, 1, 13));
    EXPECT_EQ("^C", farterm::RowText(session, 5, 1, 2));
    EXPECT_EQ(std::string(80, ' '), farterm::RowText(session, 11));
    ExpectCursor(session, 6, 1, true);
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

// A terminal that stops reading while the panel darkens: the player's writes
// stall, and a break must still end it soon, with the settings restored.
using BreakWhileTheTerminalReadsNothing = AtThePanel;

TEST_F(BreakWhileTheTerminalReadsNothing, EndsTheShowAndRestoresTheSettings) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    session.reading_paused.store(true);
    farterm::Send(session, " ");
    // The darkening's frames fill the pty's buffer: what waits there stops
    // growing though the show would draw a frame every 14 ms.
    size_t waiting = 0;
    uint64_t since_ms = farterm::NowMs();
    ASSERT_TRUE(farterm::WaitUntil(kSceneTimeoutMs, 1000, [&] {
        int now = 0;
        ioctl(session.master, FIONREAD, &now);
        if (static_cast<size_t>(now) != waiting) {
            waiting = static_cast<size_t>(now);
            since_ms = farterm::NowMs();
        }
        return waiting > 0 && farterm::NowMs() - since_ms >= 200;
    }));
    pty::SendSignal(session, SIGTERM);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
    ExpectSettingsRestored(session);
}

class StopAndContinue : public PlayerFixture<testing::TestWithParam<SignalCase>> {};

// Stopped from outside by any of job control's stops, the player gives the
// terminal back as found (its settings, the cursor shown) before it stops;
// continued, it takes it again, draws the whole screen afresh over whatever
// was written meanwhile, and the show goes on.
TEST_P(StopAndContinue, GivesTheTerminalBackWhileStoppedAndRedrawsItAfter) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    pty::SendSignal(session, GetParam().signal_number);
    ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs));
    farterm::WaitForQuiet(session, 50, 1000);
    ExpectSettingsRestored(session);
    EXPECT_TRUE(farterm::CursorVisible(session));
    // The shell's prompt and a command meanwhile.
    const std::string shell = "\r\n[1]+  Stopped    mireway\r\n$ fg\r\n";
    ASSERT_EQ(ssize_t(shell.size()), write(session.slave, shell.data(), shell.size()));
    farterm::WaitForQuiet(session, 50, 1000);
    const size_t before = farterm::OutputSize(session);
    pty::SendSignal(session, SIGCONT);
    ASSERT_TRUE(farterm::WaitForOutputBeyond(session, before, kSceneTimeoutMs));
    ExpectScreenShows(session, PanelModel(), 25, 80);
    EXPECT_FALSE(farterm::CursorVisible(session));
    const termios now = pty::SettingsNow(session);
    EXPECT_EQ(0u, now.c_lflag & ICANON) << "raw again";
    farterm::Send(session, " ");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    ExpectSettingsRestored(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAndContinue,
                         testing::Values(SignalCase{"TerminalStop", SIGTSTP}, SignalCase{"BackgroundRead", SIGTTIN},
                                         SignalCase{"BackgroundWrite", SIGTTOU}),
                         [](const testing::TestParamInfo<SignalCase>& case_info) { return case_info.param.name; });

// --- In the background -------------------------------------------------------

struct BackgroundCase {
    const char* name;
    bool start_in_background;   // else stopped at the panel, the shell then taking the terminal
    bool killed_in_background;  // as `kill %1` does: SIGTERM, then SIGCONT
};

void PrintTo(const BackgroundCase& c, std::ostream* out) { *out << c.name; }

class InTheBackground : public PlayerFixture<testing::TestWithParam<BackgroundCase>> {};

// Outside the terminal's foreground the player touches nothing: no byte
// written, the shell's settings as they are; continued there (`bg`) it
// stops again at once rather than spin or draw over the shell; brought to
// the foreground (`fg`) the show goes on as usual; and killed while in the
// background it ends without a byte more.
TEST_P(InTheBackground, TouchesNothingUntilBroughtToTheForeground) {
    const BackgroundCase& c = GetParam();
    pty::Options options;
    options.job_control_shell = true;
    options.start_in_background = c.start_in_background;
    if (c.start_in_background) {
        pty::Start(session, options);
    } else {
        ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
        pty::SendSignal(session, SIGTSTP);
    }
    ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs));
    if (!c.start_in_background) pty::MoveToBackground(session);
    farterm::WaitForQuiet(session, 50, 1000);
    const size_t stopped_output = farterm::OutputSize(session);
    if (c.start_in_background) {
        EXPECT_EQ(0u, stopped_output);
    }
    ExpectSettingsRestored(session);

    pty::SendSignal(session, SIGCONT);
    ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs)) << "stopped again in the background";
    farterm::WaitForQuiet(session, 50, 1000);
    EXPECT_EQ(stopped_output, farterm::OutputSize(session));
    ExpectSettingsRestored(session);

    if (c.killed_in_background) {
        pty::SendSignal(session, SIGTERM);
        pty::SendSignal(session, SIGCONT);
        ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
        EXPECT_EQ(255, pty::ExitCode(session));
        EXPECT_EQ(stopped_output, farterm::OutputSize(session));
        ExpectSettingsRestored(session);
        return;
    }
    pty::MoveToForeground(session);
    pty::SendSignal(session, SIGCONT);
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs));
    farterm::WaitForQuiet(session, 30, 1000);
    ExpectScreenShows(session, PanelModel(), 25, 80);
    EXPECT_EQ(0u, pty::SettingsNow(session).c_lflag & ICANON) << "raw in the foreground";
    farterm::Send(session, " ");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    ExpectSettingsRestored(session);
}

INSTANTIATE_TEST_SUITE_P(Cases, InTheBackground,
                         testing::Values(BackgroundCase{"StartedThere", true, false},
                                         BackgroundCase{"StoppedThenBgThenFg", false, false},
                                         BackgroundCase{"StoppedThenKilledThere", false, true}),
                         [](const testing::TestParamInfo<BackgroundCase>& case_info) { return case_info.param.name; });

// --- The opening -------------------------------------------------------------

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
void ExpectPaletteLeftAsAnswered(const pty::Session& session) {
    for (int slot = 0; slot <= 16; ++slot) {
        const std::string prefix = slot == 16 ? "10;" : "4;" + std::to_string(slot) + ";";
        std::string last;
        for (const std::string& s : session.osc) {
            EXPECT_NE("104", s);
            EXPECT_NE("110", s);
            if (s.rfind(prefix, 0) == 0 && s.back() != '?') last = s;
        }
        // Slot 0 is never dimmed; the others are, and put back.
        if (slot == 0 && last.empty()) continue;
        EXPECT_EQ(prefix + pty::PaletteAnswer(slot), last);
    }
}

// Where the terminal answers its palette, the screen as found dims through
// it by the emulated rule, and with the mode reset every entry changed is
// put back to exactly what the terminal reported (the harness reports a
// palette of its own, not xterm's built-in one): no reset to built-in
// defaults, which would lose a theme set at login.
TEST(Opening, DimsTheTerminalsOwnPaletteAndPutsItBackExactly) {
    pty::Options options;
    options.answer_palette = true;
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs));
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
}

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

// --- Colours -----------------------------------------------------------------

// Mid-way through the panel's darkening, every colour of one frame is the
// same step k down from its start: light grey and cyan 42-k, white 63-k.
using Darkening = AtThePanel;

TEST_F(Darkening, MidFadeFrameHasEveryColourOneStepApart) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    farterm::Send(session, " ");
    // Well into the darkening (the border's grey ten steps down), then
    // between two of its frames.
    ASSERT_TRUE(farterm::WaitUntil(kSceneTimeoutMs, 1000,
                                   [&] { return farterm::CellAt(session, 4, 2).foreground.red >> 2 <= 42 - 10; }));
    farterm::WaitForQuiet(session, 4, 1000);

    const auto six = [](int v8) { return v8 >> 2; };
    const farterm::Cell grey = farterm::CellAt(session, 4, 2);    // border, light grey
    const farterm::Cell cyan = farterm::CellAt(session, 6, 11);   // description, cyan
    const farterm::Cell white = farterm::CellAt(session, 9, 17);  // logo top, white
    const int k = 42 - six(grey.foreground.red);
    EXPECT_GT(k, 5);
    EXPECT_LT(k, 40);
    EXPECT_EQ((farterm::Rgb{Widen(42 - k), Widen(42 - k), Widen(42 - k)}), grey.foreground);
    EXPECT_EQ((farterm::Rgb{0, Widen(42 - k), Widen(42 - k)}), cyan.foreground);
    EXPECT_EQ((farterm::Rgb{Widen(63 - k), Widen(63 - k), Widen(63 - k)}), white.foreground);
    EXPECT_EQ((farterm::Rgb{0, 0, 0}), grey.background);
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
}

struct PaletteCase {
    const char* name;
    std::vector<std::string> environment;
    int grey, cyan, white, dark_grey;  // the indices the panel is drawn in
};

void PrintTo(const PaletteCase& c, std::ostream* out) { *out << c.name; }

class IndexedColours : public PlayerFixture<testing::TestWithParam<PaletteCase>> {};

TEST_P(IndexedColours, PanelDrawnInTheNearestIndices) {
    pty::Options options;
    options.environment = GetParam().environment;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    EXPECT_EQ(GetParam().grey, farterm::CellAt(session, 4, 2).foreground_index);
    EXPECT_EQ(GetParam().cyan, farterm::CellAt(session, 6, 11).foreground_index);
    EXPECT_EQ(GetParam().white, farterm::CellAt(session, 9, 17).foreground_index);
    EXPECT_EQ(GetParam().dark_grey, farterm::CellAt(session, 12, 6).foreground_index);
    pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    ExpectSettingsRestored(session);
}

// 170 grey lies nearer the ramp's 168 than the cube's 175; 85 nearer 88
// than 95. The 16-colour terminal gets the PC's colours' ANSI namesakes.
INSTANTIATE_TEST_SUITE_P(
    Modes, IndexedColours,
    testing::Values(PaletteCase{"Xterm256", {"TERM=xterm-256color", "LANG=C.UTF-8"}, 248, 37, 231, 240},
                    PaletteCase{"Ansi16", {"TERM=xterm", "LANG=C.UTF-8"}, 7, 6, 15, 8}),
    [](const testing::TestParamInfo<PaletteCase>& case_info) { return case_info.param.name; });

// --- Failures ----------------------------------------------------------------

// Without a controlling terminal: one line on standard error, at once.
TEST(NoTerminal, SaysSoAndFailsAtOnce) {
    const std::string err_path = TempPath("stderr");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        freopen("/dev/null", "r", stdin);
        freopen("/dev/null", "w", stdout);
        freopen(err_path.c_str(), "w", stderr);
        execl(MIREWAY_PLAYER, MIREWAY_PLAYER, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(0, WEXITSTATUS(status));
    EXPECT_NE(127, WEXITSTATUS(status));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    const std::string message = ReadFile(err_path);
    EXPECT_NE(std::string::npos, message.find("no terminal")) << message;
    EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << message;
    unlink(err_path.c_str());
}

// A hang-up by signal at the key wait is a break, and the player does not
// linger on a terminal that is gone.
using HangUp = AtThePanel;

TEST_F(HangUp, ClosedTerminalAtTheKeyWaitEndsTheShow) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    pty::HangUp(session);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
}

// With the hang-up signal ignored, the lost terminal shows as failed writes:
// the pending I/O result (EIO, 5) ends the show at the next write's check,
// with the run-time error report on standard output and its code.
TEST_F(HangUp, FailedWriteIsTheRunTimeErrorWhenTheSignalIsIgnored) {
    pty::Options options;
    options.ignore_hangup = true;
    options.stdout_path = TempPath("report");
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kSceneTimeoutMs));
    pty::HangUp(session);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(5, pty::ExitCode(session));
    // The third console write, the panel's first row, found the error.
    EXPECT_EQ("Runtime error 005 at 0000:0003.\r\n", ReadFile(options.stdout_path));
    unlink(options.stdout_path.c_str());
}

}  // namespace
