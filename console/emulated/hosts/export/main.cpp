// mireway-export: plays the show once under the virtual clock and writes it
// out as ANSI art, PNG screenshots, an animated GIF, an asciicast and a page.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "console/emulated/about/about.h"
#include "console/emulated/hosts/export/ansi_art.h"
#include "console/emulated/hosts/export/credits.h"
#include "console/emulated/hosts/export/font.h"
#include "console/emulated/hosts/export/image_files.h"
#include "console/emulated/hosts/export/output_dir.h"
#include "console/emulated/hosts/export/recorder.h"
#include "console/emulated/hosts/export/stop_signals.h"
#include "console/emulated/hosts/export/web_files.h"

namespace {

// Microseconds, as is every time here. kHelp states the same default as 3 seconds and the limit
// below as 3600, so a change to either has to reach that text too.
constexpr uint64_t kDefaultHoldUs = 3000000;
constexpr uint64_t kLongestHoldUs = 3600000000;

const char kHelp[] =
    "Usage: mireway-export [--hold-panel SECONDS] [--font PATH] OUT_DIR [/#]\n"
    "Plays the mireway board ad once under a virtual clock and writes it into\n"
    "OUT_DIR as ANSI art, PNG pictures, an animated GIF, an asciicast and a web page.\n"
    "\n"
    "  --hold-panel SECONDS  press the panel's key SECONDS after it is complete\n"
    "                        (0 to 3600, decimals allowed; default 3)\n"
    "  --font PATH           the pictures' font: a TrueType form of a ROM font on a\n"
    "                        16-pixel grid, or an 8x16 PSF1 or PSF2 console font\n"
    "                        (default /usr/share/fonts/pc/Px_IBM_VGA9.ttf)\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n"
    "  /#                    (after OUT_DIR) play the show with its identification line\n"
    "\n"
    "Exit status: 0 when every file is written; 1 for a font or folder that cannot\n"
    "be used; 2 for a bad command line. The manual: mireway-export(1).\n";

// Indexed by scene number, in the recorder's order. Each name becomes the stem of an .ans and a
// .png file and goes into the picture's title. "panel" has to stay at index kPanel, because the
// web page refers to panel.png by name. An entry left out would be a null pointer, which main
// turns into a std::string.
const char* const kSceneNames[exporter::kSceneCount] = {"credit", "panel", "name", "number", "closing"};

// Being noreturn, it lets ParseArguments go straight on after a check without a return of its own.
// Status 2 is kept for the command line, 1 for everything that goes wrong later.
[[noreturn]] void UsageError(const std::string& message) {
    fprintf(stderr, "%s\n", about::BadCommandLine("mireway-export", message).c_str());
    exit(2);
}

// The folder being exported into, for the line a stop signal ends with.
std::string g_out_dir;

// A stop signal ends the export with nothing of it left, says so, and then
// ends the process by that signal.
[[noreturn]] void Stopped(bool complete) {
    const int signal_number = exporter::StopSignal();
    const std::string outcome = complete ? "came as the files were put in place; the export is complete"
                                         : "stopped before the files were put in place; " + g_out_dir + " is as it was";
    fprintf(stderr, "mireway-export: %s %s\n", exporter::StopSignalName(signal_number), outcome.c_str());
    exporter::EndBySignal(signal_number);
}

// A failure that a stop signal caused (a call it cut short) is the signal's.
[[noreturn]] void Fail(const std::string& message) {
    if (exporter::StopSignal() != 0) Stopped(false);
    fprintf(stderr, "mireway-export: %s\n", message.c_str());
    exit(1);
}

// Whole and decimal seconds, such as 3 or 2.5, to the microsecond; false for
// anything else (signs, exponents, blanks) and for more than an hour.
bool ParseSeconds(const char* text, uint64_t& us) {
    uint64_t whole = 0;
    const char* p = text;
    // A digit has to come first, so an empty string and ".5" are both refused.
    if (*p < '0' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        whole = whole * 10 + static_cast<uint64_t>(*p - '0');
        // Tested after each digit, so the number stays far below overflow however long the text
        // is: at most 3600 goes into the next multiplication by ten.
        if (whole > kLongestHoldUs / 1000000) return false;
    }
    uint64_t fraction = 0;
    // The weight of the first decimal in microseconds: for 2.5 the 5 adds 500000, giving 2500000.
    // After six decimals the weight has been divided down to 0, so further digits are accepted but
    // add nothing.
    uint64_t scale = 100000;
    if (*p == '.') {
        ++p;
        if (*p < '0' || *p > '9') return false;
        for (; *p >= '0' && *p <= '9'; ++p, scale /= 10) fraction += scale * static_cast<uint64_t>(*p - '0');
    }
    if (*p != '\0') return false;
    us = whole * 1000000 + fraction;
    // The loop above lets 3600 through whatever its decimals, so 3600.5 is caught only here. By
    // then `us` has been overwritten, so a caller may use it only after true.
    return us <= kLongestHoldUs;
}

struct Arguments {
    uint64_t hold_panel_us = kDefaultHoldUs;
    std::string font_path = exporter::kDefaultFontPath;
    std::string out_dir;
    bool identify = false;
};

Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            exit(about::WriteInformation("mireway-export", kHelp));
        }
        if (argument == "--version") {
            exit(about::WriteInformation("mireway-export", about::VersionLine("mireway-export")));
        }
        if (argument == "--hold-panel" || argument == "--font") {
            if (i + 1 >= argc) UsageError(argument + " needs a value");
            const char* value = argv[++i];
            if (argument == "--font") {
                arguments.font_path = value;
            } else if (!ParseSeconds(value, arguments.hold_panel_us)) {
                UsageError(std::string("--hold-panel takes seconds from 0 to 3600, not '") + value + "'");
            }
            continue;
        }
        if (argument.size() > 1 && argument[0] == '-') UsageError(about::UnknownOption(argument));
        operands.push_back(argument);
    }
    // As for the player, "/#" counts as the last argument: a lone one is the
    // switch with the folder missing.
    if (!operands.empty() && operands.back() == "/#") {
        arguments.identify = true;
        operands.pop_back();
    }
    if (operands.empty()) UsageError("no OUT_DIR given");
    if (operands.size() > 1) UsageError("one OUT_DIR, optionally followed by /#, is all it takes");
    if (operands[0].empty()) UsageError("OUT_DIR is empty");
    arguments.out_dir = operands[0];
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    exporter::CatchStopSignals();
    const Arguments arguments = ParseArguments(argc, argv);
    g_out_dir = arguments.out_dir;

    // Everything is made in memory before the first file is written, so a
    // bad font or a failed encoder leaves the folder as it was.
    static exporter::Font font;
    std::string error;
    if (!exporter::LoadFont(arguments.font_path, font, error)) Fail("font " + arguments.font_path + ": " + error);
    std::string page_font;
    if (!exporter::ReadFontFile(exporter::kPageFontPath, page_font, error))
        Fail(std::string("font ") + exporter::kPageFontPath + ": " + error);
    static exporter::Font page_glyphs;
    if (!exporter::LoadTrueTypeFont(page_font, page_glyphs, error))
        Fail(std::string("font ") + exporter::kPageFontPath + ": " + error);

    static exporter::Recording recording;
    exporter::RecordOptions options{arguments.hold_panel_us, arguments.identify ? "/#" : ""};
    if (!exporter::RecordShow(options, recording, error)) Fail(error);

    std::vector<exporter::OutputFile> files;
    exporter::Raster raster;
    for (int scene = 0; scene < exporter::kSceneCount; ++scene) {
        exporter::OutputFile art{std::string(kSceneNames[scene]) + ".ans", ""};
        if (!exporter::AnsiArt(recording.scenes[scene], exporter::SceneTitle(kSceneNames[scene]), art.bytes, error))
            Fail(art.name + ": " + error);
        files.push_back(art);
    }
    std::string panel_png;  // the page's still, for browsers without scripts
    for (int scene = 0; scene < exporter::kSceneCount; ++scene) {
        exporter::OutputFile png{std::string(kSceneNames[scene]) + ".png", ""};
        exporter::DrawScreen(recording.scenes[scene], font, raster);
        if (!exporter::EncodePng(raster, exporter::SceneTitle(kSceneNames[scene]), png.bytes))
            Fail("libpng could not encode " + png.name);
        if (scene == exporter::kPanel) panel_png = png.bytes;
        files.push_back(png);
    }
    exporter::OutputFile gif{"show.gif", ""};
    if (!exporter::EncodeGif(recording.timeline, recording.end_us, font, gif.bytes))
        Fail("giflib could not encode show.gif");
    files.push_back(gif);
    const std::string cast = exporter::AsciiCast(recording);
    files.push_back({"show.cast", cast});
    files.push_back({"index.html", exporter::WebPage(recording, page_font, page_glyphs, panel_png)});

    if (exporter::StopSignal() != 0) Stopped(false);
    const bool written = exporter::WriteFiles(arguments.out_dir, files, error);
    if (exporter::StopSignal() != 0) Stopped(written);
    if (!written) Fail("cannot write " + error);
    return 0;
}
