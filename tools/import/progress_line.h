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

// With VELUNDA_TIMINGS=1 in the environment the import keeps each step's
// wall time and prints them to standard error when it ends, one line each
// ("velunda-tool import: time weld 92.1 ms (from 705.3 ms)"), for finding
// where an import's time goes; otherwise these do nothing but read the
// clock. Safe from any thread.
// The time now, in milliseconds since the import's clock started.
double stepClock();
// Notes that step, begun at started (stepClock), ends now.
void stepTimed(const char* step, double started);
// Prints the steps noted, in the order they ended.
void printStepTimes();
