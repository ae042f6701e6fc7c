// The telnet input filter's state machine.
#include "console/emulated/hosts/door/telnet_filter.h"

namespace door {
namespace {

TelnetOutput Data(uint8_t byte) {
    TelnetOutput out{};
    out.has_data = true;
    out.data = byte;
    return out;
}

TelnetOutput Nothing() { return TelnetOutput{}; }

TelnetOutput Reply(uint8_t verb, uint8_t option) {
    TelnetOutput out{};
    out.reply[0] = kIac;
    out.reply[1] = verb;
    out.reply[2] = option;
    out.reply_length = 3;
    return out;
}

// Marks `option` as refused in `bits`; false when it already was.
bool FirstRefusal(uint8_t (&bits)[32], uint8_t option) {
    const uint8_t mask = static_cast<uint8_t>(1u << (option & 7));
    if (bits[option >> 3] & mask) return false;
    bits[option >> 3] = static_cast<uint8_t>(bits[option >> 3] | mask);
    return true;
}

TelnetOutput FeedData(TelnetFilter& f, uint8_t byte) {
    if (byte == kIac) {
        f.state = TelnetState::kCommand;
        return Nothing();
    }
    // A telnet line end is CR LF, and a lone CR travels as CR NUL: either is
    // the one Enter key the caller pressed.
    f.state = byte == '\r' ? TelnetState::kAfterCr : TelnetState::kData;
    return Data(byte);
}

}  // namespace

void ResetTelnetFilter(TelnetFilter& filter, bool server_end) {
    filter = TelnetFilter{};
    filter.server_end = server_end;
}

TelnetOutput FeedTelnetByte(TelnetFilter& f, uint8_t byte) {
    switch (f.state) {
        case TelnetState::kData: return FeedData(f, byte);
        case TelnetState::kAfterCr:
            f.state = TelnetState::kData;
            if (byte == 0 || byte == '\n') return Nothing();
            return FeedData(f, byte);
        case TelnetState::kCommand:
            f.state = TelnetState::kData;
            switch (byte) {
                case kIac: return Data(kIac);
                case kWill:
                case kWont:
                case kDo:
                case kDont:
                    f.verb = byte;
                    f.state = TelnetState::kOption;
                    return Nothing();
                case kSb: f.state = TelnetState::kSubnegotiation; return Nothing();
                case kIp:
                case kBrk: {
                    TelnetOutput out{};
                    out.ctrl_break = true;
                    return out;
                }
                default: return Nothing();  // NOP, GA, AYT, a stray SE...
            }
        case TelnetState::kOption: {
            f.state = TelnetState::kData;
            if (!f.server_end) return Nothing();
            // Only a request to turn something on is answered, only with a
            // refusal and only the first time: the option then stays off on
            // both sides, and a request repeated is no new question.
            if (f.verb == kDo && byte != kOptionEcho && byte != kOptionSuppressGoAhead &&
                FirstRefusal(f.refused_do, byte))
                return Reply(kWont, byte);
            if (f.verb == kWill && FirstRefusal(f.refused_will, byte)) return Reply(kDont, byte);
            return Nothing();
        }
        case TelnetState::kSubnegotiation:
            if (byte == kIac) f.state = TelnetState::kSubnegotiationIac;
            return Nothing();
        case TelnetState::kSubnegotiationIac:
            // IAC IAC is a data byte within the subnegotiation; IAC SE ends it.
            f.state = byte == kSe ? TelnetState::kData : TelnetState::kSubnegotiation;
            return Nothing();
    }
    return Nothing();
}

}  // namespace door
