// Any command line for the door, its arguments split at the input's NUL
// bytes: a bad one is exit code 2 and one line naming the door, never a
// half-read set of options; a good one holds only values from its
// arguments' ranges, and read again from the options it gave, gives them
// back.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "console/emulated/hosts/door/door_options.h"

namespace {

// argv borrows its pointers from the arguments, which outlive the call. No null pointer ends the
// array, so the parser has to go by the count.
door::ArgumentsResult Parse(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv = {"mireway-door"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return door::ParseDoorArguments(static_cast<int>(argv.size()), argv.data());
}

// Compared field by field: an option added to DoorOptions but not here would go unchecked when the
// options are read again.
bool Same(const door::DoorOptions& a, const door::DoorOptions& b) {
    return a.connection == b.connection && a.drop_file_path == b.drop_file_path && a.telnet_server == b.telnet_server &&
           a.encoding == b.encoding && a.key_timeout_s == b.key_timeout_s && a.bits_per_second == b.bits_per_second &&
           a.identify == b.identify;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments;
    // Empty input stands for no arguments at all, not for one empty argument.
    if (size > 0) {
        const std::string text(reinterpret_cast<const char*>(data), size);
        // Each NUL separates two arguments, so n of them give n + 1: "a", NUL, NUL, "b" becomes
        // "a", an empty argument and "b".
        for (size_t start = 0;;) {
            const size_t end = text.find('\0', start);
            arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    const door::ArgumentsResult result = Parse(arguments);
    if (result.exit_code == 2) {
        // The prefix also proves the message non-empty before back() looks at its last character.
        if (result.message.rfind("mireway-door: ", 0) != 0 || !result.information.empty()) abort();
        if (result.message.back() == '\n') abort();
        return 0;
    }
    if (result.exit_code != 0 || !result.message.empty()) abort();
    // Text to print comes only if asked for, and ends its own line, unlike an error message. The
    // options are not looked at then.
    if (!result.information.empty()) {
        bool asked = false;
        for (const std::string& argument : arguments) asked = asked || argument == "--help" || argument == "--version";
        if (!asked || result.information.back() != '\n') abort();
        return 0;
    }
    const door::DoorOptions& o = result.options;
    if (o.connection == door::Connection::kNone) abort();
    // Zero passes for both values and is left out when the options are written again below.
    // Otherwise the speed runs from 10 to 100000000: 9 aborts, 10 does not.
    if (o.key_timeout_s > 86400 || (o.bits_per_second != 0 && o.bits_per_second < 10) || o.bits_per_second > 100000000)
        abort();
    if (o.identify && arguments.back() != "/#") abort();
    if (o.connection == door::Connection::kDropFile) {
        bool named = false;
        // Stops one short of the end because the path is the argument after --door32. One matching
        // pair anywhere is enough.
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            named = named || (arguments[i] == "--door32" && arguments[i + 1] == o.drop_file_path);
        if (!named) abort();
    } else if (!o.drop_file_path.empty()) {
        abort();
    }

    // The same options, written out in the door's own words.
    std::vector<std::string> again;
    // kNone was ruled out above, so whatever is not a drop file is written as --stdio.
    if (o.connection == door::Connection::kDropFile)
        again = {"--door32", o.drop_file_path};
    else
        again = {"--stdio"};
    if (o.telnet_server) again.push_back("--telnet");
    // Written whichever it is, so the second reading does not lean on a default encoding.
    again.push_back(o.encoding == door::GlyphEncoding::kUtf8 ? "--utf8" : "--cp437");
    if (o.key_timeout_s != 0) again.insert(again.end(), {"--key-timeout", std::to_string(o.key_timeout_s)});
    if (o.bits_per_second != 0) again.insert(again.end(), {"--bps", std::to_string(o.bits_per_second)});
    // Goes last, where the check above requires it to stand.
    if (o.identify) again.push_back("/#");
    const door::ArgumentsResult reread = Parse(again);
    if (reread.exit_code != 0 || !reread.information.empty() || !Same(reread.options, o)) abort();
    return 0;
}
