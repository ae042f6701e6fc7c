// mireway-door: the board ad for the board's callers.
#include "console/emulated/hosts/door/door.h"

int main(int argc, char** argv) { door::DoorMain(argc, argv); }
