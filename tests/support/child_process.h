// Waiting for, ending and reading after the child processes the tests start
// (the viewer, a dialog shown by a forked child). The caller owns each pid.
#pragma once

#include <sys/types.h>

#include <string>

namespace childprocess {

// Waits up to timeoutMs for the child to end; true, with its wait status in
// *status, when it did. The child is left alone when it has not.
bool waitForExit(pid_t pid, int timeoutMs, int* status);
// The same, with the child's peak resident memory in kilobytes (its
// ru_maxrss) in *peakKilobytes when it ended.
bool waitForExit(pid_t pid, int timeoutMs, int* status, long* peakKilobytes);
// Kills the child if it has not ended yet, and reaps it.
void killChild(pid_t pid);
// A wait status as the exit status, or 128 + the signal number; -1 otherwise.
int exitCode(int status);
// The whole of a text file (a child's standard error, say); empty when unreadable.
std::string readText(const std::string& path);

}  // namespace childprocess
