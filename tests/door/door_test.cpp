// The real door over loopback TCP, its caller's terminal a libvterm at 80x25:
// the screens cell by cell, telnet commands, hang-ups, breaks, a slow line,
// bad input and the descriptors the door holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ansi_bbs_check.h"
#include "door_session.h"

namespace {

using doortest::Answers;
using doortest::Session;

constexpr int kShowMs = 30000;  // the show is about nine seconds; a loaded machine stretches it
// From the key at the panel to the closing screen, on the show's own clock.
constexpr int kShowAfterKeyMs = 6000;
// How long a key wait that wrongly ended has to show it: its darkening's
// first frame comes within a frame or two.
constexpr int kNoKeyMs = 400;

// The caller's view from the first frame on: the start-up's queries (and
// any telnet negotiation) come before the batch's last, the cursor query.
std::string ShowBytes(const std::string& output) {
    const size_t queries_end = output.find("\x1b[6n");
    return queries_end == std::string::npos ? output : output.substr(queries_end + 4);
}

// The door started and waited for until its panel is complete and the last
// frame of it drawn.
void StartAtPanel(Session& session, const doortest::Options& options) {
    doortest::Start(session, options);
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, "`--------//", kShowMs)) << "no panel";
    farterm::WaitForQuiet(session, 150, 3000);
}

void ExpectClosing(Session& session, int exit_code) {
    ASSERT_TRUE(doortest::WaitForExit(session, kShowMs));
    EXPECT_EQ(doortest::ExitCode(session), exit_code) << session.error_output;
    EXPECT_EQ(session.error_output, "");
    EXPECT_EQ(doortest::ScreenDifference(session, "closing"), "");
}

// The whole show, `key` at the panel, both screens exact: what the caller
// was sent from the first frame on, checked as ANSI-BBS with the palette or
// without.
void PlayToTheClosing(const doortest::Options& options, const std::string& key, bool palette, std::string& show) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(session, options));
    EXPECT_EQ(doortest::ScreenDifference(session, "panel"), "");
    farterm::Send(session, key);
    ASSERT_NO_FATAL_FAILURE(ExpectClosing(session, 0));
    show = ShowBytes(farterm::Output(session));
    EXPECT_EQ(doortest::AnsiBbsFault(show, palette), "");
}

TEST(Door, SyncTermLikeCallerGetsThePaletteFades) {
    std::string show;
    ASSERT_NO_FATAL_FAILURE(PlayToTheClosing({}, "x", true, show));
    EXPECT_NE(show.find("\x1b]4;"), std::string::npos) << "no palette step";
    // The entries a step moves go in strings of several pairs, never more
    // than seven: some terminals drop a whole OSC 4 of eight.
    int most_pairs = 0;
    for (size_t at = show.find("\x1b]4;"); at != std::string::npos; at = show.find("\x1b]4;", at + 1)) {
        const size_t end = show.find("\x1b\\", at);
        ASSERT_NE(end, std::string::npos);
        const std::string pairs = show.substr(at + 4, end - at - 4);
        const int count = static_cast<int>((std::count(pairs.begin(), pairs.end(), ';') + 1) / 2);
        EXPECT_LE(count, 7) << pairs;
        most_pairs = std::max(most_pairs, count);
    }
    EXPECT_GT(most_pairs, 1) << "one entry a string";
    // The palette ends as the caller's own.
    EXPECT_EQ(show.substr(show.rfind("\x1b]")), "\x1b]104\x1b\\");
}

TEST(Door, CallerThatAnswersNothingGetsRecolouredCells) {
    doortest::Options options;
    options.answers = Answers::kNothing;
    std::string show;
    ASSERT_NO_FATAL_FAILURE(PlayToTheClosing(options, "\r", false, show));
    // The white of the name goes through the grey of bold black on its way.
    EXPECT_NE(show.find("\x1b[1;30mmireway"), std::string::npos);
}

// The cells of the 80x25 screen whose background is not black: none, when
// the door has painted the whole screen the PC's black.
std::string CellsNotBlack(Session& session) {
    std::string found;
    int count = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const farterm::Cell cell = farterm::CellAt(session, row, column);
            if (cell.background == farterm::Rgb{0, 0, 0} && !cell.default_background) continue;
            if (count++ < 4)
                found += " (" + std::to_string(row) + "," + std::to_string(column) + ") " +
                         std::to_string(cell.background.red) + "/" + std::to_string(cell.background.green) + "/" +
                         std::to_string(cell.background.blue) + (cell.default_background ? " default" : "");
        }
    return count == 0 ? "" : std::to_string(count) + " cells:" + found;
}

