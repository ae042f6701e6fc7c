// show.gif and show.cast against the show as the virtual host plays it: the
// GIF through gifsicle and giflib, the cast through asciinema and libvterm.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "export_support.h"

namespace {

// Tests that read the files of `OrdinaryExport` pair them with `PlayShow(kHoldUs)`, so this must
// equal the hold that export was made with, or every expected moment after the key shifts.
constexpr uint64_t kHoldUs = 3000000;  // the exporter's default

// gifsicle's own account of the file: its frame count, each frame's delay
// in hundredths and whether it loops.
struct GifInfo {
    int images = 0;
    // One entry for each output line that mentions a delay, in frame order; the test checks that
    // there are as many as `images`.
    std::vector<int> delays_cs;
    bool loops = false;
};

// Scans gifsicle's text line by line and takes what it recognises; output without those words
// leaves zero images and no delays, which the caller's assertions turn into a failure.
GifInfo GifsicleInfo(const std::string& path) {
    int status = 0;
    const std::string text = exptest::Capture("gifsicle --info '" + path + "' 2>&1", status);
    GifInfo info;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The count is read right after ".gif ", so `path` must end in .gif: "* /tmp/show.gif 57
        // images" gives 57.
        if (line.rfind("* ", 0) == 0) sscanf(line.c_str() + line.find(".gif ") + 5, "%d", &info.images);
        if (line.find("loop") != std::string::npos) info.loops = true;
        const size_t delay = line.find("delay ");
        // `stod` stops at the unit, so "delay 0.58s" gives 0.58. Rounding is needed because 0.58 *
        // 100 falls just below 58 in binary and plain truncation would give 57.
        if (delay != std::string::npos)
            info.delays_cs.push_back(int(std::lround(std::stod(line.substr(delay + 6)) * 100)));
    }
    return info;
}

// The GIF decoded frame by frame onto one canvas, as a viewer shows it.
struct Playback {
    // Entry i is shown for `delays_cs[i]`, so the two vectors must grow together.
    std::vector<std::vector<uint8_t>> canvases;  // RGB after each frame
    std::vector<int> delays_cs;
};

// Returns an empty `Playback` if the file cannot be opened or read; callers must check for that
// before `ShownAt`, which needs at least one canvas.
Playback Decode(const std::string& path) {
    Playback playback;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) return playback;
    std::vector<uint8_t> canvas(size_t(gif->SWidth) * size_t(gif->SHeight) * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        // A frame's own colour table takes precedence over the file's global one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        // Zeroed first, so a frame without a graphics control block counts as delay 0 instead of
        // an undefined value.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        // A frame may cover only part of the screen: its rectangle is drawn over the canvas, and
        // pixels outside it keep what earlier frames left.
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                const GifColorType colour = map->Colors[image.RasterBits[size_t(y) * size_t(desc.Width) + size_t(x)]];
                // Three bytes a pixel, rows as wide as the whole canvas and not the frame: on a
                // canvas 640 wide, the first pixel of a frame at Left 8, Top 16 is pixel 10248,
                // byte 30744.
                uint8_t* pixel = &canvas[(size_t(desc.Top + y) * size_t(gif->SWidth) + size_t(desc.Left + x)) * 3];
                pixel[0] = colour.Red;
                pixel[1] = colour.Green;
                pixel[2] = colour.Blue;
            }
        // Stores a copy, as `canvas` goes on to take the next frame.
        playback.canvases.push_back(canvas);
        playback.delays_cs.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return playback;
}

// The canvas a viewer shows at `at_us`.
const std::vector<uint8_t>& ShownAt(const Playback& playback, uint64_t at_us) {
    uint64_t start_us = 0;
    // The last frame is left out, so any time past the other frames falls through to it, as a
    // viewer that plays once stays on it.
    for (size_t i = 0; i + 1 < playback.canvases.size(); ++i) {
        start_us += uint64_t(playback.delays_cs[i]) * 10000;
        // `start_us` is now the end of frame i, and a moment exactly on it belongs to the next
        // frame: with delays 4 and 6, 40000 us gives frame 1.
        if (start_us > at_us) return playback.canvases[i];
    }
    return playback.canvases.back();
}

