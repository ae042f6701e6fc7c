#include "harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace test {

std::string ScreenDump() {
    const emu::Machine& m = emu::g_machine;
    std::ostringstream out;
    for (const auto& row : m.text) {
        out << '|';
        for (const emu::Cell& cell : row) out << static_cast<char>(cell.character);
        out << "|\n";
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (const auto& row : m.text) {
        for (const emu::Cell& cell : row) out << kHex[cell.attribute >> 4] << kHex[cell.attribute & 0xF];
        out << '\n';
    }
    char cursor[64];
    snprintf(cursor, sizeof cursor, "cursor %d %d %s %02X %02X\n", m.cursor_column + 1, m.cursor_row + 1,
             CursorVisible() ? "visible" : "hidden", m.cursor_start, m.cursor_end);
    out << cursor;
    return out.str();
}

std::string ReadFixture(const std::string& name) {
    std::ifstream file(std::string(MIREWAY_FIXTURES) + "/" + name);
    if (!file) return "";
    std::ostringstream text;
    std::string line;
    // Lines starting with '#' describe the fixture and are not part of it.
    while (std::getline(file, line))
        if (line.empty() || line[0] != '#') text << line << '\n';
    return text.str();
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

std::string DiffScreens(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(actual);
    std::ostringstream diff;
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "<missing>";
        const std::string g = i < got.size() ? got[i] : "<missing>";
        if (w == g) continue;
        size_t column = 0;
        while (column < w.size() && column < g.size() && w[column] == g[column]) ++column;
        const char* part = i < 25 ? "text row" : i < 50 ? "attribute row" : "cursor";
        diff << part << ' '
             << (i < 25   ? i + 1
                 : i < 50 ? i - 24
                          : 0)
             << ":\n  expected " << w << "\n  actual   " << g << "\n           " << std::string(column, ' ') << "^\n";
    }
    return diff.str();
}

void ExpectScreenText(const std::string& name, const std::string& actual) {
    const std::string expected = ReadFixture(name + ".screen");
    ASSERT_FALSE(expected.empty()) << "missing fixture " << name << ".screen; the screen was:\n" << actual;
    const std::string diff = DiffScreens(expected, actual);
    EXPECT_TRUE(diff.empty()) << "screen differs from fixtures/" << name << ".screen\n" << diff;
}

void ExpectScreen(const std::string& name) { ExpectScreenText(name, ScreenDump()); }

void FillScreen(uint8_t character, uint8_t attribute, uint8_t column, uint8_t row) {
    for (auto& line : emu::g_machine.text)
        for (emu::Cell& cell : line) cell = {character, attribute};
    emu::g_machine.cursor_column = static_cast<uint8_t>(column - 1);
    emu::g_machine.cursor_row = static_cast<uint8_t>(row - 1);
}

bool CursorVisible() { return (emu::g_machine.cursor_start & 0x20) == 0; }

std::string RowText(uint8_t row, uint8_t first, uint8_t last) {
    std::string text;
    for (uint8_t column = first; column <= last; ++column)
        text += static_cast<char>(emu::g_machine.text[row - 1][column - 1].character);
    return text;
}

vhost::Options OrdinaryRun() {
    vhost::Options options;
    options.keys.push_back({0, vhost::kKeyEnter});
    return options;
}

}  // namespace test
