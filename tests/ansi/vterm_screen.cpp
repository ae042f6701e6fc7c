// The libvterm screen with the one callback the tests read: the cursor's visibility.
#include "vterm_screen.h"

namespace ansitest {
namespace {

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursor_visible = value->boolean != 0;
    return 1;
}
const VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, OnTermProp, nullptr, nullptr, nullptr, nullptr};

}  // namespace

void Open(Emulator& e, int rows, int columns) {
    e.vt = vterm_new(rows, columns);
    vterm_set_utf8(e.vt, 1);
    e.screen = vterm_obtain_screen(e.vt);
    vterm_screen_set_callbacks(e.screen, &kCallbacks, &e);
    vterm_screen_reset(e.screen, 1);
}

void Feed(Emulator& e, const std::string& bytes) { vterm_input_write(e.vt, bytes.data(), bytes.size()); }

}  // namespace ansitest
