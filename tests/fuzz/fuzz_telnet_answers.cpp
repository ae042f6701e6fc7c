// What the telnet filter takes out of a caller's bytes and what it answers,
// against a reading of the whole stream of its own: data bytes (IAC IAC as
// 255, CR NUL and CR LF as CR), IP and BRK as a break, subnegotiations and
// other commands dropped; as the server end only, each DO of an option but
// ECHO and SUPPRESS-GO-AHEAD refused with WONT and each WILL with DONT, the
// first time only, so no input draws more than 2 x 256 answers; behind a
// board, no answer at all.
#include <stdint.h>
#include <stdlib.h>

#include <bitset>
#include <string>

#include "console/emulated/hosts/door/telnet_filter.h"

namespace {

// The filter's outputs in order: 'd' and the byte, 'b' for a break, 'a' and
// the three answer bytes.
std::string Reference(const uint8_t* d, size_t n, bool server_end, size_t& answers) {
    std::string out;
    std::bitset<256> refused_do;
    std::bitset<256> refused_will;
    size_t i = 0;
    while (i < n) {
        if (d[i] != door::kIac) {
            out += 'd';
            out += static_cast<char>(d[i]);
            // A CR's NUL or LF is part of it.
            i += d[i] == '\r' && i + 1 < n && (d[i + 1] == 0 || d[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (i + 1 >= n) break;
        const uint8_t command = d[i + 1];
        if (command == door::kIac) {
            out += "d\xff";
            i += 2;
        } else if (command >= door::kWill && command <= door::kDont) {
            if (i + 2 >= n) break;
            const uint8_t option = d[i + 2];
            i += 3;
            if (!server_end) continue;
            const bool ours = option == door::kOptionEcho || option == door::kOptionSuppressGoAhead;
            if (command == door::kDo && !ours && !refused_do[option]) {
                refused_do[option] = true;
                out += std::string("a\xff") + static_cast<char>(door::kWont) + static_cast<char>(option);
                ++answers;
            } else if (command == door::kWill && !refused_will[option]) {
                refused_will[option] = true;
                out += std::string("a\xff") + static_cast<char>(door::kDont) + static_cast<char>(option);
                ++answers;
            }
        } else if (command == door::kSb) {
            // To IAC SE; IAC and any byte inside are the subnegotiation's.
            size_t j = i + 2;
            while (j < n && !(d[j] == door::kIac && j + 1 < n && d[j + 1] == door::kSe))
                j += d[j] == door::kIac ? 2 : 1;
            i = j + 2;
        } else {
            if (command == door::kIp || command == door::kBrk) out += 'b';
            i += 2;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool server_end = (data[0] & 1) != 0;
    door::TelnetFilter filter;
    door::ResetTelnetFilter(filter, server_end);
    std::string out;
    for (size_t i = 1; i < size; ++i) {
        const door::TelnetOutput o = door::FeedTelnetByte(filter, data[i]);
        if (static_cast<int>(o.has_data) + static_cast<int>(o.ctrl_break) + static_cast<int>(o.reply_length != 0) > 1)
            abort();
        if (o.has_data) out += 'd', out += static_cast<char>(o.data);
        if (o.ctrl_break) out += 'b';
        if (o.reply_length != 0) {
            if (o.reply_length != 3) abort();
            out += 'a';
            out.append(reinterpret_cast<const char*>(o.reply), 3);
        }
    }
    size_t answers = 0;
    if (out != Reference(data + 1, size - 1, server_end, answers)) abort();
    if (answers > 2 * 256 || (!server_end && answers != 0)) abort();
    return 0;
}
