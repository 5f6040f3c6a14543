// The error dialog on the X display, used by showMessageBox.
#pragma once

// Shows a modal dialog with the text, the title and one OK button on the
// display named by DISPLAY, over its own connection, and returns once it is
// dismissed. Returns false at once, showing nothing, when no display can be
// opened.
bool runXDialog(const char* text, const char* title);
