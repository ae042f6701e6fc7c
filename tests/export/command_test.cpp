// The exporter's command line: its errors and what they leave behind, the
// same files from the same arguments, and files replaced whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "console/emulated/hosts/export/font.h"
#include "export_support.h"

namespace {

const std::vector<std::string> kFiles = {"closing.ans", "closing.png", "credit.ans", "credit.png", "index.html",
                                         "name.ans",    "name.png",    "number.ans", "number.png", "panel.ans",
                                         "panel.png",   "show.cast",   "show.gif"};

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

// Every entry under `path` with its kind and, for files and links, what
// they hold (a long file by its size and hash), leaving out the export's own files at the top of `skipped`.
std::string Snapshot(const std::string& path, const std::string& skipped = "") {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return "";
    if (S_ISLNK(status.st_mode)) {
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        return "link to " + std::string(target, length > 0 ? size_t(length) : 0) + "\n";
    }
    if (!S_ISDIR(status.st_mode)) {
        const std::string bytes = exptest::ReadFile(path);
        if (bytes.size() < 64) return "file: " + bytes + "\n";
        return "file of " + std::to_string(bytes.size()) + " bytes, hash " +
               std::to_string(std::hash<std::string>{}(bytes)) + "\n";
    }
    std::string listing = "folder\n";
    for (const std::string& name : exptest::ListDirectory(path)) {
        if (path == skipped && std::find(kFiles.begin(), kFiles.end(), name) != kFiles.end()) continue;
        listing += name + ": " + Snapshot(path + "/" + name, skipped);
    }
    return listing;
}

TEST(ExportCommand, BadArgumentsAndFilesFailClearlyAndWriteNothing) {
    const std::string base = exptest::NewDirectory("errors");
    const std::string junk_font = base + "/junk.psf";
    WriteBytes(junk_font, std::string(5000, 'x'));
    const std::string small_font = base + "/small.psf";  // PSF1, 8x8: not the VGA's cell
    WriteBytes(small_font, std::string("\x36\x04\x00\x08", 4) + std::string(size_t{256} * 8, '\0'));
    const std::string short_font = base + "/short.psf";  // PSF1 8x16 header, half its glyphs
    WriteBytes(short_font, std::string("\x36\x04\x00\x10", 4) + std::string(size_t{128} * 16, '\0'));
    const std::string junk_truetype = base + "/junk.ttf";
    WriteBytes(junk_truetype, std::string("\0\1\0\0", 4) + std::string(5000, 'x'));
    const std::string plain_file = base + "/plain";
    WriteBytes(plain_file, "not a folder");
    const std::string fifo = base + "/font.fifo";  // no writer: an open that waited would wait for ever
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0666));

    // Each row runs in a folder of its own, "%" in an argument standing for
    // it, after `prepare` has laid out what the row needs there. Afterwards
    // the folder must be as it was, but for the export's files when it
    // succeeds, and those must be files of its own.
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
        std::vector<std::string> message;  // parts of what it says
        std::function<void(const std::string&)> prepare = [](const std::string&) {};
        std::string shell_prefix = "";
        // With a signal: the exporter run with tests/export/write_shim.c's
        // slowed syncs, sent the signal while it writes.
        int signal = 0;
    };
    const auto make_folder = [](const std::string& name) {
        return [name](const std::string& folder) { mkdir((folder + "/" + name).c_str(), 0777); };
    };
    // A file only 50 KB long may be written: the animation fails after the
    // smaller files are done.
    const std::string short_files = "ulimit -f 100; trap '' XFSZ; ";
    const Case cases[] = {
        {{}, 2, {"no OUT_DIR"}},
        {{"/#"}, 2, {"no OUT_DIR"}},
        {{"--hold-panel", "-1", "%/out"}, 2, {"--hold-panel"}},
        {{"--hold-panel", "abc", "%/out"}, 2, {"'abc'"}},
        {{"--hold-panel", "3600.5", "%/out"}, 2, {"3600"}},
        {{"--hold-panel", "1e3", "%/out"}, 2, {"'1e3'"}},
        {{"--hold-panel", "", "%/out"}, 2, {"--hold-panel"}},
        {{"--hold-panel"}, 2, {"needs a value"}},
        {{"--colour", "%/out"}, 2, {"unknown option"}},
        {{"%/out", "extra"}, 2, {"one OUT_DIR"}},
        {{"--font", base + "/missing.psf", "%/out"}, 1, {"missing.psf"}},
        {{"--font", junk_font, "%/out"}, 1, {"not a PSF1, PSF2 or TrueType font"}},
        {{"--font", small_font, "%/out"}, 1, {"8x8"}},
        {{"--font", short_font, "%/out"}, 1, {"cut short"}},
        // Not regular files, refused by name without a read: a folder, a
        // FIFO no one writes, a device that never ends.
        {{"--font", base, "%/out"}, 1, {"font " + base + ": is a directory, not a file"}},
        {{"--font", fifo, "%/out"}, 1, {"font " + fifo + ": is a FIFO, not a file"}},
        {{"--font", "/dev/zero", "%/out"}, 1, {"font /dev/zero: is a device, not a file"}},
        {{"--font", junk_truetype, "%/out"}, 1, {"FreeType cannot read it"}},
        // The CGA's 8x8 font is 16 pixels wide at 16 high; the MDA's 9x14
        // falls off the pixel grid at 16.
        {{"--font", "/usr/share/fonts/pc/Px_IBM_CGA.ttf", "%/out"}, 1, {"cells 16 pixels wide"}},
        {{"--font", "/usr/share/fonts/pc/Px_IBM_MDA.ttf", "%/out"}, 1, {"not drawn on the font's 16-pixel grid"}},
        {{plain_file + "/out"}, 1, {plain_file + "/out"}},
        // A folder where a file goes: found before the first rename, so
        // the old files stay and the message names the one in the way.
        {{"%/out"},
         1,
         {"%/out/show.gif: Is a directory"},
         [](const std::string& folder) {
             mkdir((folder + "/out").c_str(), 0777);
             mkdir((folder + "/out/show.gif").c_str(), 0777);
             WriteBytes(folder + "/out/panel.ans", "an older panel");
         }},
        // A write that fails in a folder the export made: the folder goes.
        {{"%/made/out"}, 1, {"%/made/out/show.gif: File too large"}, [](const std::string&) {}, short_files},
        {{"%/out"}, 1, {"%/out/show.gif: File too large"}, make_folder("out"), short_files},
        // The same limit with SIGXFSZ as a shell leaves it: still an error
        // that names the file, not a death by the signal.
        {{"%/out"}, 1, {"%/out/show.gif: File too large"}, make_folder("out"), "ulimit -f 100; "},
        // A stop signal while the files are written: the work folder goes,
        // with the folders made for OUT_DIR, and the signal ends it.
        {{"%/out"}, -1, {"SIGTERM stopped", "%/out is as it was"}, make_folder("out"), "", SIGTERM},
        {{"%/made/out"}, -1, {"SIGINT stopped", "%/made/out is as it was"}, [](const std::string&) {}, "", SIGINT},
        {{"%/out"},
         -1,
         {"SIGHUP stopped"},
         [](const std::string& folder) {
             mkdir((folder + "/out").c_str(), 0777);
             WriteBytes(folder + "/out/panel.ans", "an older panel");
         },
         "",
         SIGHUP},
        // Links planted where the files and their old temporary names go:
        // replaced or left, never written through.
        {{"%/out"},
         0,
         {},
         [](const std::string& folder) {
             WriteBytes(folder + "/victim", "not the exporter's");
             mkdir((folder + "/out").c_str(), 0777);
             symlink("../victim", (folder + "/out/.panel.ans.part").c_str());
             symlink("../victim", (folder + "/out/panel.ans").c_str());
             symlink("../missing", (folder + "/out/show.gif").c_str());
         }},
    };
    const auto substituted = [](const std::string& text, const std::string& folder) {
        std::string out;
        for (const char c : text) out += c == '%' ? folder : std::string(1, c);
        return out;
    };
    for (const Case& c : cases) {
        const std::string folder = exptest::NewDirectory("error-case");
        c.prepare(folder);
        std::vector<std::string> arguments;
        std::string shown;
        for (const std::string& argument : c.arguments) {
            arguments.push_back(substituted(argument, folder));
            shown += " '" + argument + "'";
        }
        const std::string before = Snapshot(folder, c.exit_code == 0 ? folder + "/out" : "");
        const std::string out_dir = c.arguments.empty() ? "" : substituted(c.arguments.back(), folder);
        const exptest::Run run = c.signal != 0 ? exptest::RunExporterWithShim(arguments, "slow-sync", c.signal, out_dir)
                                               : exptest::RunExporter(arguments, c.shell_prefix);
        EXPECT_EQ(c.exit_code, run.exit_code) << shown << ": " << run.standard_error;
        EXPECT_EQ(c.signal, run.signal) << shown << ": " << run.standard_error;
        if (c.exit_code != 0 && c.exit_code != 2) {
            EXPECT_EQ(1, std::count(run.standard_error.begin(), run.standard_error.end(), '\n'))
                << shown << ": one line: " << run.standard_error;
        }
        for (const std::string& part : c.message)
            EXPECT_NE(std::string::npos, run.standard_error.find(substituted(part, folder)))
                << shown << ": " << run.standard_error;
        EXPECT_EQ(before, Snapshot(folder, c.exit_code == 0 ? folder + "/out" : "")) << shown;
        if (c.exit_code != 0) continue;
        EXPECT_TRUE(Snapshot(folder + "/out", "").find("link to ../victim") != std::string::npos)
            << shown << ": the link at the old temporary name is left alone";
        for (const std::string& name : kFiles)
            EXPECT_TRUE(exptest::ReadFile(folder + "/out/" + name) ==
                        exptest::ReadFile(exptest::OrdinaryExport() + "/" + name))
                << shown << ": " << name;
        struct stat status;
        EXPECT_TRUE(lstat((folder + "/out/panel.ans").c_str(), &status) == 0 && S_ISREG(status.st_mode))
            << shown << ": panel.ans is a file of its own";
    }
}

