/*
 * Runs the exporter as a child process, collects what it leaves behind, and checks its pictures
 * and recordings against expected screens. Both ways of running it send its standard error to a
 * file in a new folder and read that file back once the child has ended, with -1 as the exit code
 * when no normal exit took place. Pictures go from ReadPng into an Image, expected screens from
 * ReadGolden into a Golden, and CompareCells joins the two and returns its findings as text.
 * PlayShow takes its reference times from the virtual host, and ParseCast splits a recording into
 * timed events.
 */
#include "export_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "console/emulated/virtual/virtual_host.h"
#include "harness.h"

namespace exptest {

namespace {

// Inside single quotes the shell takes everything literally except the quote itself, so a quote
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

// The prefix is joined directly to exec, so it must bring its own separator, such as a trailing
// semicolon. With exec the exporter takes the shell's place, so death by a signal reaches system()
// as a signal and gives -1, not as a shell's exit code above 128.
Run RunExporter(const std::vector<std::string>& arguments, const std::string& shell_prefix) {
    std::string command = shell_prefix + "exec " + Quote(MIREWAY_EXPORTER);
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    const std::string error_file = NewDirectory("stderr") + "/err";
    const int status = system((command + " 2>" + Quote(error_file) + " >/dev/null").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(error_file)};
}

namespace {

// Whether `out_dir` holds a work folder of the exporter's with a file in it.
bool WritingUnderWay(const std::string& out_dir) {
    // rfind with position 0 can match only at the start, so this is a prefix test. A folder that
    // does not exist yet lists as empty and so counts as not under way.
    for (const std::string& name : ListDirectory(out_dir))
        if (name.rfind(".mireway-export-", 0) == 0 && !ListDirectory(out_dir + "/" + name).empty()) return true;
    return false;
}

}  // namespace

Run RunExporterWithShim(const std::vector<std::string>& arguments, const std::string& shim_mode, int signal_number,
                        const std::string& out_dir) {
    // argv will hold pointers into these strings, so the vector must stay alive and unchanged
    // until the spawn.
    std::vector<std::string> words = {MIREWAY_EXPORTER};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {std::string("LD_PRELOAD=") + MIREWAY_WRITE_SHIM,
                                            "MIREWAY_SHIM=" + shim_mode,
                                            // Under AddressSanitizer the shim comes before its runtime.
                                            "ASAN_OPTIONS=verify_asan_link_order=0"};
    // The inherited values of these two variables are dropped, so the ones set above are the only
    // definitions the child gets.
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (strncmp(*variable, "LD_PRELOAD=", 11) != 0 && strncmp(*variable, "ASAN_OPTIONS=", 13) != 0)
            environment.emplace_back(*variable);
    // The pointers are taken only now that the environment is complete; adding strings later could
    // move them and leave the pointers dangling.
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::string error_file = NewDirectory("stderr") + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The stop signals as a shell leaves them for a job in the foreground,
    // whatever this test inherited.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    // One set serves twice, so the order matters: it is stored as the signal mask while still
    // empty, which leaves nothing blocked, and only then filled with the signals to reset to their
    // default action.
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, stop);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    // Without these flags posix_spawn ignores the mask and the default set stored above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so strerror gets that value and not errno.
    if (spawned != 0) return {-1, std::string("cannot run the exporter: ") + strerror(spawned)};

    int status = 0;
    // With signal number 0 this starts out true, so the loop sends nothing and just waits for the
    // end.
    bool sent = signal_number == 0;
    for (;;) {
        // WNOHANG makes this return 0 while the child runs, leaving time to look at the folder. A
        // child that ended is reaped here and leaves the loop before kill, so the signal cannot
        // reach a process that has reused its pid.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (!sent && WritingUnderWay(out_dir)) {
            kill(pid, signal_number);
            sent = true;
        }
        // Two million nanoseconds, a pause of 2 ms between looks.
        const timespec poll = {0, 2000000};
        nanosleep(&poll, nullptr);
    }
    Run run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(error_file)};
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The child ended before a look found a file in a work folder, so no signal went out; the note
    // lets a failing test tell this from a signal that had no effect.
    if (!sent) run.standard_error += "(the writing was never seen under way)";
    return run;
}

