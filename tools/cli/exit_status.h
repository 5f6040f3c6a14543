// The exit statuses of velunda-tool, shared by every subcommand. A header
// of its own, so that code which only returns a status does not compile
// the command-line parser.
#pragma once

// Exit statuses shared by every subcommand.
constexpr int kExitDone = 0;        // the job was done
constexpr int kExitFailed = 1;      // the job failed (a file could not be read or written)
constexpr int kExitUsage = 2;       // the command line was wrong
constexpr int kExitLoadFailed = 3;  // done, but an input file failed to load (snapshot)
