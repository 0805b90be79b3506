/*
 * Gathers benchmark results as they are reported and prints summary tables once the runs are over.
 * ReportRuns files each iteration run under its function name and arguments, in paced_ for the
 * paced benchmark and in figures_ for the others, and notes errors in failures_. The Print methods
 * only read these, and order_ keeps the rows in the order in which the names first appeared.
 * Finalize prints the tables last, because a median needs all of its rounds.
 */
#include "ratio_table.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "frame_path_bench.h"
#include "thread_cpus.h"

namespace bench {
namespace {

// The numerator and denominator are benchmark function names without arguments; PrintRatios pairs
// the runs whose arguments are the same.
struct Ratio {
    const char* label;
    const char* numerator;
    const char* denominator;
    double target;  // at most; 0 when the ratio is shown for information only
};

// A target bounds the ratio from above: 0.1 for plugin/naive asks that the plugin take at most a
// tenth of the naive path's time.
constexpr Ratio kRatios[] = {
    {"plugin/floor", kRenderStepPlugin, kRenderStepFloor, 1.3},
    {"plugin/naive", kRenderStepPlugin, kRenderStepNaive, 0.1},
    // The same frames through the frame path in its plainest form, nothing made faster.
    {"plugin/literal", kRenderStepPlugin, kRenderStepLiteral, 0},
    // The floor with the per-texture calls into the graphics library and Direct3D that
    // the plugin must make and cannot speed up: what is left is the plugin's own cost.
    {"plugin/floor+library", kRenderStepPlugin, kRenderStepFloorLibrary, 1.3},
    {"stand-in/floor", kRenderStepStandIn, kRenderStepFloor, 0},
    {"mock/floor", kRenderStepMock, kRenderStepFloor, 0},
    {"texture casts/floor", kRenderStepTextureCasts, kRenderStepFloor, 0},
    {"concurrent/alone", kSubmitConcurrent, kSubmitAlone, 2.0},
    {"beside spinner/alone", kSubmitBesideSpinner, kSubmitAlone, 0},
    // The same pair for the bare hand-off, and the plugin's submit beside its floor.
    {"handoff concurrent/alone", kSubmitHandoffFloorConcurrent, kSubmitHandoffFloorAlone, 0},
    {"concurrent/handoff", kSubmitConcurrent, kSubmitHandoffFloorConcurrent, 0},
    {"alone/handoff", kSubmitAlone, kSubmitHandoffFloorAlone, 0},
    {"flood/alone", kSubmitFlood, kSubmitAlone, 0},
    // Submit alone against the baselines' (the render step's rows are plugin/...).
    {"alone/naive", kSubmitAlone, kSubmitNaiveAlone, 0},
    {"concurrent/naive", kSubmitConcurrent, kSubmitNaiveConcurrent, 0},
    {"naive concurrent/alone", kSubmitNaiveConcurrent, kSubmitNaiveAlone, 0},
    {"alone/literal", kSubmitAlone, kSubmitLiteralAlone, 0},
    {"concurrent/literal", kSubmitConcurrent, kSubmitLiteralConcurrent, 0},
    {"literal concurrent/alone", kSubmitLiteralConcurrent, kSubmitLiteralAlone, 0},
};

// The paced runs' figures, as the paced benchmark names its counters.
constexpr const char* kPacedCounts[] = {"frames", "sent", "empty_events", "late_submits", "late_events"};
// Held in nanoseconds, as the names say; PrintPaced divides them by 1000 to show microseconds.
constexpr const char* kPacedTimes[] = {"render_p50_ns", "render_p99_ns", "submit_p50_ns", "submit_p99_ns"};

// These are the counter names looked up in each run and also the keys of worstCounts, so
// PrintAllocations must ask for the same spellings.
constexpr const char* kCountNames[] = {"script_allocs", "script_frees", "render_allocs", "render_frees"};

// The values go through C varargs, so they must be numbers or C strings; a std::string has to be
// passed as c_str(). Text beyond 255 characters is cut off.
std::string Line(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    std::vector<Run> shown;
    for (const Run& run : runs) {
        const bool repeated = run.repetitions > 1;
        // With repetitions, the console shows the aggregates and the failed rounds only; the other
        // rounds still feed the figures below.
        if (run.run_type == Run::RT_Aggregate || !repeated || run.error_occurred) shown.push_back(run);
        const std::string name = run.run_name.function_name + "/" + run.run_name.args;
        if (run.error_occurred) failures_.push_back(name + ": " + run.error_message);
        // Aggregates stop here, since a reported mean or median would otherwise count as one more
        // round. Failed rounds have been noted already and must not enter the figures.
        if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
        // Paced runs branch off before the frames_per_iter check, which would drop them for
        // lacking that counter. Each one becomes a row of its own, with no median over rounds.
        if (run.run_name.function_name == kPaced) {
            auto& counters = paced_.emplace_back(name, std::map<std::string, double>{}).second;
            for (const auto& [key, counter] : run.counters) counters[key] = counter.value;
            continue;
        }
        const auto perIteration = run.counters.find("frames_per_iter");
        // Without a positive frame count there is nothing to divide by, so the run gets no row in
        // the tables.
        if (perIteration == run.counters.end() || perIteration->second.value <= 0) continue;

        auto [entry, added] = figures_.try_emplace(name);
        // Only the first round of a name adds it, so order_ holds each name once however many
        // rounds follow.
        if (added) order_.push_back(name);
        // The multiplier is the number of units in a second, so 2.5 ms becomes 2.5 * 1e9 / 1e3 =
        // 2,500,000 ns; at 1000 frames per iteration that is 2500 ns per frame.
        const double ns = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                          benchmark::GetTimeUnitMultiplier(run.time_unit);
        entry->second.nsPerFrame.push_back(ns / perIteration->second.value);
        for (const char* count : kCountNames) {
            const auto found = run.counters.find(count);
            if (found == run.counters.end()) continue;
            // A new entry starts at 0, and each round can only raise it, so an allocation seen in
            // a single round still shows.
            double& worst = entry->second.worstCounts[count];
            worst = std::max(worst, found->second.value);
        }
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

// Returns -1 when the name has no rounds, which callers can tell from a real time. An even number
// of rounds gives the mean of the middle two: 10, 12, 14 and 20 give 13. Sorting is done on a
// copy, so the stored rounds keep their order.
double RatioReporter::Median(const std::string& name) const {
    const auto found = figures_.find(name);
    if (found == figures_.end() || found->second.nsPerFrame.empty()) return -1;
    std::vector<double> values = found->second.nsPerFrame;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// (max - min) / median over the rounds.
double RatioReporter::Spread(const std::string& name) const {
    const auto found = figures_.find(name);
    if (found == figures_.end() || found->second.nsPerFrame.empty()) return 0;
    const auto [low, high] = std::minmax_element(found->second.nsPerFrame.begin(), found->second.nsPerFrame.end());
    // Rounds of 90, 100 and 120 ns give 30 / 100 = 0.3, printed as 30.0%; a single round gives 0.
    return (*high - *low) / Median(name);
}

void RatioReporter::PrintRatios(std::ostream& out) const {
    out << "\nRatios of medians per frame, this run (rounds interleaved; spread = (max - min) / median over rounds)\n";
    out << Line("%-24s %-10s %12s %8s %12s %8s %8s %8s  %s\n", "ratio", "args", "numerator", "spread", "denominator",
                "spread", "ratio", "target", "");
    for (const Ratio& ratio : kRatios) {
        for (const std::string& name : order_) {
            const std::string family = ratio.numerator;
            // The slash is part of the comparison, so a family whose name merely begins a longer
            // one does not match it: "Submit" takes "Submit/3" but not "SubmitFlood/3".
            if (name.compare(0, family.size() + 1, family + "/") != 0) continue;
            const std::string args = name.substr(family.size() + 1);
            const std::string denominator = std::string(ratio.denominator) + "/" + args;
            const double top = Median(name);
            const double bottom = Median(denominator);
            // Leaves out the row when either side was not measured, as under a benchmark filter;
            // the test for zero also guards the division.
            if (top < 0 || bottom <= 0) continue;
            const double value = top / bottom;
            const std::string target = ratio.target > 0 ? Line("<= %.2f", ratio.target) : "-";
            // The unrounded ratio is judged, and a ratio equal to its target is met. Against 1.3,
            // a value of 1.3004 prints as 1.300 and still reads MISSED.
            const char* verdict = ratio.target <= 0 ? "" : value <= ratio.target ? "met" : "MISSED";
            out << Line("%-24s %-10s %9.1f ns %7.1f%% %9.1f ns %7.1f%% %8.3f %8s  %s\n", ratio.label, args.c_str(), top,
                        100 * Spread(name), bottom, 100 * Spread(denominator), value, target.c_str(), verdict);
        }
    }
}

void RatioReporter::PrintThreadCpus(std::ostream& out) const {
    const std::map<std::string, RunCpus> runs = ThreadCpusSeen();
    if (runs.empty()) return;
    out << "\nCPUs the script and the render thread ran on (sched_getcpu() sampled in each; the set seen)\n";
    CpuSet script;
    CpuSet render;
    for (const auto& [name, cpus] : runs) {
        out << Line("  %-44s script %-16s render %s\n", name.c_str(), DescribeCpus(cpus.script).c_str(),
                    DescribeCpus(cpus.render).c_str());
        // Collects the union over the runs for the closing row, which shows whether the two
        // threads ever used the same CPU.
        script |= cpus.script;
        render |= cpus.render;
    }
    out << Line("  %-44s script %-16s render %s\n", "all two-thread runs", DescribeCpus(script).c_str(),
                DescribeCpus(render).c_str());
}

void RatioReporter::PrintPaced(std::ostream& out) const {
    if (paced_.empty()) return;
    out << "\nPaced runs: one frame a period, the render event half a period after its submit, caches swept\n"
           "between frames; cold cost per call, nearest-rank percentiles. empty: events that found no frame;\n"
           "late: submits and events that started more than half a period after their time\n";
    out << Line("%-32s %7s %7s %7s %7s %7s %12s %12s %12s %12s\n", "run", "frames", "sent", "empty", "late S", "late R",
                "render p50", "render p99", "submit p50", "submit p99");
    for (const auto& [name, counters] : paced_) {
        // A counter that the run did not set is shown as 0.
        auto value = [&](const char* key) {
            const auto found = counters.find(key);
            return found != counters.end() ? found->second : 0.0;
        };
        std::string line = Line("%-32s", name.c_str());
        for (const char* key : kPacedCounts) line += Line(" %7.0f", value(key));
        for (const char* key : kPacedTimes) line += Line(" %9.2f us", value(key) / 1000);
        out << line << "\n";
    }
}

void RatioReporter::PrintFailures(std::ostream& out) const {
    if (failures_.empty()) return;
    out << "\nFAILED: " << failures_.size() << " run(s) did not run as meant; their figures are left out:\n";
    for (const std::string& failure : failures_) out << "  " << failure << "\n";
}

void RatioReporter::PrintAllocations(std::ostream& out) const {
    out << "\nAllocations and frees per frame in steady state (highest round)\n";
    out << Line("%-48s %13s %12s %13s %12s\n", "benchmark", "script allocs", "script frees", "render allocs",
                "render frees");
    for (const std::string& name : order_) {
        // at() cannot throw here, because ReportRuns adds a name to order_ only along with its
        // entry in figures_.
        const auto& counts = figures_.at(name).worstCounts;
        // A count that no round reported also prints as 0, so a zero may mean that it was not
        // measured.
        auto count = [&](const char* key) {
            const auto found = counts.find(key);
            return found != counts.end() ? found->second : 0.0;
        };
        out << Line("%-48s %13.3f %12.3f %13.3f %12.3f\n", name.c_str(), count("script_allocs"), count("script_frees"),
                    count("render_allocs"), count("render_frees"));
    }
}

// The tables go to the reporter's own output stream, after the console rows, with the failures
// last so that they stand at the end of the output.
void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    PrintThreadCpus(out);
    PrintRatios(out);
    PrintAllocations(out);
    PrintPaced(out);
    PrintFailures(out);
    out.flush();
}

}  // namespace bench
