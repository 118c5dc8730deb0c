#pragma once

namespace ui {

// What assistive technologies (a screen reader through AT-SPI) see of our own
// controls, where Qt's stock interfaces fall short: the panels as panes, the
// splitter as a separator, the status bar's painted panels as texts, the find bar
// where a reader walking the window finds it, and menu commands that return to
// the caller before they run (a command that opens a modal dialog would otherwise
// hold the screen reader's call until the dialog closes). Install once, before
// the window is shown.
void installAccessibleInterfaces();

} // namespace ui