TEST(ExportCommand, AStopSignalDuringTheRenamesWaitsForThemAll) {
    // SIGTERM sent as the first file is renamed into place: held until the
    // last is, then it ends the exporter, the export whole.
    const std::string folder = exptest::NewDirectory("renames");
    const exptest::Run run = exptest::RunExporterWithShim({folder}, "term-on-rename", 0, folder);
    EXPECT_EQ(SIGTERM, run.signal) << run.standard_error;
    EXPECT_NE(std::string::npos, run.standard_error.find("SIGTERM came as the files were put in place"))
        << run.standard_error;
    EXPECT_EQ(kFiles, exptest::ListDirectory(folder)) << "every file in place, no work folder left";
    for (const std::string& name : kFiles)
        EXPECT_TRUE(exptest::ReadFile(folder + "/" + name) == exptest::ReadFile(exptest::OrdinaryExport() + "/" + name))
            << name;
}

TEST(ExportCommand, AnotherFontInPsfDrawsThePicturesAndNothingElse) {
    // The ROM font's glyphs again, as an uncompressed PSF2 file with a
    // longer header and 512 glyphs: the pictures come out the same.
    exporter::Font font;
    std::string error;
    ASSERT_TRUE(exporter::LoadFont(exporter::kDefaultFontPath, font, error)) << error;
    std::string psf2 = "\x72\xb5\x4a\x86";
    // Version, header size, flags, glyphs, bytes per glyph, height, width.
    for (const uint32_t field : {0u, 40u, 0u, 512u, 16u, 16u, 8u})
        for (int i = 0; i < 4; ++i) psf2 += char((field >> (8 * i)) & 0xFF);
    psf2.append(8, '\0');  // the header's unused rest
    psf2.append(reinterpret_cast<const char*>(font.glyphs), sizeof font.glyphs);
    psf2.append(size_t{256} * 16, '\0');
    const std::string directory = exptest::NewDirectory("psf2");
    WriteBytes(directory + "/font.psf", psf2);
    ASSERT_EQ(0, exptest::RunExporter({"--font", directory + "/font.psf", directory + "/out"}).exit_code);
    for (const char* name : {"panel.png", "show.gif", "panel.ans"})
        EXPECT_TRUE(exptest::ReadFile(directory + "/out/" + name) ==
                    exptest::ReadFile(exptest::OrdinaryExport() + "/" + name))
            << name;

    // A gzip-compressed PSF1 console font draws the pictures in its glyphs.
    const char kConsoleFont[] = "/usr/share/consolefonts/default8x16.psf.gz";
    exporter::Font console;
    ASSERT_TRUE(exporter::LoadFont(kConsoleFont, console, error)) << error;
    ASSERT_EQ(0, exptest::RunExporter({"--font", kConsoleFont, directory + "/console"}).exit_code);
    exptest::Image panel;
    ASSERT_TRUE(exptest::ReadPng(directory + "/console/panel.png", panel));
    EXPECT_EQ("", exptest::CompareCells(panel, exptest::ReadGolden("panel"), console.glyphs));
    EXPECT_FALSE(exptest::ReadFile(directory + "/console/panel.png") ==
                 exptest::ReadFile(exptest::OrdinaryExport() + "/panel.png"));
}

