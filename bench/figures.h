// Runs the registered benchmarks with a reporter that keeps each benchmark's
// median, then prints the comparisons between them as ratios, so every
// comparison comes from one run of one program.
#pragma once

#include <map>
#include <string>

// The median real time of one benchmark (seconds per iteration) and the
// medians of its counters, keyed by the benchmark's function name.
struct Figure {
    double seconds = 0.0;
    std::map<std::string, double> counters;
};
using Figures = std::map<std::string, Figure>;

// Prints the header of the comparison table.
void printComparisonHeader(const char* title);
// Prints one comparison: numerator / denominator against the goal that the
// ratio stays at or below limit. The two values are printed with unit.
// Returns false when either value is missing (the benchmark failed).
bool printRatio(const char* what, double numerator, double denominator, const char* unit,
                double limit);
// Prints one figure that is a goal on its own (no denominator): value
// against the goal that it stays at or below limit (no goal when limit is
// negative). Returns false when the value is missing (negative).
bool printValue(const char* what, double value, const char* unit, double limit);
// Seconds of the named benchmark's median, or a negative number when it did
// not run.
double medianSeconds(const Figures& figures, const char* name);
// The named counter's median, or a negative number when it is missing.
double medianCounter(const Figures& figures, const char* name, const char* counter);

// Removes "--name" from the arguments; returns whether it was there.
bool takeFlag(int& argc, char** argv, const char* name);
// Removes "--name=VALUE" from the arguments and returns VALUE, or null when
// it is not there. The value points into argv.
const char* takeOption(int& argc, char** argv, const char* name);

// Runs every registered benchmark (command-line flags as Google Benchmark
// takes them, with at least 10 repetitions reporting aggregates unless the
// caller gave its own), then calls printComparisons with their medians;
// each table's title is followed by the machine's load (machine_load.h).
// With --quiet-check it reports nothing and returns 3 when other programs
// kept more than a quarter of the processors busy, in the second before the
// runs or on average while they ran. Returns the process exit status.
int runBenchmarks(int argc, char** argv, void (*printComparisons)(const Figures&));
