// A libvterm screen, a real terminal emulator, that the renderer's output is
// fed to and read back from.
#pragma once

#include <vterm.h>

#include <string>

namespace ansitest {

struct Emulator {
    VTerm* vt;
    VTermScreen* screen;
    bool cursor_visible = true;
};

// A screen of `rows` x `columns` that takes UTF-8, its cursor visible.
void Open(Emulator& e, int rows, int columns);
void Feed(Emulator& e, const std::string& bytes);

}  // namespace ansitest