TEST(ExportCommand, ExportsWithTheSameArgumentsAreByteIdentical) {
    const std::string first = exptest::NewDirectory("first");
    const std::string second = exptest::NewDirectory("second") + "/made/on/the/way";
    ASSERT_EQ(0, exptest::RunExporter({"--hold-panel", "1.5", first}).exit_code);
    ASSERT_EQ(0, exptest::RunExporter({"--hold-panel", "1.5", second}).exit_code);
    EXPECT_EQ(kFiles, exptest::ListDirectory(first)) << "exactly the export's files, nothing left over";
    for (const std::string& name : kFiles)
        EXPECT_TRUE(exptest::ReadFile(first + "/" + name) == exptest::ReadFile(second + "/" + name)) << name;
}

TEST(ExportCommand, OldFilesAreReplacedWholeByRenameNotRewritten) {
    const std::string directory = exptest::NewDirectory("replace");
    const std::string kept = directory + "/kept-copy";
    WriteBytes(kept, "an older export");
    // The old panel.ans is another name of the same file: writing into it
    // would change the copy too; a rename leaves the copy alone.
    ASSERT_EQ(0, link(kept.c_str(), (directory + "/panel.ans").c_str()));
    WriteBytes(directory + "/show.gif", "an older animation");
    ASSERT_EQ(0, exptest::RunExporter({directory}).exit_code);
    EXPECT_EQ("an older export", exptest::ReadFile(kept));
    EXPECT_TRUE(exptest::ReadFile(directory + "/panel.ans") ==
                exptest::ReadFile(exptest::OrdinaryExport() + "/panel.ans"));
    EXPECT_TRUE(exptest::ReadFile(directory + "/show.gif") ==
                exptest::ReadFile(exptest::OrdinaryExport() + "/show.gif"));
    std::vector<std::string> expected = kFiles;
    expected.push_back("kept-copy");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, exptest::ListDirectory(directory));
}

