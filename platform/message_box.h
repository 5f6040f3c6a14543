// Stands in for the Windows modal message box: a real modal dialog on the X
// display with one OK button, or a line on standard error without a display.
#pragma once

// Shows a modal box with the given text and title and one OK button, and
// returns once the user has dismissed it.
void showMessageBox(const char* text, const char* title);

// Test seam of the desktop build, for the tests and benchmarks that count
// the viewer's boxes: while a hook is set, showMessageBox calls it instead
// of opening a window. Pass nullptr to restore the real box.
using MessageBoxHook = void (*)(const char* text, const char* title);
void setMessageBoxHook(MessageBoxHook hook);