// A caller whose own default background is white (a stock xterm calling
// through telnet): the panel and the closing screen stand on black from
// edge to edge.
void ExpectBlackOnALightDefaultBackground(Answers answers) {
    doortest::Options options;
    options.answers = answers;
    options.default_background = "rgb:ffff/ffff/ffff";
    Session session;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(session, options));
    EXPECT_EQ(doortest::ScreenDifference(session, "panel"), "");
    EXPECT_EQ(CellsNotBlack(session), "") << "at the panel";
    farterm::Send(session, "x");
    ASSERT_NO_FATAL_FAILURE(ExpectClosing(session, 0));
    EXPECT_EQ(CellsNotBlack(session), "") << "at the closing";
}

TEST(Door, LightDefaultBackgroundIsBlackWithThePaletteFades) {
    ExpectBlackOnALightDefaultBackground(Answers::kSyncTermLike);
}

TEST(Door, LightDefaultBackgroundIsBlackWithRecolouredCells) {
    ExpectBlackOnALightDefaultBackground(Answers::kNothing);
}

TEST(Door, AnswersAfterARoundTripStillGiveThePaletteFades) {
    // Answers that take 150 ms, as over the internet, are in time for the
    // start-up's wait: the palette is the caller's, and the fades go
    // through it.
    doortest::Options options;
    options.round_trip_ms = 150;
    std::string show;
    ASSERT_NO_FATAL_FAILURE(PlayToTheClosing(options, "x", true, show));
    size_t palette_sets = 0;
    for (size_t at = show.find("\x1b]4;"); at != std::string::npos; at = show.find("\x1b]4;", at + 1)) ++palette_sets;
    EXPECT_GE(palette_sets, 10u) << "the fades went without the palette: " << palette_sets << " OSC 4 sets";
}

TEST(Door, LateAnswersAreNoKeys) {
    // The answers come after the door stopped waiting for them: the cursor
    // report among them must not end the panel's wait.
    Session session;
    doortest::Options options;
    options.reply_delay_ms = 800;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(session, options));
    EXPECT_FALSE(farterm::WaitForOutputBeyond(session, farterm::OutputSize(session), kNoKeyMs))
        << "the wait ended without a key";
    farterm::Send(session, "x");
    ExpectClosing(session, 0);
}

TEST(Door, TelnetCommandsNeverReachTheKeyWait) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(session, {}));
    const size_t before = farterm::OutputSize(session);
    // NOP, a negotiation, and a terminal-type subnegotiation split over two
    // reads with a 255 escaped inside it.
    farterm::Send(session, std::string("\xff\xf1\xff\xfb\x1f\xff\xfa\x18\x00VT", 10));
    usleep(100000);
    farterm::Send(session, std::string("100\xff\xff\xff\xf0", 7));
    EXPECT_FALSE(farterm::WaitForOutputBeyond(session, before, kNoKeyMs)) << "the wait ended on a telnet command";
    EXPECT_EQ(doortest::ScreenDifference(session, "panel"), "");
    // CR NUL is one key: the show goes on to its end.
    farterm::Send(session, std::string("\r\0", 2));
    ExpectClosing(session, 0);
}

TEST(Door, InterruptProcessIsCtrlBreak) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(session, {}));
    farterm::Send(session, "\xff\xf4");
    ASSERT_TRUE(doortest::WaitForExit(session, kShowMs));
    EXPECT_EQ(doortest::ExitCode(session), 255);
    EXPECT_TRUE(farterm::WaitForText(session, 21, 1, "^C", 0));
    EXPECT_TRUE(farterm::WaitForText(session, 4, 2, ".---------//", 0));
}

TEST(Door, TheBoardsSignalsAreCtrlBreak) {
    struct Case {
        const char* what;
        int signal_number;  // 0: the caller's telnet IP
        bool at_start;      // in the start-up's wait for the terminal's answers, else at the panel
        int reply_delay_ms;
    };
    const Case cases[] = {
        {"SIGTERM at the panel", SIGTERM, false, 0},
        {"SIGHUP at the panel", SIGHUP, false, 0},
        {"SIGTERM at the start", SIGTERM, true, 0},
        {"SIGHUP at the start", SIGHUP, true, 0},
        {"IP at the start", 0, true, 0},
        // Replies still on their way at the break are the door's to take,
        // never the board's once it has the socket back.
        {"SIGTERM at the start, slow replies", SIGTERM, true, 400},
    };
    for (const Case& c : cases) {
        Session session;
        doortest::Options options;
        options.reply_delay_ms = c.reply_delay_ms;
        // A terminal that answers nothing holds the start-up's wait longest.
        if (c.at_start && c.reply_delay_ms == 0) options.answers = Answers::kNothing;
        doortest::Start(session, options);
        if (c.at_start)
            ASSERT_TRUE(farterm::WaitForOutputContaining(session, "\x1b[6n", kShowMs)) << c.what;
        else
            ASSERT_TRUE(farterm::WaitForText(session, 20, 2, "`--------//", kShowMs)) << c.what;
        if (c.signal_number == 0)
            farterm::Send(session, "\xff\xf4");
        else
            kill(session.pid, c.signal_number);
        ASSERT_TRUE(doortest::WaitForExit(session, kShowMs)) << c.what;
        EXPECT_EQ(doortest::ExitCode(session), 255) << c.what;
        EXPECT_EQ(session.error_output, "") << c.what;
        const std::string output = farterm::Output(session);
        if (c.at_start) {
            ASSERT_GE(output.size(), 2u) << c.what;
            EXPECT_EQ(output.substr(output.size() - 2), "^C") << c.what;
            EXPECT_EQ(output.find("mireway"), std::string::npos) << c.what << ": the show went on";
        } else {
            EXPECT_TRUE(farterm::WaitForText(session, 21, 1, "^C", 0)) << c.what;
        }
        if (c.reply_delay_ms != 0) {
            EXPECT_GE(farterm::NowNs(), session.release_at_ns) << c.what << ": ended before the replies came";
        }
    }
}

