// The player on a terminal that takes no escape sequences, read as the raw
// bytes it is sent: the scenes' texts as lines, and the key wait as usual.
#include <gtest/gtest.h>
#include <string.h>
#include <termios.h>

#include <string>
#include <vector>

#include "console/emulated/machine/machine.h"
#include "console/emulated/virtual/virtual_host.h"
#include "player_checks.h"
#include "pty_session.h"

namespace {

using namespace playercheck;
using playercheck::PrintTo;

// The panel's rows as the emulated PC shows them at the key wait, each
// without its trailing blanks; blank rows left out.
std::vector<std::string> PanelRows() {
    vhost::Options options;
    vhost::Run(options);
    std::vector<std::string> rows;
    for (const auto& row : emu::g_machine.text) {
        std::string text;
        for (const emu::Cell& cell : row) text += static_cast<char>(cell.character);
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) rows.push_back(text);
    }
    return rows;
}

struct DumbCase {
    const char* name;
    std::vector<std::string> environment;
};

class DumbTerminal : public testing::TestWithParam<DumbCase> {};

// Nothing but text: no escape byte from the start to the end, the panel's
// rows one after another as lines, the key ending the wait, what is typed
// after it left for the shell, and the settings as found.
TEST_P(DumbTerminal, GetsTheScenesAsPlainLines) {
    pty::Options options;
    options.environment = GetParam().environment;
    options.arguments = {"/#"};
    pty::Session session;
    pty::Start(session, options);
    const std::vector<std::string> panel = PanelRows();
    ASSERT_EQ(17u, panel.size());
    std::string panel_lines;
    for (const std::string& row : panel) panel_lines += row + "\r\n";
    ASSERT_TRUE(farterm::WaitForOutputContaining(session, panel_lines, kSceneTimeoutMs));
    // The panel waits for the key: the show goes no further without one.
    const std::string name_line = std::string(32, ' ') + "mireway\r\n";
    EXPECT_FALSE(farterm::WaitForOutputContaining(session, name_line, 500));

    farterm::Send(session, "x");
    ASSERT_TRUE(farterm::WaitForOutputContaining(session, name_line, kSceneTimeoutMs));
    farterm::Send(session, "ls\r");
    ASSERT_TRUE(pty::WaitForExit(session, kShowTimeoutMs));
    EXPECT_EQ(0, pty::ExitCode(session));

    const std::string expected = "- mireway board ad 1.0\r\n\r\n" + std::string(32, ' ') + "code by korvath\r\n\r\n" +
                                 panel_lines + "\r\n" + name_line + "\r\n" + std::string(32, ' ') +
                                 "o105 550100\r\n\r\nmireway - 0105 550100\r\n";
    EXPECT_EQ(expected, session.output);
    EXPECT_EQ(std::string::npos, session.output.find('\x1b'));
    ExpectSettingsRestored(session);
    EXPECT_EQ("ls\r", pty::UnreadInput(session));
}

INSTANTIATE_TEST_SUITE_P(
    Terms, DumbTerminal,
    testing::Values(DumbCase{"Dumb", {"TERM=dumb", "LANG=C.UTF-8"}}, DumbCase{"Unset", {"LANG=C.UTF-8"}},
                    DumbCase{"Empty", {"TERM="}}, DumbCase{"CursorByEscY", {"TERM=vt52", "LANG=C.UTF-8"}},
                    DumbCase{"Monochrome", {"TERM=xterm-mono", "LANG=C.UTF-8"}},
                    DumbCase{"NoColourAsked", {"TERM=xterm-256color", "COLORTERM=truecolor", "NO_COLOR=1"}}),
    CaseName());

}  // namespace
