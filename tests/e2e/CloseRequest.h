#pragma once

#include <string>

// What a window manager's close box does: WM_DELETE_WINDOW sent to `window` on
// X display `display`. Apart from the tests because Xlib's macros clash with them.
bool sendCloseRequest(const std::string &display, unsigned long window);
