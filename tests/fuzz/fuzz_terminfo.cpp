// The player's terminfo lookup on an entry the target writes itself in the
// compiled form (term(5)): well-formed, so the terminfo library reads it as
// it reads any, with its capability strings, its colours and its flags from
// the input. The lookup must say what the entry says, and evaluate nothing
// the library would read a parameter of as a string.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/emulated/hosts/player/terminfo.h"

namespace {

// Where the capabilities sit in the compiled entry's tables.
constexpr size_t kBackColorErase = 28;  // bce
constexpr size_t kBooleans = 29;
constexpr size_t kMaxColors = 13;  // colors
constexpr size_t kNumbers = 14;
constexpr size_t kCursorAddress = 10;  // cup
constexpr size_t kRepeatChar = 121;    // rep
constexpr size_t kStrings = 122;

void Short(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

struct Entry {
    bool bce = false;
    int colours = -1;                         // -1: none
    std::vector<std::string> extended_flags;  // true ones, in sorted order
    const std::string* strings[kStrings] = {};
};

// The legacy format: a header of six shorts, the names, the booleans, the
// numbers and the string offsets, the strings; then the extended section,
// its names after its values.
std::string Compile(const Entry& entry) {
    std::string table;
    std::string offsets;
    for (const std::string* s : entry.strings) {
        if (s == nullptr) {
            Short(offsets, -1);
            continue;
        }
        Short(offsets, static_cast<int>(table.size()));
        table += *s;
        table += '\0';
    }
    const std::string names = "mireway-fuzz|terminal the fuzzer writes";
    std::string out;
    Short(out, 0432);
    Short(out, static_cast<int>(names.size() + 1));
    Short(out, kBooleans);
    Short(out, kNumbers);
    Short(out, kStrings);
    Short(out, static_cast<int>(table.size()));
    out += names;
    out += '\0';
    for (size_t i = 0; i < kBooleans; ++i) out += static_cast<char>(i == kBackColorErase && entry.bce ? 1 : 0);
    if (out.size() % 2 != 0) out += '\0';
    for (size_t i = 0; i < kNumbers; ++i) Short(out, i == kMaxColors ? entry.colours : -1);
    out += offsets;
    out += table;
    if (entry.extended_flags.empty()) return out;
    if (out.size() % 2 != 0) out += '\0';
    const size_t flags = entry.extended_flags.size();
    std::string ext_names;
    std::string name_offsets;
    for (const std::string& name : entry.extended_flags) {
        Short(name_offsets, static_cast<int>(ext_names.size()));
        ext_names += name;
        ext_names += '\0';
    }
    Short(out, static_cast<int>(flags));
    Short(out, 0);
    Short(out, 0);
    Short(out, static_cast<int>(flags));
    Short(out, static_cast<int>(ext_names.size()));
    out.append(flags, '\1');
    if (flags % 2 != 0) out += '\0';
    out += name_offsets;
    out += ext_names;
    return out;
}

std::string g_folder;
std::string g_path;

void RemoveFolder() {
    unlink(g_path.c_str());
    rmdir((g_folder + "/m").c_str());
    rmdir(g_folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/mireway-fuzz-terminfo-XXXXXX";
    if (mkdtemp(folder) == nullptr || mkdir((std::string(folder) + "/m").c_str(), 0700) != 0) abort();
    g_folder = folder;
    g_path = g_folder + "/m/mireway-fuzz";
    setenv("TERMINFO", folder, 1);
    atexit(RemoveFolder);
    return 0;
}

// The first byte's bits: bce, RGB, Tc, colours given, rep given, cup given;
// the next two the colours; the rest rep's text, then cup's, then what other
// strings there are, split at NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    Entry entry;
    entry.bce = (data[0] & 1) != 0;
    if (data[0] & 2) entry.extended_flags.push_back("RGB");
    if (data[0] & 4) entry.extended_flags.push_back("Tc");
    if (data[0] & 8) entry.colours = (data[1] | data[2] << 8) & 0x7FFF;
    std::vector<std::string> texts;
    const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    for (size_t start = 0; start <= rest.size() && texts.size() < kStrings;) {
        const size_t end = rest.find('\0', start);
        texts.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The offsets are shorts: the strings stay well inside them.
    size_t total = 0;
    for (const std::string& text : texts) total += text.size() + 1;
    if (total > 30000) return 0;
    const std::string* rep = (data[0] & 16) && !texts.empty() ? &texts[0] : nullptr;
    const std::string* cup = (data[0] & 32) && texts.size() > 1 ? &texts[1] : nullptr;
    entry.strings[kRepeatChar] = rep;
    entry.strings[kCursorAddress] = cup;
    // Any further strings fill the other capabilities, from the first.
    for (size_t i = 2, capability = 0; i < texts.size(); ++i, ++capability) {
        while (capability == kRepeatChar || capability == kCursorAddress) ++capability;
        if (capability >= kStrings) break;
        entry.strings[capability] = &texts[i];
    }

    const std::string compiled = Compile(entry);
    FILE* file = fopen(g_path.c_str(), "wb");
    if (file == nullptr || fwrite(compiled.data(), 1, compiled.size(), file) != compiled.size() || fclose(file) != 0)
        abort();

    const terminal::TerminfoColours found = terminal::LookUpTerminfoColours("mireway-fuzz", -1);
    if (!found.described) abort();
    if (found.bce != entry.bce || found.rgb != !entry.extended_flags.empty()) abort();
    if (found.colours != (entry.colours > 0 ? entry.colours : 0)) abort();
    const bool addressing = cup != nullptr && !cup->empty();
    if (found.cursor_addressing != addressing) abort();
    if (found.csi_cursor != (addressing && cup->rfind("\x1b[", 0) == 0)) abort();
    if (found.repeats_glyphs && rep == nullptr) abort();
    if (rep != nullptr && *rep == "%p1%c\x1b[%p2%{1}%-%db" && !found.repeats_glyphs) abort();
    return 0;
}
