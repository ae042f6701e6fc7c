// Signals and breaks: Ctrl-Break at the key wait and during a wait, fatal
// signals, a break while the terminal reads nothing, job control's stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <string>

#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;
using playercheck::PrintTo;

struct SignalCase {
    const char* name;
    int signal_number;
    // The default background the terminal reports, or none.
    const char* background = nullptr;
};

// At the panel a reported default background stands dark, as the show left
// it; none reported, nothing ever set it.
void ExpectBackgroundDarkAtThePanel(pty::Session& session, const char* background) {
    if (background != nullptr) {
        EXPECT_EQ((farterm::Rgb{0, 0, 0}), farterm::DefaultBackground(session));
    }
}

// Every slot back to what the terminal reported, the background too, and
// no OSC 11 sent where none was reported.
void ExpectPaletteAndBackgroundAsFound(const pty::Session& session) {
    std::string why;
    EXPECT_TRUE(farterm::PaletteLeftAsAnswered(session, why)) << why;
}

class BreakAtKeyWait : public PlayerFixture<testing::TestWithParam<SignalCase>> {};

// "^C" below the panel in light grey, the panel kept, 255; and the terminal
// left with its cursor shown, unlike the emulated screen.
TEST_P(BreakAtKeyWait, WritesCaretCBelowThePanelAndExits255) {
    pty::Options options = DefaultOptions();
    options.default_background = GetParam().background;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    ExpectBackgroundDarkAtThePanel(session, GetParam().background);
    pty::SendSignal(session, GetParam().signal_number);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
    EXPECT_EQ("^C", farterm::RowText(session, 21, 1, 2));
    EXPECT_EQ((farterm::Rgb{170, 170, 170}), farterm::CellAt(session, 21, 1).foreground);
    EXPECT_EQ(" .---------//", farterm::RowText(session, 4, 1, 13));
    ExpectCursor(session, 22, 1, true);
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
    ExpectPaletteAndBackgroundAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, BreakAtKeyWait,
                         testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Quit", SIGQUIT},
                                         SignalCase{"Terminate", SIGTERM}, SignalCase{"HangUp", SIGHUP},
                                         SignalCase{"QuitOnWhite", SIGQUIT, kWhiteBackground}),
                         CaseName());

class QuitKeyWithoutSignal : public PlayerFixture<testing::Test> {};