TEST(Door, HangUpAtTheKeyWaitEndsAtOnceAndSendsNothing) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(session, {}));
    // The door holds the standard three and the socket, nothing else.
    EXPECT_EQ(doortest::OpenDescriptors(session.pid), (std::vector<int>{0, 1, 2, session.server_fd}));
    const size_t before = farterm::OutputSize(session);
    const uint64_t hang_up_ns = farterm::NowNs();
    doortest::HangUp(session, false);
    ASSERT_TRUE(doortest::WaitForExit(session, 2000));
    EXPECT_LT(farterm::NowNs() - hang_up_ns, 1000000000ull);
    EXPECT_EQ(doortest::ExitCode(session), 255);
    EXPECT_EQ(farterm::OutputSize(session), before);
}

TEST(Door, ResetMidShowEndsAtOnce) {
    Session session;
    doortest::Start(session, {});
    // In the credit scene's darkening, while frames flow: its letters have
    // begun to dim.
    ASSERT_TRUE(farterm::WaitForText(session, 11, 33, "code by korvath", kShowMs));
    const farterm::Rgb lit = farterm::CellAt(session, 11, 33).foreground;
    ASSERT_TRUE(farterm::WaitUntil(kShowMs, 1000, [&] { return farterm::CellAt(session, 11, 33).foreground != lit; }));
    const uint64_t hang_up_ns = farterm::NowNs();
    doortest::HangUp(session, true);
    ASSERT_TRUE(doortest::WaitForExit(session, 2000));
    EXPECT_LT(farterm::NowNs() - hang_up_ns, 1000000000ull);
    EXPECT_EQ(doortest::ExitCode(session), 255);
}