// Every delay on the 2-cs grid, none under 2 cs however long the panel is
// held (655.36 s is one hundredth past two pieces of a 16-bit delay, 3600 s
// takes six), the frames together as long as the show, and the closing
// line held 5 s for viewers that loop whatever the file asks.
TEST(ExportGif, FramesOnTheTwoCentisecondGridLastAsLongAsTheShow) {
    for (const char* hold : {"0", "3", "655.36", "3600"}) {
        const uint64_t hold_us = uint64_t(std::llround(std::stod(hold) * 1e6));
        const exptest::ShowTimes times = exptest::PlayShow(hold_us);
        std::string path = exptest::OrdinaryExport() + "/show.gif";
        // Only a hold other than the default needs an export of its own.
        if (hold_us != kHoldUs) {
            const std::string directory = exptest::NewDirectory("hold");
            ASSERT_EQ(0, exptest::RunExporter({"--hold-panel", hold, directory}).exit_code);
            path = directory + "/show.gif";
        }
        const GifInfo info = GifsicleInfo(path);
        ASSERT_GT(info.images, 5 * 10) << "every scene and the steps of each darkening";
        // Together with the check above, this ensures there is a last delay for `back()` to read.
        ASSERT_EQ(size_t(info.images), info.delays_cs.size());
        int total_cs = 0;
        for (const int delay : info.delays_cs) {
            EXPECT_EQ(0, delay % 2) << hold << " s: off the grid";
            EXPECT_GE(delay, 2) << hold << " s";
            total_cs += delay;
        }
        const int closing_cs = info.delays_cs.back();
        EXPECT_GE(closing_cs, 500) << hold << " s: the closing line's hold";
        // Microseconds to hundredths of a second: 3000000 becomes 300.
        const double end_cs = double(times.end_us) / 10000;
        // The larger of the show's length and the frames before the closing one plus 5 s. If those
        // frames take 1400 and the show ends at 1600, 1900 is expected.
        EXPECT_NEAR(std::max(end_cs, double(total_cs - closing_cs) + 500), total_cs, 2.0)
            << hold << " s: within one frame of the show's length, or the closing line's 5 s";
        EXPECT_FALSE(info.loops) << "played once, ending on the closing line";
    }
}

TEST(ExportGif, PlaysTheScenesAtTheirMomentsAndMergesIdenticalFrames) {
    const exptest::ShowTimes times = exptest::PlayShow(kHoldUs);
    const Playback playback = Decode(exptest::OrdinaryExport() + "/show.gif");
    ASSERT_FALSE(playback.canvases.empty());
    for (size_t i = 1; i < playback.canvases.size(); ++i)
        EXPECT_NE(playback.canvases[i - 1], playback.canvases[i]) << "frame " << i << " repeats the one before";
    exptest::Image panel, closing;
    ASSERT_TRUE(exptest::ReadPng(exptest::OrdinaryExport() + "/panel.png", panel));
    ASSERT_TRUE(exptest::ReadPng(exptest::OrdinaryExport() + "/closing.png", closing));
    // The 40 ms margins here and below are two steps of the grid, so rounding a frame's start to
    // it cannot move the sample into a neighbouring frame.
    EXPECT_TRUE(ShownAt(playback, times.key_wait_us + 40000) == panel.rgb) << "the panel while it waits";
    EXPECT_TRUE(ShownAt(playback, times.key_wait_us + kHoldUs - 40000) == panel.rgb) << "until the key";
    EXPECT_FALSE(ShownAt(playback, times.key_wait_us + kHoldUs + 200000) == panel.rgb) << "darkening after it";
    EXPECT_TRUE(playback.canvases.back() == closing.rgb) << "the closing line last";
}

// A libvterm screen fed the cast's output, compared with a golden screen:
// every character, every glyph's colour and every cell's background in the
// player's 24-bit form.
std::string CompareTerminal(const std::string& bytes, const exptest::Golden& golden) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    std::ostringstream faults;
    int faulty = 0;
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            const exptest::GoldenCell want = golden.cells[row][column];
            // libvterm reports a cell that holds no character as 0, which looks the same as a
            // blank.
            const char shown = cell.chars[0] == 0 ? ' ' : char(cell.chars[0]);
            bool right = shown == char(want.character);
            // A blank shows no glyph, so its foreground may differ from the golden one.
            if (right && want.character != ' ') {
                // The colour may be held as a palette index; converting it in place makes the
                // `rgb` members valid to read.
                vterm_screen_convert_color_to_rgb(screen, &cell.fg);
                const exptest::Rgb colour = exptest::TextModeColour(want.attribute & 15);
                right = cell.fg.rgb.red == colour.red && cell.fg.rgb.green == colour.green &&
                        cell.fg.rgb.blue == colour.blue;
            }
            // Every cell's background, blanks a clear left included: the
            // cast relies on the terminal erasing in the background in force.
            if (right) {
                vterm_screen_convert_color_to_rgb(screen, &cell.bg);
                // Bits 4 to 6 are the background and bit 7 is masked off: 0x1E and 0x9E both give
                // background 1.
                const exptest::Rgb colour = exptest::TextModeColour((want.attribute >> 4) & 7);
                right = cell.bg.rgb.red == colour.red && cell.bg.rgb.green == colour.green &&
                        cell.bg.rgb.blue == colour.blue;
            }
            // Lists the first ten wrong cells, counted from 1; an empty result means the screens
            // match.
            if (!right && ++faulty <= 10)
                faults << "cell " << column + 1 << "," << row + 1 << ": '" << shown << "' for '" << want.character
                       << "'\n";
        }
    vterm_free(vt);
    return faults.str();
}