// Started with SIGQUIT ignored (& from a script without job control), the
// quit key still breaks: it comes as its byte and is read as Ctrl-Break,
// and the break is the same as the signal's.
TEST_F(QuitKeyWithoutSignal, BreaksAtTheKeyWait) {
    pty::Options options = DefaultOptions();
    options.ignore_quit = true;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    farterm::Send(session, "\x1c");
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(255, pty::ExitCode(session));
    EXPECT_EQ("^C", farterm::RowText(session, 21, 1, 2));
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

class FatalSignal : public PlayerFixture<testing::TestWithParam<SignalCase>> {};

// A signal whose default ends the process still ends it, of that signal,
// but with the terminal put back first: the cursor shown, the settings and
// the palette as found. The panel stands in the terminal's own entries,
// so every entry the show set must go back. The faults (SIGSEGV and the
// like, here sent from outside) put back what was made ready in advance.
TEST_P(FatalSignal, PutsTheTerminalBackThenDiesOfIt) {
    pty::Options options = DefaultOptions();
    options.answer_palette = true;
    options.default_background = GetParam().background;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    ExpectBackgroundDarkAtThePanel(session, GetParam().background);
    pty::SendSignal(session, GetParam().signal_number);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(GetParam().signal_number, pty::TermSignal(session));
    EXPECT_EQ(" .---------//", farterm::RowText(session, 4, 1, 13));
    EXPECT_TRUE(farterm::CursorVisible(session));
    ExpectSettingsRestored(session);
    ExpectPaletteAndBackgroundAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         testing::Values(SignalCase{"User1", SIGUSR1}, SignalCase{"User2", SIGUSR2},
                                         SignalCase{"Alarm", SIGALRM}, SignalCase{"BrokenPipe", SIGPIPE},
                                         SignalCase{"CpuTime", SIGXCPU}, SignalCase{"RealTime3", SIGRTMIN + 3},
                                         SignalCase{"RealTimeMax", SIGRTMAX}, SignalCase{"StackFault", SIGSTKFLT},
                                         SignalCase{"Abort", SIGABRT}, SignalCase{"Segfault", SIGSEGV},
                                         SignalCase{"BusError", SIGBUS}, SignalCase{"Trap", SIGTRAP},
                                         SignalCase{"User1OnWhite", SIGUSR1, kWhiteBackground},
                                         SignalCase{"SegfaultOnWhite", SIGSEGV, kWhiteBackground}),
                         CaseName());

// A stack overflow is a fault with no stack left to handle it on: 64 KB
// of stack runs out in the terminfo reader (ncurses keeps its entry buffers
// on the stack), after raw mode is on. The fault's handler runs on a stack
// of its own and puts the settings back before the process dies of it.
TEST(StackOverflow, LeavesTheSettingsAsFound) {
    pty::Session session;
    pty::Options options;
    options.stack_limit_bytes = size_t{64} * 1024;
    pty::Start(session, options);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    EXPECT_EQ(SIGSEGV, pty::TermSignal(session));
    ExpectSettingsRestored(session);
}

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
// stall, and a break must still end it soon, with the settings restored,
// not wait for the terminal to read again. Once it does, it finds the way
// out's restore (the cursor shown) and answers the questions that were in
// the line; what the shell gets cannot be helped, but it is exactly those
// answers, one for each question, none a key and none echoed twice. A
// terminal that answers no status request is sent frames without waiting,
// and they fill the line before the break: what the terminal has not read
// of them is thrown away, so that the restore still fits and comes as soon
// as it reads again, not after the frames it missed; where it takes
// synchronized output, the restore ends the update the cut frame began.
struct StalledLineCase {
    const char* name;
    bool answers_status;
    bool synchronized_output = false;
};

class BreakWhileTheTerminalReadsNothing : public PlayerFixture<testing::TestWithParam<StalledLineCase>> {};

TEST_P(BreakWhileTheTerminalReadsNothing, EndsTheShowAndRestoresTheSettings) {
    pty::Options options = DefaultOptions();
    options.faults.never_answer_status = !GetParam().answers_status;
    options.synchronized_output = GetParam().synchronized_output;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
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
    const size_t read_before = farterm::OutputSize(session);
    pty::SendSignal(session, SIGTERM);
    // Bounded by the break's write timeout and a second's quiet for the
    // replies, not by the terminal: well within this.
    ASSERT_TRUE(pty::WaitForEnd(session, 6000)) << "the way out waited for the terminal to read again";
    EXPECT_EQ(255, pty::ExitCode(session));
    ExpectSettingsRestored(session);
    session.reading_paused.store(false);
    ASSERT_TRUE(farterm::WaitUntil(kSceneTimeoutMs, 1000, [&] { return farterm::CursorVisible(session); }));
    farterm::WaitForQuiet(session, 200, kSceneTimeoutMs);
    // Where the frames filled the line, the restore (it begins with CAN)
    // comes right behind what the terminal's side of the line held
    // already: the frames it never read are not replayed ahead of it.
    if (!GetParam().answers_status) {
        const size_t restore_at = farterm::Output(session).find('\x18', read_before);
        ASSERT_NE(std::string::npos, restore_at) << "no restore";
        EXPECT_LE(restore_at - read_before, pty::LineReadBufferBytes() + 512) << "the stale frames came first";
    }
    // What the terminal had taken ends inside a frame; the restore ends
    // its synchronized update too, or the terminal would show a frozen
    // screen.
    EXPECT_FALSE(farterm::InSynchronizedUpdate(session));
    // The answers, in the order of the questions: a status answer, or a
    // report of wherever the cursor then stood.
    const std::string unread = farterm::Output(session).substr(read_before);
    std::string answers;
    for (size_t at = unread.find("\x1b["); at != std::string::npos; at = unread.find("\x1b[", at + 1)) {
        if (unread.compare(at, 4, "\x1b[5n") == 0) answers += "\\x1b\\[0n";
        if (unread.compare(at, 4, "\x1b[6n") == 0) answers += "\\x1b\\[[0-9]+;[0-9]+R";
    }
    const std::string left = pty::UnreadInput(session);
    EXPECT_TRUE(std::regex_match(left, std::regex(answers))) << left;
}

INSTANTIATE_TEST_SUITE_P(Lines, BreakWhileTheTerminalReadsNothing,
                         testing::Values(StalledLineCase{"AnswersStatus", true},
                                         StalledLineCase{"AnswersNoStatus", false},
                                         StalledLineCase{"AnswersNoStatusInSynchronizedOutput", false, true}),
                         CaseName());

// --- Output still on the line ------------------------------------------------

struct BacklogBreakCase {
    const char* name;
    bool quit_key;  // typed, the terminal's own signal; else SIGINT from outside
};

class BreakWithARedrawOnTheLine : public PlayerFixture<testing::TestWithParam<BacklogBreakCase>> {};

// At the panel the terminal stops reading, with its side of the line all
// but full (of NULs, which show nothing), and is resized: the panel drawn
// again lies in the line, past that side, when the break comes. Neither
// the break's discarding of typed-ahead keys nor the kernel's answer to
// the quit key throws it away: once the terminal reads again it shows the
// panel whole, "^C" below it.
TEST_P(BreakWithARedrawOnTheLine, KeepsTheRedrawForTheTerminal) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    farterm::PauseReading(session);
    const size_t room = 64;
    const size_t capacity = pty::LineReadBufferBytes();
    ASSERT_EQ(capacity - room, pty::FillLine(session, capacity - room, '\0'));
    ASSERT_TRUE(
        farterm::WaitUntil(kSceneTimeoutMs, 1000, [&] { return pty::LineReadBufferHeld(session) == capacity - room; }));
    pty::Resize(session, 100, 30);
    // The redraw's first bytes fill the terminal's side: the rest is in the
    // line behind them.
    ASSERT_TRUE(
        farterm::WaitUntil(kSceneTimeoutMs, 1000, [&] { return pty::LineReadBufferHeld(session) == capacity; }));
    if (GetParam().quit_key)
        farterm::Send(session, "\x1c");
    else
        pty::SendSignal(session, SIGINT);
    ASSERT_TRUE(pty::WaitForEnd(session, 6000));
    EXPECT_EQ(255, pty::ExitCode(session));
    session.reading_paused.store(false);
    ASSERT_TRUE(pty::WaitForExit(session, kSceneTimeoutMs));
    ExpectScreenShows(session, PanelModel(), 20, 80);
    EXPECT_EQ("^C", farterm::RowText(session, 21, 1, 2));
    EXPECT_TRUE(farterm::CursorVisible(session));
    ExpectSettingsRestored(session);
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakWithARedrawOnTheLine,
                         testing::Values(BacklogBreakCase{"QuitKey", true}, BacklogBreakCase{"Interrupt", false}),
                         CaseName());

