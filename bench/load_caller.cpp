// The light caller's reading of the door's line: telnet first, then the
// escapes it answers, then the marks of the show's phases.
#include "load_caller.h"

namespace bench {
namespace {

// Two state machines run one behind the other: TakeByte strips telnet and hands each remaining
// byte to TakeText, which follows the escape sequences. Their states live in LoadCaller, so a read
// may end in the middle of a command or a sequence and the next one carries on. Answers from both
// gather in caller.replies, in the order the requests came, for the socket's owner to send.
// FeedCaller drives this for one read and then searches the stripped text for the marks.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
// The first value of each enum has to stay 0, since LoadCaller starts both states at 0.
enum TelnetState : uint8_t { kData, kCommand, kOption, kSubnegotiation, kSubnegotiationIac };
enum EscapeState : uint8_t { kText, kEscape, kCsi, kOsc, kOscEscape };

// The panel's last line and the closing line: each ends a phase.
constexpr char kPanelMark[] = "stargazers!!";
constexpr char kClosingMark[] = "0105 550100";

void Answer(LoadCaller& caller, const char* reply) { caller.replies += reply; }

// The parameters must match whole: ESC [ 6 n is answered, ESC [ ? 6 n is not. With no screen kept,
// the cursor is reported at row 1, column 1 whatever was drawn.
void TakeCsi(LoadCaller& caller, char final_byte) {
    if (final_byte == 'n' && caller.csi_parameters == "5") Answer(caller, "\x1b[0n");
    if (final_byte == 'n' && caller.csi_parameters == "6") Answer(caller, "\x1b[1;1R");
    // A BBS terminal's feature report: 2 says its palette can be set.
    if (final_byte == 'c' && caller.csi_parameters == "<") Answer(caller, "\x1b[<0;2;3;4;5;6;7c");
}

void TakeText(LoadCaller& caller, uint8_t byte) {
    switch (caller.escape_state) {
        case kText:
            if (byte == 0x1b) caller.escape_state = kEscape;
            break;
        case kEscape:
            caller.escape_state = byte == '[' ? kCsi : byte == ']' ? kOsc : kText;
            caller.csi_parameters.clear();
            break;
        case kCsi:
            if (byte >= 0x40 && byte <= 0x7e) {
                TakeCsi(caller, static_cast<char>(byte));
                caller.escape_state = kText;
            } else if (caller.csi_parameters.size() < 32) {
                caller.csi_parameters += static_cast<char>(byte);
            }
            break;
        case kOsc:
            if (byte == 0x07) caller.escape_state = kText;
            if (byte == 0x1b) caller.escape_state = kOscEscape;
            break;
        // Only ESC and a backslash end the string here; after any other byte the OSC goes on.
        case kOscEscape: caller.escape_state = byte == '\\' ? kText : kOsc; break;
    }
}

// Telnet's commands are taken off; what is left is the terminal's text.
void TakeByte(LoadCaller& caller, uint8_t byte, std::string& text) {
    switch (caller.telnet_state) {
        case kData:
            if (byte == kIac) {
                caller.telnet_state = kCommand;
                return;
            }
            break;
        case kCommand:
            caller.telnet_state = kData;
            if (byte == kIac) break;  // an escaped 255 is text
            // These four verbs carry an option byte, so one more byte is taken. Any other command
            // ends here, the state being back at kData already.
            if (byte >= kWill && byte <= kDont) {
                caller.telnet_verb = byte;
                caller.telnet_state = kOption;
            } else if (byte == kSb) {
                caller.telnet_state = kSubnegotiation;
            }
            return;
        case kOption: {
            // WILL gets DO and DO gets WONT: 255 251 1 is answered 255 253 1, and 255 253 1 is
            // answered 255 252 1. WONT and DONT get no answer.
            const char answer[] = {static_cast<char>(kIac),
                                   static_cast<char>(caller.telnet_verb == kWill ? kDo : kWont),
                                   static_cast<char>(byte)};
            if (caller.telnet_verb == kWill || caller.telnet_verb == kDo) caller.replies.append(answer, sizeof answer);
            caller.telnet_state = kData;
            return;
        }
        case kSubnegotiation:
            if (byte == kIac) caller.telnet_state = kSubnegotiationIac;
            return;
        case kSubnegotiationIac: caller.telnet_state = byte == kSe ? kData : kSubnegotiation; return;
    }
    // Escape bytes are kept in the text too, so a mark is found only if no sequence falls inside
    // it.
    text += static_cast<char>(byte);
    TakeText(caller, byte);
}

}  // namespace

void FeedCaller(LoadCaller& caller, const char* bytes, size_t count, uint64_t now_ns) {
    caller.bytes += count;
    caller.last_byte_ns = now_ns;
    std::string text = caller.tail;
    for (size_t i = 0; i < count; ++i) TakeByte(caller, static_cast<uint8_t>(bytes[i]), text);
    if (caller.panel_ns == 0 && text.find(kPanelMark) != std::string::npos) caller.panel_ns = now_ns;
    // The closing mark counts only once a key has been pressed.
    if (caller.key_ns != 0 && text.find(kClosingMark) != std::string::npos) caller.closing_line = true;
    // sizeof counts the ending null, so 13 bytes are kept. The marks are 12 and 11 characters
    // long, so either one split between reads is whole again when the tail is put in front.
    constexpr size_t kTailBytes = sizeof kPanelMark;
    caller.tail = text.size() > kTailBytes ? text.substr(text.size() - kTailBytes) : text;
}

}  // namespace bench
