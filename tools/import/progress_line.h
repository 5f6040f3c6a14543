// The import's progress line: on standard error only when it is a
// terminal, one step at a time ("velunda-tool import: reading  42%"),
// rewritten in place and wiped at the end. It goes to a copy of standard
// error, which stays the terminal while the model's reader has its own
// standard error silenced. One line per process; not thread-safe.
#pragma once

// Starts the line when standard error is a terminal; otherwise every call
// below does nothing.
void beginProgress();
// Names the step now running and shows it at 0%.
void beginStep(const char* step);
// Shows the running step's fraction done (0 to 1), when its percentage changed.
void showProgress(double fraction);
// Wipes the line and lets go of its copy of standard error.
void endProgress();