exptest::Cast ReadCast() {
    exptest::Cast cast;
    std::string error;
    // `EXPECT` because the `ASSERT` macros cannot be used in a function that returns a value; the
    // calling test goes on with whatever was parsed.
    EXPECT_TRUE(exptest::ParseCast(exptest::ReadFile(exptest::OrdinaryExport() + "/show.cast"), cast, error)) << error;
    return cast;
}

TEST(ExportCast, HeaderAndEventsAreAsciicastVersion2WithOneMarkerAtThePanelsWait) {
    const exptest::ShowTimes times = exptest::PlayShow(kHoldUs);
    const exptest::Cast cast = ReadCast();
    // Plain text searches, so the space after each colon matters too.
    EXPECT_NE(std::string::npos, cast.header.find("\"version\": 2"));
    EXPECT_NE(std::string::npos, cast.header.find("\"width\": 80"));
    EXPECT_NE(std::string::npos, cast.header.find("\"height\": 25"));
    EXPECT_NE(std::string::npos, cast.header.find("\"title\": \"mireway board ad\""));
    int markers = 0;
    double last = 0;
    for (const exptest::CastEvent& event : cast.events) {
        EXPECT_GE(event.at_seconds, last);
        last = event.at_seconds;
        ASSERT_TRUE(event.code == "o" || event.code == "m") << event.code;
        if (event.code == "m") {
            ++markers;
            EXPECT_DOUBLE_EQ(double(times.key_wait_us) / 1e6, event.at_seconds);
        } else {
            EXPECT_FALSE(event.data.empty());
        }
    }
    EXPECT_EQ(1, markers);
    EXPECT_NEAR(double(times.end_us) / 1e6, last, 1e-6) << "the last frame at the show's end";
}

TEST(ExportCast, LibvtermFedTheEventsShowsThePanelAtTheMarkerAndTheClosingAtTheEnd) {
    const exptest::Cast cast = ReadCast();
    std::string until_marker, whole;
    bool marker_seen = false;
    for (const exptest::CastEvent& event : cast.events) {
        if (event.code == "m") marker_seen = true;
        if (event.code != "o") continue;
        whole += event.data;
        // Output after the marker goes only into `whole`, even if it bears the same time.
        if (!marker_seen) until_marker += event.data;
    }
    // Without a marker `until_marker` would hold the whole show, and the panel comparison would
    // mislead.
    ASSERT_TRUE(marker_seen);
    const std::string panel = CompareTerminal(until_marker, exptest::ReadGolden("panel"));
    EXPECT_TRUE(panel.empty()) << "at the marker:\n" << panel;
    const std::string closing = CompareTerminal(whole, exptest::ReadGolden("closing"));
    EXPECT_TRUE(closing.empty()) << "at the end:\n" << closing;
}

TEST(ExportCast, AsciinemaPlaysItToTheClosingScreen) {
    // asciinema cat writes to a terminal: script gives it one.
    int status = 0;
    // With `-e`, script returns asciinema's exit status, which the check below relies on; `-q`
    // keeps script's own messages out of the output fed to the terminal, and the typescript goes
    // to /dev/null.
    const std::string command =
        "script -qfec \"asciinema cat '" + exptest::OrdinaryExport() + "/show.cast'\" /dev/null </dev/null 2>&1";
    const std::string output = exptest::Capture(command, status);
    EXPECT_EQ(0, status) << output.substr(0, 400);
    const std::string faults = CompareTerminal(output, exptest::ReadGolden("closing"));
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
