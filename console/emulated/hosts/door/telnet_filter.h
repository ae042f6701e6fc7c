// Taking telnet's commands out of what a caller sends: what is left is the
// byte stream of keys, and an interrupt or break becomes Ctrl-Break.
//
// Plain state fed one byte at a time, so a command split across reads is
// taken whole; no I/O, so the tests and the fuzzer drive it directly.
#pragma once

#include <stdint.h>

namespace door {

enum class TelnetState : uint8_t { kData, kAfterCr, kCommand, kOption, kSubnegotiation, kSubnegotiationIac };

struct TelnetFilter {
    TelnetState state;
    uint8_t verb;  // WILL, WONT, DO or DONT awaiting its option byte
    // As the server end we offered ECHO and SUPPRESS-GO-AHEAD and refuse
    // every other option the client asks for; behind a board we leave the
    // negotiation to the board.
    bool server_end;
    // The options already refused, one bit each, for DO and for WILL: each is
    // refused once, so no stream of requests (and no client that asks again
    // after every refusal) gets more than 2 x 256 answers out of the door.
    uint8_t refused_do[32];
    uint8_t refused_will[32];
};

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kIp = 244;
constexpr uint8_t kBrk = 243;
constexpr uint8_t kSe = 240;
constexpr uint8_t kOptionEcho = 1;
constexpr uint8_t kOptionSuppressGoAhead = 3;

// What one byte gave: at most one byte for the key stream, a Ctrl-Break, or
// an answer to send back to the client.
struct TelnetOutput {
    bool has_data;
    uint8_t data;
    bool ctrl_break;
    uint8_t reply[3];
    uint8_t reply_length;
};

void ResetTelnetFilter(TelnetFilter& filter, bool server_end);
TelnetOutput FeedTelnetByte(TelnetFilter& filter, uint8_t byte);

}  // namespace door
