// How busy the machine is while a benchmark program runs, so every table
// says under what load its figures were taken and a quiet check can refuse
// to report figures that other work has bent.
//
// "Other work" is the CPU time the whole machine spent (from /proc/stat)
// less the time of this process, of the children it has waited for, and of
// the X server the program draws on (its pid in VELUNDA_XVFB_PID, set by
// scripts/with-xvfb.sh), divided by the wall time: the processors other
// programs kept busy. The 1-minute load average is printed beside it, as
// the figure people compare, but it counts the benchmark's own threads.
#pragma once

// A snapshot of the counters the load is worked out from.
struct LoadSample {
    double wallSeconds = 0.0;     // monotonic clock
    double machineSeconds = 0.0;  // CPU time of all processors, busy states only
    double ownSeconds = 0.0;      // this process, its waited children and the X server
};

LoadSample takeLoadSample();
// Processors kept busy by other programs between two samples.
double otherProcessors(const LoadSample& from, const LoadSample& to);
// The 1-minute load average, or a negative number when it cannot be read.
double loadAverage();
// The processors this program may run on.
int processorCount();
// A quarter of the processors: above this much other work, figures are not
// reported by a quiet check.
double quietLimit();