// Reads to the end of the output before pclose, so the command is not cut off while still writing.
// The status is -1 when the pipe cannot be opened or the command did not exit normally.
std::string Capture(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) return names;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    // readdir promises no order, so sorting makes the listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// The process id keeps test programs running side by side apart, and the counter separates calls
// within one: the first call with "stderr" gives a folder ending in stderr-1. A leftover from an
// earlier process with the same id is removed first. The name becomes part of a single path level,
// so it must not contain a slash.
std::string NewDirectory(const std::string& name) {
    static int counter = 0;
    const std::string base = std::string(MIREWAY_TEST_TMP) + "/" + std::to_string(getpid());
    mkdir(MIREWAY_TEST_TMP, 0777);
    mkdir(base.c_str(), 0777);
    std::string path = base + "/" + name + "-" + std::to_string(++counter);
    system(("rm -rf " + Quote(path)).c_str());
    mkdir(path.c_str(), 0777);
    return path;
}

const std::string& OrdinaryExport() {
    // The initialiser runs on the first call only, and later callers share the same folder, so
    // tests must not change its files.
    static const std::string directory = [] {
        std::string path = NewDirectory("ordinary");
        RunExporter({path});
        return path;
    }();
    return directory;
}

Rgb TextModeColour(uint8_t colour) {
    static const Rgb kColours[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                     {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                     {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                     {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    return kColours[colour & 15];
}

// Rows lie top to bottom without padding, three bytes a pixel. In a picture 720 wide, x 1 and y 2
// start at byte (2 * 720 + 1) * 3 = 4323. The coordinates are not checked, so the caller must keep
// them inside the picture.
Rgb Image::At(int x, int y) const {
    const size_t offset = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
}

bool ReadPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Must be set between the two read steps: PNG_IMAGE_SIZE and the final read both follow it,
    // which gives the three bytes a pixel that Image::At counts on.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

// The fixture holds 25 lines of characters, then 25 lines of attributes as two hex digits a cell.
// Cells that short or absent lines do not reach stay zero.
Golden ReadGolden(const std::string& name) {
    Golden golden{};
    std::istringstream lines(test::ReadFixture(name + ".screen"));
    std::string line;
    // The first character of each line is skipped, hence the + 1. The row test comes before
    // getline, so the loop ends without swallowing the first attribute line.
    for (int row = 0; row < 25 && std::getline(lines, line); ++row)
        for (int column = 0; column < 80 && column + 1 < static_cast<int>(line.size()); ++column)
            golden.cells[row][column].character = static_cast<uint8_t>(line[static_cast<size_t>(column) + 1]);
    for (int row = 0; row < 25 && std::getline(lines, line); ++row)
        for (int column = 0; column < 80 && column * 2 + 1 < static_cast<int>(line.size()); ++column)
            golden.cells[row][column].attribute =
                static_cast<uint8_t>(std::stoi(line.substr(static_cast<size_t>(column) * 2, 2), nullptr, 16));
    return golden;
}

// With a font, each pixel has one right colour. Without one, only the colours are judged: blanks
// must be pure background, and other glyphs must show some foreground.
std::string CompareCells(const Image& image, const Golden& golden, const uint8_t (*glyphs)[16]) {
    // 80 cells of 9 pixels by 25 cells of 16. Checking this first keeps the reads through At in
    // range.
    if (image.width != 720 || image.height != 400)
        return "the picture is " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", not 720x400";
    std::ostringstream faults;
    int faulty = 0;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const GoldenCell cell = golden.cells[row][column];
            const Rgb foreground = TextModeColour(cell.attribute & 15);
            // Three bits only, so bit 7 has no influence: attribute 0x9E means foreground 14 on
            // background 1.
            const Rgb background = TextModeColour((cell.attribute >> 4) & 7);
            const bool blank = cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
            bool lit = false;
            std::string fault;
            for (int y = 0; y < 16 && fault.empty(); ++y) {
                for (int x = 0; x < 9 && fault.empty(); ++x) {
                    const Rgb pixel = image.At(column * 9 + x, row * 16 + y);
                    if (glyphs != nullptr) {
                        const bool line_graphics = cell.character >= 0xC0 && cell.character <= 0xDF;
                        // Bit 7 is the leftmost pixel. The ninth column has no bit of its own:
                        // characters 0xC0 to 0xDF repeat bit 0 there, so that horizontal lines
                        // join up, and others get -1, meaning background.
                        const int bit = x < 8 ? 7 - x : line_graphics ? 0 : -1;
                        const bool on = !blank && bit >= 0 && ((glyphs[cell.character][y] >> bit) & 1);
                        if (!(pixel == (on ? foreground : background))) fault = "a pixel unlike the font's";
                    } else if (pixel == foreground && !(foreground == background)) {
                        lit = true;
                        if (blank) fault = "foreground in a blank";
                    } else if (!(pixel == background)) {
                        fault = "a colour of neither foreground nor background";
                    }
                }
            }
            // When foreground and background are the same colour a glyph cannot be seen, so its
            // absence is no fault.
            if (glyphs == nullptr && fault.empty() && !blank && !lit && !(foreground == background))
                fault = "no foreground where a glyph stands";
            if (fault.empty()) continue;
            // Only the first ten faulty cells are described, with column and row counted from 1,
            // but all are counted for the closing line.
            if (++faulty <= 10)
                faults << "cell " << column + 1 << "," << row + 1 << " ('" << static_cast<char>(cell.character)
                       << "' in " << std::hex << int{cell.attribute} << std::dec << "): " << fault << "\n";
        }
    }
    if (faulty > 10) faults << "... " << faulty << " faulty cells in all\n";
    return faults.str();
}

ShowTimes PlayShow(uint64_t hold_us) {
    ShowTimes times{};
    vhost::Options options;
    options.on_wait = [&](emu::WaitKind kind, uint64_t now_us, uint64_t) {
        if (kind == emu::WaitKind::kKey) times.key_wait_us = now_us;
    };
    vhost::Run(options);
    // The first run had no keys and served to find when the key wait begins. The second run
    // presses Enter hold_us after that moment, and its end is the one reported.
    options.keys.push_back({times.key_wait_us + hold_us, vhost::kKeyEnter});
    times.end_us = vhost::Run(options).end_us;
    return times;
}

namespace {

// Writes one to three bytes, enough for the 0xFFFF that four hex digits can reach. 0x2588 becomes
// E2 96 88.
void AppendUtf8(std::string& out, uint32_t codepoint) {
    if (codepoint < 0x80) {
        out += static_cast<char>(codepoint);
    } else if (codepoint < 0x800) {
        out += static_cast<char>(0xC0 | (codepoint >> 6));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codepoint >> 12));
        out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    }
}

// A JSON string starting at text[at] (the opening quote); `at` ends past it.
bool ParseString(const std::string& text, size_t& at, std::string& out) {
    if (at >= text.size() || text[at] != '"') return false;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        // JSON allows control characters only as escapes. The cast keeps bytes from 0x80 up, as in
        // UTF-8 text, from counting as negative and being refused here.
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= text.size()) return false;
        switch (text[at]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                // `at` stands on the u, so the last of the four digits is at + 4 and must lie
                // inside the text. Adding 4 afterwards stops on that digit, and the loop's own
                // step moves past it.
                if (at + 4 >= text.size()) return false;
                AppendUtf8(out, static_cast<uint32_t>(std::stoul(text.substr(at + 1, 4), nullptr, 16)));
                at += 4;
                break;
            default: return false;
        }
    }
    return false;
}

}  // namespace

// The header line is stored unparsed. On failure `error` names the line, and the events read
// before it remain in `cast`.
bool ParseCast(const std::string& text, Cast& cast, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, cast.header)) {
        error = "no header";
        return false;
    }
    for (int number = 2; std::getline(lines, line); ++number) {
        CastEvent event;
        size_t at = 1;
        char* end = nullptr;
        if (line.empty() || line[0] != '[') return error = "line " + std::to_string(number), false;
        // For [0.5, "o", "hi"] the number ends at 4, the code starts at 6 and ends past 8, the
        // text starts at 11, and what remains from 15 must be exactly the closing bracket.
        event.at_seconds = strtod(line.c_str() + at, &end);
        at = static_cast<size_t>(end - line.c_str());
        if (line.compare(at, 2, ", ") != 0) return error = "line " + std::to_string(number), false;
        at += 2;
        if (!ParseString(line, at, event.code) || line.compare(at, 2, ", ") != 0)
            return error = "line " + std::to_string(number), false;
        at += 2;
        if (!ParseString(line, at, event.data) || line.substr(at) != "]")
            return error = "line " + std::to_string(number), false;
        cast.events.push_back(event);
    }
    return true;
}

}  // namespace exptest
