/*
 * Walks the stream once from front to back and stops at the first breach, reporting it with its
 * offset and the bytes around it. Escape sequences are taken whole and judged by their final byte
 * and parameters. Of the screen only the cursor is modelled, 1-based, because the bottom right
 * rule depends on where a glyph would land.
 */
#include "ansi_bbs_check.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace doortest {
namespace {

std::string Where(size_t offset, const std::string& bytes) {
    // Offsets are unsigned, so near the start the context begins at 0; 5 - 20 would wrap to a huge
    // index.
    const size_t from = offset < 20 ? 0 : offset - 20;
    std::string context;
    for (size_t i = from; i < bytes.size() && i < offset + 20; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1b)
            context += "\\e";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            context += hex;
        } else
            context += static_cast<char>(c);
    }
    return " at byte " + std::to_string(offset) + ": ..." + context + "...";
}

bool ValidSgrParameter(int value) {
    return value == 0 || value == 1 || value == 5 || (value >= 30 && value <= 37) || (value >= 40 && value <= 47);
}

}  // namespace

std::string AnsiBbsFault(const std::string& bytes, bool palette_allowed) {
    int row = 1;
    int column = 1;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1b) {
            if (i + 1 >= bytes.size()) return "ESC at the end" + Where(i, bytes);
            if (bytes[i + 1] == ']') {
                const size_t end = bytes.find("\x1b\\", i);
                if (end == std::string::npos) return "unterminated OSC" + Where(i, bytes);
                // The body lies between ESC ] and the closing ESC \. For a 104 string at i = 0 the
                // terminator is at 5, which leaves 5 - 0 - 2 = 3 characters.
                const std::string body = bytes.substr(i + 2, end - i - 2);
                const bool palette_set = body.rfind("4;", 0) == 0 && body.find(";rgb:") != std::string::npos;
                if (!palette_allowed || !(palette_set || body == "104")) return "OSC " + body + Where(i, bytes);
                i = end + 2;
                continue;
            }
            if (bytes[i + 1] != '[') return "escape other than CSI" + Where(i, bytes);
            size_t j = i + 2;
            std::string parameters;
            // Only digits and semicolons are gathered, so a private mark such as ? ends the scan
            // and is taken for the final byte.
            while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'))
                parameters += bytes[j++];
            if (j >= bytes.size()) return "unterminated CSI" + Where(i, bytes);
            const char final_byte = bytes[j];
            std::vector<int> values;
            size_t start = 0;
            // Splits at the semicolons: 1;31 gives 1 and 31. For the last part semicolon is npos,
            // and the huge count makes substr run to the end.
            for (;;) {
                const size_t semicolon = parameters.find(';', start);
                const std::string part = parameters.substr(start, semicolon - start);
                // This also refuses CSI m and CSI H without parameters, as well as a trailing
                // semicolon.
                if (part.empty()) return "empty CSI parameter" + Where(i, bytes);
                values.push_back(atoi(part.c_str()));
                if (semicolon == std::string::npos) break;
                start = semicolon + 1;
            }
            if (final_byte == 'm') {
                for (int v : values)
                    if (!ValidSgrParameter(v)) return "SGR " + parameters + Where(i, bytes);
            } else if (final_byte == 'H') {
                if (values.size() != 2 || values[0] < 1 || values[0] > 25 || values[1] < 1 || values[1] > 80)
                    return "cursor move other than r;c within 25x80" + Where(i, bytes);
                row = values[0];
                column = values[1];
            } else if (final_byte == 'n' && parameters == "5") {
                // A status request: the answer tells how far the caller has read.
            } else if (final_byte == 'J' && parameters == "2") {
                row = column = 1;
            } else {
                return "CSI " + parameters + final_byte + Where(i, bytes);
            }
            i = j + 1;
            continue;
        }
        if (c == '\r') {
            column = 1;
        } else if (c == '\n') {
            // A line feed keeps the column, and on row 25 the row stays, as the screen scrolls
            // instead.
            if (row < 25) ++row;
        } else if (c < 0x20 || c == 0x7f) {
            return "control byte" + Where(i, bytes);
        } else {
            if (row == 25 && column == 80) return "a glyph in the bottom right cell" + Where(i, bytes);
            // The wrap comes at once, not with the next glyph: one written at row 3, column 80
            // leaves the cursor at row 4, column 1.
            if (++column > 80) {
                column = 1;
                if (row < 25) ++row;
            }
        }
        ++i;
    }
    return "";
}

}  // namespace doortest