TEST(ExportCommand, TheHoldMovesTheKeyAndTheIdentificationSwitchChangesNoScene) {
    const std::string short_hold = exptest::NewDirectory("short");
    const std::string identified = exptest::NewDirectory("identified");
    ASSERT_EQ(0, exptest::RunExporter({"--hold-panel", "0.25", short_hold}).exit_code);
    ASSERT_EQ(0, exptest::RunExporter({identified, "/#"}).exit_code);
    exptest::Cast ordinary, shorter, with_switch;
    std::string error;
    ASSERT_TRUE(exptest::ParseCast(exptest::ReadFile(exptest::OrdinaryExport() + "/show.cast"), ordinary, error));
    ASSERT_TRUE(exptest::ParseCast(exptest::ReadFile(short_hold + "/show.cast"), shorter, error));
    ASSERT_TRUE(exptest::ParseCast(exptest::ReadFile(identified + "/show.cast"), with_switch, error));
    // The key comes the hold after the marker; the darkening it starts
    // begins at the next retrace, a frame of 14.3 ms at most later.
    for (const exptest::Cast* cast : {&ordinary, &shorter}) {
        size_t marker = 0;
        while (marker < cast->events.size() && cast->events[marker].code != "m") ++marker;
        ASSERT_LT(marker + 1, cast->events.size());
        const double gap = cast->events[marker + 1].at_seconds - cast->events[marker].at_seconds;
        const double hold = cast == &ordinary ? 3.0 : 0.25;
        EXPECT_GE(gap, hold);
        EXPECT_LT(gap, hold + 0.0143);
    }
    const exptest::ShowTimes times = exptest::PlayShow(250000);
    EXPECT_NEAR(double(times.end_us) / 1e6, shorter.events.back().at_seconds, 1e-6);

    // A key pressed the moment the panel is complete ends a wait that never
    // blocks: the panel and its marker are still there.
    const std::string no_hold = exptest::NewDirectory("no-hold");
    ASSERT_EQ(0, exptest::RunExporter({"--hold-panel", "0", no_hold}).exit_code);
    EXPECT_TRUE(exptest::ReadFile(no_hold + "/panel.ans") ==
                exptest::ReadFile(exptest::OrdinaryExport() + "/panel.ans"));
    exptest::Cast at_once;
    ASSERT_TRUE(exptest::ParseCast(exptest::ReadFile(no_hold + "/show.cast"), at_once, error));
    size_t markers = 0;
    for (const exptest::CastEvent& event : at_once.events)
        if (event.code == "m") {
            ++markers;
            EXPECT_DOUBLE_EQ(double(times.key_wait_us) / 1e6, event.at_seconds);
        }
    EXPECT_EQ(1u, markers);

    // The identification line stands on the screen as found, its blanks
    // drawn over whatever was there, and dims away.
    const auto shows_identification = [](const exptest::Cast& cast) {
        std::string output;
        for (const exptest::CastEvent& event : cast.events) output += event.data;
        return output.find("- mireway board ad 1.0") != std::string::npos;
    };
    EXPECT_TRUE(shows_identification(with_switch));
    EXPECT_FALSE(shows_identification(ordinary));
    for (const char* scene : {"credit", "panel", "name", "number", "closing"})
        EXPECT_TRUE(exptest::ReadFile(identified + "/" + scene + ".ans") ==
                    exptest::ReadFile(exptest::OrdinaryExport() + "/" + scene + ".ans"))
            << scene;
}

}  // namespace
