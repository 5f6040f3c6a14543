// Keeps the median of every benchmark as it is reported and prints the
// comparison table once all of them have run.
#include "figures.h"

#include "machine_load.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The machine's load around this program's benchmarks, printed under each
// table's title: the 1-minute load average when the program started, and
// the processors other programs kept busy just before and while they ran.
struct RunLoad {
    double startLoadAverage = -1.0;
    double othersBefore = 0.0;
    double othersDuring = 0.0;
    bool measured = false;
};
RunLoad runLoad;

// Passes everything through to the console and remembers the medians (or
// the single run, when there are no repetitions).
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    explicit MedianKeeper(OutputOptions options) : ConsoleReporter(options) {}

    // The base class prints the batch first. The loop then files each usable run, and figures()
    // merges what was filed once all benchmarks are done.
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A failed run leaves no entry, so the lookups by name return -1 and its row reads
            // "not measured".
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration;
            if (!median && !single) continue;
            // The function name carries no arguments or suffixes such as "/real_time", so the
            // comparisons can look up the plain name. Variants of one function that differ only in
            // arguments would share an entry.
            const std::string& name = run.run_name.function_name;
            if (single && medians_.count(name) != 0) {
                continue;  // a repetition; its median arrives with the aggregates
            }
            Figure& figure = (median ? medians_ : singles_)[name];
            // The adjusted time is per iteration in the benchmark's own unit, and the multiplier
            // is how many of those units make a second: 12.5 ms / 1000 gives 0.0125 s.
            figure.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& counter : run.counters) figure.counters[counter.first] = counter.second.value;
        }
    }

    // Starts from the single runs and overwrites them with the medians, so a median wins whichever
    // was reported first.
    Figures figures() const {
        Figures all = singles_;
        for (const auto& entry : medians_) all[entry.first] = entry.second;
        return all;
    }

private:
    Figures medians_;
    // Later repetitions overwrite the entry, so the last run stands when no median arrives.
    Figures singles_;
};

// The last argument that starts with prefix (the one that counts), or null.
const char* findFlag(int argc, char** argv, const char* prefix) {
    const char* found = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) found = argv[i];
    }
    return found;
}

bool hasFlag(int argc, char** argv, const char* prefix) { return findFlag(argc, argv, prefix) != nullptr; }

// Colour as --benchmark_color asks (true/yes/1 or false/no/0); otherwise
// only when standard output is a terminal, so saved output carries no codes.
bool wantsColour(int argc, char** argv) {
    const char* flag = findFlag(argc, argv, "--benchmark_color=");
    if (flag == nullptr) return isatty(STDOUT_FILENO) != 0;
    const char* value = flag + std::strlen("--benchmark_color=");
    return std::strcmp(value, "true") == 0 || std::strcmp(value, "yes") == 0 || std::strcmp(value, "1") == 0;
}

}  // namespace

void printComparisonHeader(const char* title) {
    std::printf("\n== %s\n", title);
    if (runLoad.measured) {
        std::printf("load: average %.2f at the start (1 minute, %d processors); other programs kept "
                    "%.2f processors busy before the runs and %.2f during them\n",
                    runLoad.startLoadAverage, processorCount(), runLoad.othersBefore, runLoad.othersDuring);
    }
    std::printf("%-52s %14s %14s %8s %8s  %s\n", "comparison", "numerator", "denominator", "ratio",
                "goal", "result");
}

bool printRatio(const char* what, double numerator, double denominator, const char* unit,
                double limit) {
    // A missing median is -1 and stays negative when the caller scales it to milliseconds. A zero
    // numerator is a valid figure, but a zero denominator cannot be divided by.
    if (numerator < 0.0 || denominator <= 0.0) {
        std::printf("%-52s %14s %14s %8s %8s  %s\n", what, "-", "-", "-", "-", "not measured");
        return false;
    }
    const double ratio = numerator / denominator;
    char num[32], den[32], goal[32];
    std::snprintf(num, sizeof num, "%.3f %s", numerator, unit);
    std::snprintf(den, sizeof den, "%.3f %s", denominator, unit);
    if (limit > 0.0) {
        std::snprintf(goal, sizeof goal, "<= %.3g", limit);
    } else {
        std::snprintf(goal, sizeof goal, "-");
    }
    // A limit of zero or less means no goal. The unrounded ratio is compared, so 1.0504 prints as
    // 1.050 and still misses a limit of 1.05.
    const char* result = limit <= 0.0 ? "" : (ratio <= limit ? "met" : "MISSED");
    std::printf("%-52s %14s %14s %8.3f %8s  %s\n", what, num, den, ratio, goal, result);
    return true;
}

