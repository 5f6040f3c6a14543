// The one voice of velunda-tool's lines on standard error: every error line
// and note of every command is printed here, as "velunda-tool COMMAND: what",
// COMMAND being the subcommand the user typed. Lower rooms return what
// happened in words (the path as the user typed it and what is wrong with
// it); the command that the user typed passes those words here. Each line
// goes out in one write, so lines of two processes never mix.
//
// It also keeps the command's success line, so that a run whose standard
// output cannot be written still says truly what was done ("wrote the
// sample folder A; cannot write to standard output").
#pragma once

#include <string>

// The subcommand the user typed ("fur"), named in every line from now on;
// empty for the tool itself. Set by the run of the tool (run_tool.h).
void setTypedCommand(const std::string& command);

// "velunda-tool fur", or "velunda-tool" before a subcommand is known.
std::string typedCommand();

// Prints "velunda-tool COMMAND: what" as one line on stderr.
void printError(const std::string& what);

// Prints what as a line on standard output, the job's success line, and
// keeps done, the part of it that says what was done ("wrote the sample
// folder A"), for doneText.
void printDone(const std::string& line, const std::string& done);

// Keeps done as what the job did, for a job whose success lines are
// printed otherwise (a summary of several lines).
void keepDone(const std::string& done);

// What the last printDone or keepDone said was done, or empty.
std::string doneText();