using FaultOnAFullLine = AtThePanel;

// A fault while the line is full: the darkening's frames (no status answer
// paces them) have filled it while the terminal read nothing, and it reads
// again, at 16 KB/s, right after the fault. The restore made ready in
// advance goes in whole as the line takes it, within the second a break's
// last frame has: the cursor shown, every palette entry the terminal
// reported (a terminal that ignores sets, so its frames are in direct
// colour and the restore is long), the settings as found.
TEST_F(FaultOnAFullLine, PutsTheWholeRestoreThrough) {
    pty::Options options = DefaultOptions();
    options.answer_palette = true;
    options.ignores_palette_sets = true;
    options.faults.never_answer_status = true;
    options.read_bytes_per_second = 16000;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    farterm::PauseReading(session);
    farterm::Send(session, " ");
    // Full: the darkening (over 40 KB in direct colour) is more than the
    // line takes; the player writes what it can.
    ASSERT_TRUE(farterm::WaitUntil(kSceneTimeoutMs, 1000, [&] { return !pty::LineTakesMore(session); }));
    // What the kernel would still squeeze in, taken by NULs, which show
    // nothing.
    pty::FillLine(session, SIZE_MAX, '\0');
    pty::SendSignal(session, SIGSEGV);
    session.reading_paused.store(false);
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(SIGSEGV, pty::TermSignal(session));
    EXPECT_TRUE(farterm::CursorVisible(session));
    ExpectSettingsRestored(session);
    ExpectPaletteAndBackgroundAsFound(session);
}

class StopAndContinue : public PlayerFixture<testing::TestWithParam<SignalCase>> {};

