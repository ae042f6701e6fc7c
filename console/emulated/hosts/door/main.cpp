// mireway-door: the board ad for the board's callers.
#include "console/emulated/about/about.h"
#include "console/emulated/hosts/door/door.h"
#include "console/emulated/hosts/door/door_options.h"

int main(int argc, char** argv) {
    // --help and --version answer on standard output before anything of the
    // connection is touched; every other command line is the door's to run.
    const door::ArgumentsResult arguments = door::ParseDoorArguments(argc, argv);
    if (arguments.exit_code == 0 && !arguments.information.empty()) {
        return about::WriteInformation("mireway-door", arguments.information);
    }
    door::DoorMain(argc, argv);
}
