// Reads the machine's busy time, this program's own and the load average
// from /proc and getrusage.
#include "machine_load.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double clockTicks() { return static_cast<double>(sysconf(_SC_CLK_TCK)); }

double timevalSeconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

// Busy CPU time of all processors: every state of /proc/stat's first line
// but idle and iowait.
double machineBusySeconds() {
    FILE* stat = std::fopen("/proc/stat", "r");
    if (stat == nullptr) return 0.0;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                       steal = 0;
    const int read = std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice,
                                 &system, &idle, &iowait, &irq, &softirq, &steal);
    std::fclose(stat);
    if (read < 4) return 0.0;
    return static_cast<double>(user + nice + system + irq + softirq + steal) / clockTicks();
}

// CPU time of the process pid (user and system, from /proc/PID/stat), or 0.
double processSeconds(long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* stat = std::fopen(path, "r");
    if (stat == nullptr) return 0.0;
    char line[1024];
    const bool got = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    if (!got) return 0.0;
    // The command name is in parentheses and may hold spaces: fields are
    // counted from the last ')'; utime and stime are fields 14 and 15.
    const char* p = nullptr;
    for (const char* c = line; *c != '\0'; ++c) {
        if (*c == ')') p = c;
    }
    if (p == nullptr) return 0.0;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
        return 0.0;
    }
    return static_cast<double>(utime + stime) / clockTicks();
}

double displayServerSeconds() {
    const char* pid = std::getenv("VELUNDA_XVFB_PID");
    return pid == nullptr ? 0.0 : processSeconds(std::strtol(pid, nullptr, 10));
}

}  // namespace

LoadSample takeLoadSample() {
    LoadSample sample;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    sample.wallSeconds = now.tv_sec + now.tv_nsec / 1e9;
    sample.machineSeconds = machineBusySeconds();
    rusage self {}, children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    sample.ownSeconds = timevalSeconds(self.ru_utime) + timevalSeconds(self.ru_stime) +
                        timevalSeconds(children.ru_utime) + timevalSeconds(children.ru_stime) +
                        displayServerSeconds();
    return sample;
}

double otherProcessors(const LoadSample& from, const LoadSample& to) {
    const double wall = to.wallSeconds - from.wallSeconds;
    if (wall <= 0.0) return 0.0;
    const double others = (to.machineSeconds - from.machineSeconds) - (to.ownSeconds - from.ownSeconds);
    return others > 0.0 ? others / wall : 0.0;
}

double loadAverage() {
    double load = -1.0;
    if (getloadavg(&load, 1) != 1) return -1.0;
    return load;
}

int processorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

double quietLimit() { return processorCount() / 4.0; }
