// The door's pure parts: its command line, its drop file and its telnet
// input filter, fed tables of inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/emulated/ansi/key_decoder.h"
#include "console/emulated/hosts/door/door_options.h"
#include "console/emulated/hosts/door/telnet_filter.h"

namespace {

using door::Connection;
using door::GlyphEncoding;
using namespace std::string_literals;

door::ArgumentsResult Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "mireway-door");
    return door::ParseDoorArguments(static_cast<int>(arguments.size()), arguments.data());
}

TEST(DoorArguments, EveryOptionIsRead) {
    const door::ArgumentsResult result = Parse(
        {"--door32", "/bbs/node1/DOOR32.SYS", "--telnet", "--utf8", "--key-timeout", "90", "--bps", "28800", "/#"});
    ASSERT_EQ(result.exit_code, 0) << result.message;
    EXPECT_EQ(result.options.connection, Connection::kDropFile);
    EXPECT_EQ(result.options.drop_file_path, "/bbs/node1/DOOR32.SYS");
    EXPECT_TRUE(result.options.telnet_server);
    EXPECT_EQ(result.options.encoding, GlyphEncoding::kUtf8);
    EXPECT_EQ(result.options.key_timeout_s, 90u);
    EXPECT_EQ(result.options.bits_per_second, 28800u);
    EXPECT_TRUE(result.options.identify);

    const door::ArgumentsResult plain = Parse({"--stdio"});
    ASSERT_EQ(plain.exit_code, 0) << plain.message;
    EXPECT_EQ(plain.options.connection, Connection::kStandardIo);
    EXPECT_FALSE(plain.options.telnet_server);
    EXPECT_EQ(plain.options.encoding, GlyphEncoding::kCp437);
    EXPECT_EQ(plain.options.key_timeout_s, 0u);
    EXPECT_EQ(plain.options.bits_per_second, 0u);
    EXPECT_FALSE(plain.options.identify);
}

TEST(DoorArguments, TheLineSpeedCountsTenBitsAByte) {
    // A start bit, eight data bits and a stop bit: 28,800 bits a second
    // carry 2,880 bytes, not 3,600.
    EXPECT_EQ(door::LinePerByte(28800), posix::Duration(posix::seconds(1)) / 2880);
    EXPECT_EQ(door::LinePerByte(10), posix::seconds(1));
    EXPECT_EQ(door::LinePerByte(0), posix::Duration::zero());
}

TEST(DoorArguments, BadCommandLinesExitTwoWithOneClearLine) {
    struct Case {
        std::vector<const char*> arguments;
        const char* message_part;
    };
    const Case cases[] = {
        {{}, "give --door32 PATH or --stdio"},
        {{"--telnet"}, "give --door32 PATH or --stdio"},
        {{"--stdio", "--door32", "x"}, "once"},
        {{"--door32"}, "needs the drop file's path"},
        {{"--stdio", "--fast"}, "unknown option '--fast'\nTry 'mireway-door --help'."},
        {{"--stdio", "extra"}, "unexpected argument extra"},
        {{"--stdio", "/#", "x"}, "unexpected argument /#"},  // the switch counts only as the last argument
        {{"--stdio", "--bps"}, "--bps"},
        {{"--stdio", "--bps", "fast"}, "--bps"},
        {{"--stdio", "--bps", "-9600"}, "--bps"},
        {{"--stdio", "--bps", "0"}, "--bps"},
        {{"--stdio", "--key-timeout", "0"}, "--key-timeout"},
        {{"--stdio", "--key-timeout", "1.5"}, "--key-timeout"},
        {{"--stdio", "--key-timeout", "99999999999"}, "--key-timeout"},
        {{"--stdio", "--cp437", "--utf8"}, "one of --cp437 and --utf8"},
    };
    for (const Case& c : cases) {
        const door::ArgumentsResult result = Parse(c.arguments);
        std::string line;
        for (const char* a : c.arguments) line += std::string(a) + " ";
        EXPECT_EQ(result.exit_code, 2) << line;
        EXPECT_NE(result.message.find(c.message_part), std::string::npos) << line << "-> " << result.message;
        // The problem, then the usage: the first line says what is wrong.
        EXPECT_EQ(result.message.rfind("mireway-door: ", 0), 0u) << result.message;
    }
}

std::string DropFile(const char* comm_type, const char* handle, const char* emulation, const char* line_end = "\r\n") {
    const std::string lines[] = {comm_type,   handle, "38400", "Some Board", "17", "Ada Secret",
                                 "ada_alias", "20",   "45",    emulation,    "3"};
    std::string text;
    for (const std::string& l : lines) text += l + line_end;
    return text;
}

// A good drop file whose real-name line (line 6) is `length` bytes long.
std::string LongNameDropFile(size_t length) {
    std::string text = DropFile("2", "9", "1");
    const size_t name = text.find("Ada Secret");
    return text.replace(name, 10, std::string(length, 'n'));
}

