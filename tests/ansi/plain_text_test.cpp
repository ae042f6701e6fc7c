// The show as plain text: each scene's rows from the machine's text memory,
// sent once where the show waits, set apart by an empty line, no escapes.
#include <gtest/gtest.h>

#include <string>

#include "console/emulated/ansi/plain_text.h"
#include "console/emulated/machine/machine.h"
#include "console/emulated/virtual/virtual_host.h"

namespace {

std::string PlainShow(const std::string& command_tail) {
    static plain::PlainView view;
    std::string out;
    vhost::Options options;
    options.command_tail = command_tail;
    options.keys.push_back({0, vhost::kKeyEnter});
    // The screen as found is the caller's, and is not sent.
    options.prepare = [] { plain::StartPlainView(view, emu::g_machine, true); };
    options.on_wait = [&](emu::WaitKind, uint64_t, uint64_t) { plain::RenderPlainText(view, emu::g_machine, out); };
    EXPECT_EQ(vhost::Run(options).exit_code, 0);
    plain::RenderPlainText(view, emu::g_machine, out);
    return out;
}

TEST(PlainText, EachSceneOnceInOrder) {
    const std::string out = PlainShow("");
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    const std::string credit = std::string(32, ' ') + "code by korvath\r\n";
    ASSERT_EQ(out.rfind(credit, 0), 0u) << out;
    // The panel's 17 rows, then the three single-line scenes and the closing
    // line, each scene after an empty line.
    const size_t panel = out.find("\r\n\r\n .---------//");
    ASSERT_NE(panel, std::string::npos) << out;
    const std::string after_panel = std::string("\r\n\r\n") + std::string(32, ' ') + "mireway\r\n\r\n" +
                                    std::string(32, ' ') + "o105 550100\r\n\r\nmireway - 0105 550100\r\n";
    ASSERT_GE(out.size(), after_panel.size());
    EXPECT_EQ(out.substr(out.size() - after_panel.size()), after_panel) << out;
    const std::string panel_text = out.substr(panel + 4, out.size() - after_panel.size() - panel - 4);
    size_t rows = 1;  // the last row's line end begins the empty line after it
    for (size_t at = panel_text.find("\r\n"); at != std::string::npos; at = panel_text.find("\r\n", at + 2)) ++rows;
    EXPECT_EQ(rows, 17u) << panel_text;
    // No line carries trailing blanks.
    EXPECT_EQ(out.find(" \r\n"), std::string::npos);
}

TEST(PlainText, TheIdentificationLineComesFirst) {
    const std::string out = PlainShow("/#");
    EXPECT_EQ(out.rfind("- mireway", 0), 0u) << out;
}

}  // namespace
