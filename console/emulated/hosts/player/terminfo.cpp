// The terminfo lookups, apart from everything else for the macros they bring.
#include "console/emulated/hosts/player/terminfo.h"

#include <stdint.h>
#include <string.h>

#include <string>

#include <curses.h>
#include <term.h>

#include "console/emulated/ansi/escapes.h"

namespace terminal {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a parameterized string is one tiparm may be given numbers for: it
// is read here as the terminfo library reads it to decide each parameter's
// type, and only a string in which every %-operator is complete and none
// takes a string (%s, %l) passes. tiparm takes its arguments' types from
// the string itself, so a parameter the string pops as a string would be
// our number read as a pointer; anything unusual is not evaluated at all.
bool TakesOnlyNumbers(const char* text) {
    for (const char* at = text; *at != 0; ++at) {
        if (*at != '%') continue;
        ++at;
        // printf's flags, width and precision before d, o, x, X or c, as
        // %:-5d or %03d; a ':' lets '-' be a flag rather than minus.
        const char* format = at;
        bool minus_allowed = false;
        int digits = 0;
        while (IsDigit(*at) || *at == '.' || *at == '#' || *at == ' ' || *at == ':' || (*at == '-' && minus_allowed)) {
            if (*at == ':') minus_allowed = true;
            digits = IsDigit(*at) ? digits + 1 : 0;
            if (digits > 3) return false;
            ++at;
        }
        const bool formatted = at != format;
        switch (*at) {
            case 'd':
            case 'o':
            case 'x':
            case 'X':
            case 'c': break;
            case '%':
            case 'i':
            case '+':
            case '-':
            case '*':
            case '/':
            case 'm':
            case '&':
            case '|':
            case '^':
            case '=':
            case '<':
            case '>':
            case 'A':
            case 'O':
            case '!':
            case '~':
            case '?':
            case 't':
            case 'e':
            case ';':
                if (formatted) return false;
                break;
            case 'p':
                if (formatted || at[1] < '1' || at[1] > '9') return false;
                ++at;
                break;
            case 'P':
            case 'g':
                if (formatted || !((at[1] >= 'a' && at[1] <= 'z') || (at[1] >= 'A' && at[1] <= 'Z'))) return false;
                ++at;
                break;
            case '\'':
                if (formatted || at[1] == 0 || at[2] != '\'') return false;
                at += 2;
                break;
            case '{':
                if (formatted || !IsDigit(at[1])) return false;
                ++at;
                while (IsDigit(*at)) ++at;
                if (*at != '}') return false;
                break;
            default: return false;  // %s, %l, and anything the library may read its own way
        }
    }
    return true;
}

}  // namespace

TerminfoColours LookUpTerminfoColours(const char* term, int fd) {
    TerminfoColours result{false, 0, false, false, false, false, false};
    if (term == nullptr || term[0] == 0) return result;
    int error = 0;
    // With an error pointer, setupterm reports instead of printing and exiting.
    if (setupterm(term, fd, &error) != OK) return result;
    char rgb_name[] = "RGB";
    char tc_name[] = "Tc";
    char colours_name[] = "colors";
    char bce_name[] = "bce";
    result.rgb = tigetflag(rgb_name) > 0 || tigetflag(tc_name) > 0;
    const int colours = tigetnum(colours_name);
    result.colours = colours > 0 ? colours : 0;
    result.bce = tigetflag(bce_name) > 0;
    char rep_name[] = "rep";
    const char* rep = tigetstr(rep_name);
    if (rep != nullptr && reinterpret_cast<intptr_t>(rep) != -1 && TakesOnlyNumbers(rep)) {
        // Only where the entry's own sequence is the one we would send.
        const char* example = tiparm(rep, 'x', 5);
        result.repeats_glyphs = example != nullptr && std::string("x") + kCsiPrefix + "4b" == example;
    }
    char cup_name[] = "cup";
    const char* cup = tigetstr(cup_name);
    result.described = true;
    // tigetstr answers (char*)-1 for a name that is not a string capability.
    result.cursor_addressing = cup != nullptr && reinterpret_cast<intptr_t>(cup) != -1 && cup[0] != 0;
    result.csi_cursor = result.cursor_addressing && strncmp(cup, kCsiPrefix, strlen(kCsiPrefix)) == 0;
    del_curterm(cur_term);
    return result;
}

}  // namespace terminal