TEST(DropFile, TheLinesTheDoorNeedsAreRead) {
    struct Case {
        std::string text;
        door::CommType comm_type;
        int socket_fd;
        uint32_t emulation;
    };
    const Case cases[] = {
        {DropFile("2", "7", "1"), door::CommType::kTelnet, 7, 1},
        {DropFile("2", "12", "0", "\n"), door::CommType::kTelnet, 12, 0},
        {DropFile(" 0 ", "0", "4 "), door::CommType::kLocal, -1, 4},
        // The last line may come without its line end, and line 11 is not needed.
        {DropFile("2", "5", "1").substr(0, DropFile("2", "5", "1").size() - 5), door::CommType::kTelnet, 5, 1},
        // The names are never read, so a long name is skipped (what comes up
        // to line 10 may be 64 KB), and a line of exactly the longest length
        // is still a line.
        {LongNameDropFile(door::kDropFileBytesMax - DropFile("2", "9", "1").size()), door::CommType::kTelnet, 9, 1},
        {DropFile("2", (std::string(252, ' ') + "123").c_str(), "1"), door::CommType::kTelnet, 123, 1},
        // A file stops mattering after line 10: what follows is never read.
        {DropFile("2", "6", "1") + std::string(1 << 20, 'z'), door::CommType::kTelnet, 6, 1},
    };
    for (const Case& c : cases) {
        const door::DropFileResult result = door::ParseDropFile(c.text);
        ASSERT_EQ(result.exit_code, 0) << result.message;
        EXPECT_EQ(result.drop_file.comm_type, c.comm_type);
        EXPECT_EQ(result.drop_file.socket_fd, c.socket_fd);
        EXPECT_EQ(result.drop_file.emulation, c.emulation);
    }
}

TEST(DropFile, UnusableFilesExitOneWithoutShowingTheUser) {
    struct Case {
        std::string text;
        const char* message_part;
    };
    const std::string full = DropFile("2", "7", "1");
    const Case cases[] = {
        {"", "has 0 lines"},
        {full.substr(0, full.find("45\r\n") + 4), "has 9 lines"},
        {DropFile("1", "7", "1"), "comm type 1 (serial) is not supported"},
        {DropFile("3", "7", "1"), "must be 0 (local) or 2 (telnet)"},
        {DropFile("telnet", "7", "1"), "line 1 (comm type) is not a number"},
        {DropFile("2", "seven", "1"), "line 2 (comm handle) is not a number"},
        {DropFile("2", "-1", "1"), "line 2 (comm handle) is not a number"},
        {DropFile("2", "7", "ANSI"), "line 10 (emulation) is not a number"},
        // The lines the door reads are refused past 255 bytes, by number,
        // even when the file ends there, and with no more of them kept.
        {DropFile("2", std::string(256, '7').c_str(), "1"), "line 2 is longer than 255 bytes"},
        {DropFile(std::string(1 << 20, ' ').c_str(), "7", "1"), "line 1 is longer than 255 bytes"},
        {DropFile("2", "7", std::string(300, '1').c_str())
             .substr(0, DropFile("2", "7", std::string(300, '1').c_str()).size() - 5),
         "line 10 is longer than 255 bytes"},
        // A name line of a kilobyte still counts as one line.
        {LongNameDropFile(1 << 10).substr(0, LongNameDropFile(1 << 10).find("45\r\n") + 4), "has 9 lines"},
        // Past 64 KB with line 10 unread the file is refused, whatever follows.
        {LongNameDropFile(door::kDropFileBytesMax), "is longer than 65536 bytes up to its line 10"},
        {DropFile("2", "7", "1").replace(7, 5, std::string(door::kDropFileBytesMax, '\0')),
         "is longer than 65536 bytes up to its line 10"},
    };
    for (const Case& c : cases) {
        const door::DropFileResult result = door::ParseDropFile(c.text);
        EXPECT_EQ(result.exit_code, 1) << c.message_part;
        EXPECT_NE(result.message.find(c.message_part), std::string::npos) << result.message;
        EXPECT_EQ(result.message.find('\n'), std::string::npos) << result.message;
        EXPECT_EQ(result.message.find("Ada"), std::string::npos) << result.message;
        EXPECT_EQ(result.message.find("ada_alias"), std::string::npos) << result.message;
    }
}

// What a run of bytes gives, fed in the given pieces: the key stream, the
// breaks and the answers, as one string each.
struct Filtered {
    std::string data;
    int breaks = 0;
    std::string replies;
};

Filtered Filter(const std::vector<std::string>& pieces, bool server_end) {
    door::TelnetFilter filter;
    door::ResetTelnetFilter(filter, server_end);
    Filtered result;
    for (const std::string& piece : pieces)
        for (char c : piece) {
            const door::TelnetOutput out = door::FeedTelnetByte(filter, static_cast<uint8_t>(c));
            if (out.has_data) result.data += static_cast<char>(out.data);
            if (out.ctrl_break) ++result.breaks;
            result.replies.append(reinterpret_cast<const char*>(out.reply), out.reply_length);
        }
    return result;
}

