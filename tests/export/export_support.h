// Helpers for the exporter's tests: running build/mireway-export, reading
// its files back, the golden screens as cells and colours, and checking a
// picture against a golden screen cell by cell.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace exptest {

struct Run {
    int exit_code;  // -1 when a signal ended it
    std::string standard_error;
    int signal = 0;  // the signal that ended it, if one did
};

// Runs the exporter with `arguments` (each one passed as it is), after the
// shell commands `shell_prefix` (such as a ulimit) if any.
Run RunExporter(const std::vector<std::string>& arguments, const std::string& shell_prefix = "");

// Runs the exporter with tests/export/write_shim.c preloaded in `shim_mode`;
// with `signal_number` not 0, sends it that signal once a work folder in
// `out_dir` holds a file (the writing under way).
Run RunExporterWithShim(const std::vector<std::string>& arguments, const std::string& shim_mode, int signal_number,
                        const std::string& out_dir);

// Runs a shell command; its standard output, and its exit status in `status`.
std::string Capture(const std::string& command, int& status);

std::string ReadFile(const std::string& path);
std::vector<std::string> ListDirectory(const std::string& path);  // sorted, without . and ..

// A fresh empty folder under the build's temporary area.
std::string NewDirectory(const std::string& name);

// The exporter's files from one ordinary run, made once for all tests.
const std::string& OrdinaryExport();

struct Rgb {
    uint8_t red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 16 colours of the VGA's text modes after a mode set.
Rgb TextModeColour(uint8_t colour);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const;
};

// False when the file is not a PNG libpng can read.
bool ReadPng(const std::string& path, Image& image);

struct GoldenCell {
    uint8_t character;
    uint8_t attribute;
};
struct Golden {
    GoldenCell cells[25][80];
};
Golden ReadGolden(const std::string& name);

// Empty when every 9x16 cell of `image` shows its golden cell: a blank only
// its background, any other glyph its foreground on its background and no
// third colour. `glyphs` (8x16 bitmaps by character) makes it exact: each
// pixel as that font draws it, the ninth column blank.
std::string CompareCells(const Image& image, const Golden& golden, const uint8_t (*glyphs)[16] = nullptr);

// When the panel's wait begins and when the show ends, for a key SECONDS
// after the panel, as the virtual host plays it.
struct ShowTimes {
    uint64_t key_wait_us;
    uint64_t end_us;
};
ShowTimes PlayShow(uint64_t hold_us);

struct CastEvent {
    double at_seconds;
    std::string code;  // "o" or "m"
    std::string data;
};
struct Cast {
    std::string header;
    std::vector<CastEvent> events;
};
// False when a line is not of the form [seconds, "code", "text"].
bool ParseCast(const std::string& text, Cast& cast, std::string& error);

}  // namespace exptest