// Stopped from outside by any of job control's stops, the player gives the
// terminal back as found (its settings, the cursor shown) before it stops;
// continued, it takes it again, draws the whole screen afresh over whatever
// was written meanwhile, and the show goes on.
TEST_P(StopAndContinue, GivesTheTerminalBackWhileStoppedAndRedrawsItAfter) {
    const char* background = GetParam().background;
    pty::Options options = DefaultOptions();
    options.default_background = background;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(options));
    ExpectBackgroundDarkAtThePanel(session, background);
    pty::SendSignal(session, GetParam().signal_number);
    ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs));
    farterm::WaitForQuiet(session, 50, 1000);
    ExpectSettingsRestored(session);
    EXPECT_TRUE(farterm::CursorVisible(session));
    ExpectPaletteAndBackgroundAsFound(session);
    // The shell's prompt and a command meanwhile.
    const std::string shell = "\r\n[1]+  Stopped    mireway\r\n$ fg\r\n";
    ASSERT_EQ(ssize_t(shell.size()), write(session.slave, shell.data(), shell.size()));
    farterm::WaitForQuiet(session, 50, 1000);
    const size_t before = farterm::OutputSize(session);
    pty::SendSignal(session, SIGCONT);
    ASSERT_TRUE(farterm::WaitForOutputBeyond(session, before, kSceneTimeoutMs));
    EXPECT_FALSE(farterm::CursorVisible(session));
    ExpectBackgroundDarkAtThePanel(session, background);
    ExpectPanelAgainThenTheShowToItsEnd(session);
    ExpectPaletteAndBackgroundAsFound(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAndContinue,
                         testing::Values(SignalCase{"TerminalStop", SIGTSTP}, SignalCase{"BackgroundRead", SIGTTIN},
                                         SignalCase{"BackgroundWrite", SIGTTOU},
                                         SignalCase{"TerminalStopOnWhite", SIGTSTP, kWhiteBackground}),
                         CaseName());

// Stopped while the screen as found fades (a terminal that takes no OSC 4
// set, so only its default foreground fades), the terminal's colours go
// back for the stop; continued, the fade goes on from where the DAC
// stands, and its end puts them back again: nothing is left dimmed
// after the show.
TEST(StopAndContinueInTheOpening, LeavesNothingDimmed) {
    pty::Options options = DefaultOptions();
    options.answer_palette = true;
    options.ignores_palette_sets = true;
    pty::Session session;
    pty::Start(session, options);
    ASSERT_TRUE(farterm::WaitUntil(kSceneTimeoutMs, 500, [&] {
        std::lock_guard<std::mutex> lock(session.mutex);
        return std::any_of(session.osc.begin(), session.osc.end(),
                           [](const std::string& s) { return s.rfind("10;rgb:", 0) == 0; });
    })) << "the foreground never faded";
    pty::SendSignal(session, SIGTSTP);
    ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs));
    farterm::WaitForQuiet(session, 50, 1000);
    ExpectPaletteAndBackgroundAsFound(session);
    pty::SendSignal(session, SIGCONT);
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, kPanelLastRow, kSceneTimeoutMs));
    farterm::Send(session, " ");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    ExpectSettingsRestored(session);
    ExpectPaletteAndBackgroundAsFound(session);
}

using SettingsFromOutside = AtThePanel;

// An `stty sane` on the tty mid-show: raw mode comes back, so the key is
// seen (not held in the line editor until Enter), and the way out puts
// back the settings found at the start.
TEST_F(SettingsFromOutside, RawModeComesBackMidShow) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    ASSERT_EQ(0, tcsetattr(session.slave, TCSANOW, &session.settings_before));
    farterm::Send(session, " ");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));
    ExpectScreenShows(session, ClosingModel(), 25, 80);
    ExpectSettingsRestored(session);
    EXPECT_EQ("", pty::UnreadInput(session));
}

// Settings the user changed at the shell while the player was stopped are
// read afresh when it goes on, and are what the way out puts back.
TEST_F(SettingsFromOutside, ChangedWhileStoppedAreKept) {
    ASSERT_NO_FATAL_FAILURE(StartAtPanel());
    pty::SendSignal(session, SIGTSTP);
    ASSERT_TRUE(pty::WaitForStop(session, kSceneTimeoutMs));
    farterm::WaitForQuiet(session, 50, 1000);
    termios changed = session.settings_before;
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    changed.c_cc[VERASE] = 0x08;
    ASSERT_EQ(0, tcsetattr(session.slave, TCSANOW, &changed));
    session.settings_before = pty::SettingsNow(session);
    const size_t before = farterm::OutputSize(session);
    pty::SendSignal(session, SIGCONT);
    ASSERT_TRUE(farterm::WaitForOutputBeyond(session, before, kSceneTimeoutMs));
    ExpectPanelAgainThenTheShowToItsEnd(session);
}

}  // namespace