TEST(Door, ClosingScreenWaitsForACallerWhoseLineTakesNothingForSeconds) {
    // At the panel the caller's line stops taking anything (a congested
    // link, a modem retraining) with what it holds already filling it, so
    // the rest of the show and its end queue in the door; the line takes
    // nothing for the rest of the show and four seconds more, and the
    // closing screen must still come whole.
    Session session;
    doortest::Options options;
    options.answers = Answers::kNothing;
    options.socket_buffer_bytes = 1;  // the least the system allows
    options.keep_board_copy = true;
    ASSERT_NO_FATAL_FAILURE(StartAtPanel(session, options));
    session.reading_paused = true;
    // NUL bytes stand for what the line holds: the terminal shows nothing
    // for them.
    const std::string filler(4096, '\0');
    while (send(session.board_copy, filler.data(), filler.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
    }
    close(session.board_copy);
    session.board_copy = -1;
    farterm::Send(session, "x");
    usleep((kShowAfterKeyMs + 4000) * 1000);
    session.reading_paused = false;
    ASSERT_NO_FATAL_FAILURE(ExpectClosing(session, 0));
}

TEST(Door, SlowLineKeepsTheClosingScreenExact) {
    doortest::Options options;
    options.arguments = {"--bps", "28800"};
    options.read_bytes_per_second = 3600;
    std::string show;
    ASSERT_NO_FATAL_FAILURE(PlayToTheClosing(options, "x", true, show));
}

TEST(Door, SlowLineWithoutPacingIsHeldBackByStatusReports) {
    // Unpaced, the door learns how far behind the caller is from its
    // answers to the status requests sent after frames.
    doortest::Options options;
    options.read_bytes_per_second = 3600;
    std::string show;
    ASSERT_NO_FATAL_FAILURE(PlayToTheClosing(options, "x", true, show));
    EXPECT_NE(show.find("\x1b[5n"), std::string::npos);
}

TEST(Door, PlainTextCallerGetsTheScenesWithoutEscapes) {
    Session session;
    doortest::Options options;
    options.emulation = 0;
    options.arguments = {"/#"};
    doortest::Start(session, options);
    ASSERT_TRUE(farterm::WaitForOutputContaining(session, "some others. home of the frossick stargazers!!", kShowMs));
    farterm::Send(session, " ");
    ASSERT_TRUE(doortest::WaitForExit(session, kShowMs));
    EXPECT_EQ(doortest::ExitCode(session), 0) << session.error_output;
    const std::string output = farterm::Output(session);
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
    const std::vector<std::string> in_order = {"- mireway",
                                               std::string(32, ' ') + "code by korvath\r\n",
                                               " .---------//---",
                                               " |        opped by quillmonte",
                                               std::string(32, ' ') + "mireway\r\n",
                                               std::string(32, ' ') + "o105 550100\r\n",
                                               "\r\nmireway - 0105 550100\r\n"};
    size_t at = 0;
    for (const std::string& text : in_order) {
        const size_t found = output.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\nin:\n" << output;
        at = found + text.size();
    }
    EXPECT_EQ(at, output.size()) << "after the closing line: " << output.substr(at);
}

TEST(Door, KeyTimeoutEndsThePanelByItself) {
    Session session;
    doortest::Options options;
    options.arguments = {"--key-timeout", "2"};
    options.answers = Answers::kNothing;
    doortest::Start(session, options);
    ASSERT_TRUE(farterm::WaitForText(session, 20, 2, "`--------//", kShowMs)) << "no panel";
    // The panel's last frame is out once the output stands; the wait then
    // lasts the seconds given, whole seconds, not tenths of them.
    farterm::WaitForQuiet(session, 150, 3000);
    const uint64_t quiet_ns = farterm::NowNs();
    const size_t before = farterm::OutputSize(session);
    while (farterm::OutputSize(session) == before && !session.closed) usleep(5000);
    EXPECT_GE(farterm::NowNs() - quiet_ns, 1500000000ull) << "the panel's wait ended early";
    ExpectClosing(session, 0);
}

TEST(Door, BadInputEndsWithOneLineAndSendsNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string drop_file;  // "@fd N" stands for the socket line's number
        bool no_drop_file_argument;
        int exit_code;
        const char* message_part = "";  // what the line must say
    };
    // A FIFO nobody writes to would hold the node forever if opened to read.
    const std::string fifo = "/tmp/mireway-door-fifo-" + std::to_string(getpid());
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string rest = "\r\n38400\r\nBoard\r\n17\r\nAda Secret\r\nada_alias\r\n20\r\n45\r\n1\r\n1\r\n";
    const Case cases[] = {
        {"unknown option", {"--fancy"}, "", false, 2},
        {"switch not last", {"/#", "x"}, "", false, 2},
        {"bad speed", {"--bps", "fast"}, "", false, 2},
        {"no connection", {}, "", true, 2},
        {"missing file", {"--door32", "/nonexistent/DOOR32.SYS"}, "", true, 1},
        {"short file", {}, "2\r\n5\r\n38400\r\n", false, 1},
        {"serial", {}, "1\r\n5" + rest, false, 1},
        {"comm type not a number", {}, "two\r\n5" + rest, false, 1},
        {"handle not a number", {}, "2\r\nfive" + rest, false, 1},
        {"handle not open", {}, "2\r\n250" + rest, false, 1},
        {"handle not a socket", {}, "2\r\n2" + rest, false, 1},
        {"FIFO", {"--door32", fifo}, "", true, 1, "is a FIFO, not a file"},
        {"directory", {"--door32", "/tmp"}, "", true, 1, "is a directory, not a file"},
        {"device", {"--door32", "/dev/null"}, "", true, 1, "is a device, not a file"},
        {"over-long line", {}, "2\r\n" + std::string(300, '5') + rest, false, 1, "line 2 is longer than 255 bytes"},
    };
    for (const Case& c : cases) {
        Session session;
        doortest::Options options;
        options.arguments = c.arguments;
        options.drop_file = c.drop_file;
        options.no_drop_file_argument = c.no_drop_file_argument;
        doortest::Start(session, options);
        ASSERT_TRUE(doortest::WaitForExit(session, 5000)) << c.what;
        EXPECT_EQ(doortest::ExitCode(session), c.exit_code) << c.what << ": " << session.error_output;
        const std::string& error = session.error_output;
        const size_t lines = static_cast<size_t>(std::count(error.begin(), error.end(), '\n'));
        // One line says what is wrong; a usage line may follow it.
        EXPECT_TRUE(lines == 1 || (c.exit_code == 2 && lines == 2)) << c.what << ": " << error;
        EXPECT_EQ(error.find("Ada"), std::string::npos) << c.what;
        EXPECT_EQ(error.find("ada_alias"), std::string::npos) << c.what;
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(farterm::Output(session), "") << c.what;
    }
    unlink(fifo.c_str());
}

}  // namespace
