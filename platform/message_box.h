// The modal message box the viewer shows an error in: one text, a title and
// one OK button, holding the caller until it is dismissed. Each platform
// layer brings its own (x11/: an X dialog, or a line on standard error
// without a display; web/: the browser's notice).
#pragma once

// Shows a modal box with the given text and title and one OK button, and
// returns once the user has dismissed it.
void showMessageBox(const char* text, const char* title);