bool printValue(const char* what, double value, const char* unit, double limit) {
    if (value < 0.0) {
        std::printf("%-52s %14s %14s %8s %8s  %s\n", what, "-", "-", "-", "-", "not measured");
        return false;
    }
    char figure[32], goal[32];
    std::snprintf(figure, sizeof figure, "%.3f %s", value, unit);
    // Zero is a real goal here, unlike in printRatio; only a negative limit means none.
    if (limit >= 0.0) {
        std::snprintf(goal, sizeof goal, "<= %.3g", limit);
    } else {
        std::snprintf(goal, sizeof goal, "-");
    }
    const char* result = limit < 0.0 ? "" : (value <= limit ? "met" : "MISSED");
    std::printf("%-52s %14s %14s %8s %8s  %s\n", what, figure, "", "", goal, result);
    return true;
}

bool takeFlag(int& argc, char** argv, const char* name) {
    const std::string flag = std::string("--") + name;
    for (int i = 1; i < argc; ++i) {
        if (flag != argv[i]) continue;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        argv[argc] = nullptr;
        return true;
    }
    return false;
}

// Takes the first match only. With {prog, --assets=a, --large-mesh=b} and argc 3, asking for
// "assets" returns "a" and leaves {prog, --large-mesh=b, null} with argc 2. Only the pointers
// move, so the returned text stays valid.
const char* takeOption(int& argc, char** argv, const char* name) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) != 0) continue;
        const char* value = argv[i] + prefix.size();
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        argv[argc] = nullptr;
        return value;
    }
    return nullptr;
}

double medianSeconds(const Figures& figures, const char* name) {
    const auto it = figures.find(name);
    return it == figures.end() ? -1.0 : it->second.seconds;
}

// A benchmark that did not run and a counter it never set both give -1, which printValue shows as
// not measured.
double medianCounter(const Figures& figures, const char* name, const char* counter) {
    const auto it = figures.find(name);
    if (it == figures.end()) return -1.0;
    const auto c = it->second.counters.find(counter);
    return c == it->second.counters.end() ? -1.0 : c->second;
}

namespace {

// Says that the figures are not reported because other programs kept more
// than a quarter of the processors busy; returns the status for it.
int refuseBusy(const char* program, const char* when, double others) {
    std::fprintf(stderr,
                 "%s: the machine is busy: other programs kept %.2f of %d processors busy %s "
                 "(load average %.2f), more than a quarter (%.2f); no figures reported, run it again "
                 "when the machine is quiet\n",
                 program, others, processorCount(), when, loadAverage(), quietLimit());
    return 3;
}

}  // namespace

int runBenchmarks(int argc, char** argv, void (*printComparisons)(const Figures&)) {
    // A second of the machine before anything runs tells how much other work
    // there is; with --quiet-check, too much of it ends the program at once.
    const bool quietCheck = takeFlag(argc, argv, "quiet-check");
    runLoad.startLoadAverage = loadAverage();
    const LoadSample before = takeLoadSample();
    usleep(1000 * 1000);
    const LoadSample start = takeLoadSample();
    runLoad.othersBefore = otherProcessors(before, start);
    if (quietCheck && runLoad.othersBefore > quietLimit()) {
        return refuseBusy(argv[0], "before the runs", runLoad.othersBefore);
    }

    // Defaults that make the medians meaningful; flags given on the command
    // line come later and win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=10";
    char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (!hasFlag(argc, argv, "--benchmark_repetitions")) args.insert(args.begin() + 1, repetitions);
    if (!hasFlag(argc, argv, "--benchmark_report_aggregates_only")) {
        args.insert(args.begin() + 1, aggregatesOnly);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    MedianKeeper reporter(wantsColour(argc, argv) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                  : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    runLoad.othersDuring = otherProcessors(start, takeLoadSample());
    runLoad.measured = true;
    if (quietCheck && runLoad.othersDuring > quietLimit()) {
        return refuseBusy(argv[0], "while the benchmarks ran", runLoad.othersDuring);
    }
    printComparisons(reporter.figures());
    return 0;
}
