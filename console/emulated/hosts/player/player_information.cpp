// Only the lone argument counts: `mireway --help /#` or `mireway x --help`
// are command tails the show reads, as the DOS program would.
#include "console/emulated/hosts/player/player_information.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "console/emulated/about/about.h"

namespace terminal {
namespace {

const char kHelp[] =
    "Usage: mireway [ARGUMENT]...\n"
    "Plays the mireway board ad in the terminal it is started from.\n"
    "\n"
    "  /#         (the last argument) the identification line first\n"
    "  --help     (the only argument) print this help and exit\n"
    "  --version  (the only argument) print the version and exit\n"
    "\n"
    "Any other arguments are the show's command tail, as on DOS, and are ignored.\n"
    "Any key ends the ad panel's wait; Ctrl-\\ (or SIGINT, SIGTERM, SIGHUP) breaks.\n"
    "\n"
    "Exit status: 0 at the end of the show; 255 after a break; 1 without a\n"
    "controlling terminal. The manual: mireway(1).\n";

}  // namespace

void AnswerInformationRequest(int argc, char** argv) {
    if (argc != 2) return;
    if (strcmp(argv[1], "--help") == 0) {
        exit(about::WriteInformation("mireway", kHelp));
    } else if (strcmp(argv[1], "--version") == 0) {
        exit(about::WriteInformation("mireway", about::VersionLine("mireway")));
    }
}

}  // namespace terminal