TEST(TelnetFilter, CommandsLeaveTheKeyStream) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::string data;
        int breaks;
    };
    const Case cases[] = {
        {"plain keys", {"ab"}, "ab", 0},
        {"IAC IAC is the byte 255",
         {"a\xff\xff"
          "b"},
         "a\xff"
         "b",
         0},
        {"IAC IAC split over two reads", {"\xff", "\xff"}, "\xff", 0},
        {"negotiation", {"\xff\xfd\x01x\xff\xfb\x18y\xff\xfe\x03\xff\xfc\x22z"}, "xyz", 0},
        {"NOP, GA, AYT and a stray SE",
         {"\xff\xf1"
          "a\xff\xf9"
          "b\xff\xf6\xff\xf0"
          "c"},
         "abc",
         0},
        {"subnegotiation", {"k\xff\xfa\x18\x00VT100\xff\xf0m"s}, "km", 0},
        {"subnegotiation split over two reads", {"k\xff\xfa\x1f\x00P"s, "\x00\x19\xff\xf0m"s}, "km", 0},
        {"IAC IAC inside a subnegotiation", {"\xff\xfa\x18\xff\xff\xff\xf0q"}, "q", 0},
        {"IAC split from its verb and option", {"\xff", "\xfb", "\x01", "w"}, "w", 0},
        {"IAC IP is Ctrl-Break",
         {"a\xff\xf4"
          "b"},
         "ab",
         1},
        {"IAC BRK is Ctrl-Break", {"\xff\xf3"}, "", 1},
        {"CR NUL is one Enter", {"\r", std::string(1, '\0'), "x"}, "\rx", 0},
        {"CR LF is one Enter", {"\r\n\r\n"}, "\r\r", 0},
        {"CR before a command", {"\r\xff\xf1\n"}, "\r\n", 0},
        {"a lone LF stays", {"\n"}, "\n", 0},
        {"CR CR", {"\r\r\n"}, "\r\r", 0},
    };
    for (const Case& c : cases) {
        for (bool server_end : {false, true}) {
            const Filtered result = Filter(c.pieces, server_end);
            EXPECT_EQ(result.data, c.data) << c.what;
            EXPECT_EQ(result.breaks, c.breaks) << c.what;
        }
    }
}

TEST(TelnetFilter, TheServerEndRefusesWhatItDidNotOffer) {
    // DO ECHO and DO SGA answer our offers; DO TIMING-MARK is refused; the
    // client's WILL NAWS is declined; WONT and DONT need no answer.
    const Filtered server = Filter({"\xff\xfd\x01\xff\xfd\x03\xff\xfd\x06\xff\xfb\x1f\xff\xfc\x18\xff\xfe\x01"}, true);
    EXPECT_EQ(server.replies, "\xff\xfc\x06\xff\xfe\x1f");
    EXPECT_EQ(server.data, "");
    // Each option is refused once: asking again, in any number, gets no
    // answer, so a flood of requests gets at most 512 of them.
    std::string flood;
    for (int round = 0; round < 4; ++round)
        for (int option = 0; option < 256; ++option) flood += "\xff\xfb"s + char(option) + "\xff\xfd"s + char(option);
    const Filtered flooded = Filter({flood}, true);
    EXPECT_EQ(flooded.replies.size(), (256u + 254u) * 3) << "one refusal per option and verb";
    EXPECT_EQ(Filter({"\xff\xfd\x06\xff\xfd\x06\xff\xfb\x1f\xff\xfb\x1f"}, true).replies, "\xff\xfc\x06\xff\xfe\x1f");
    // Behind a board, the board negotiates.
    const Filtered behind = Filter({"\xff\xfd\x06\xff\xfb\x1f"}, false);
    EXPECT_EQ(behind.replies, "");
}

// The answers a caller's terminal gives to the door's questions are reports,
// never keys.
TEST(KeyDecoder, FeatureAndStatusReportsAreNoKeys) {
    struct Case {
        const char* bytes;
        terminal::InputKind kind;
        bool palette_settable;
    };
    const Case cases[] = {
        {"\x1b[<0;2;3;4;5;6;7c", terminal::InputKind::kFeatureReport, true},
        {"\x1b[<2c", terminal::InputKind::kFeatureReport, true},
        {"\x1b[<0;3;12;22c", terminal::InputKind::kFeatureReport, false},
        {"\x1b[<c", terminal::InputKind::kFeatureReport, false},
        {"\x1b[0n", terminal::InputKind::kStatusReport, false},
    };
    for (const Case& c : cases) {
        terminal::KeyDecoder decoder;
        terminal::ResetDecoder(decoder);
        terminal::InputEvents events{};
        for (const char* p = c.bytes; *p != 0; ++p)
            terminal::FeedInputByte(decoder, static_cast<uint8_t>(*p), {}, events);
        ASSERT_EQ(events.count, 1) << c.bytes + 1;
        EXPECT_EQ(events.items[0].kind, c.kind) << c.bytes + 1;
        EXPECT_EQ(events.items[0].palette_settable, c.palette_settable) << c.bytes + 1;
    }
}

}  // namespace
