// The terminfo lookups, apart from everything else for the macros they bring.
#include "console/emulated/hosts/player/terminfo.h"

#include <stdint.h>
#include <string.h>

#include <string>

#include <curses.h>
#include <term.h>

#include "console/emulated/ansi/escapes.h"

namespace terminal {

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
    if (rep != nullptr && reinterpret_cast<intptr_t>(rep) != -1) {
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
