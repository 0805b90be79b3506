/*
 * Keeps one process-wide record of the CPUs that each benchmark's threads were seen on, and turns
 * a set of CPUs into text. A sampler fills its own set without a lock; that set is then merged,
 * under the record's mutex, into the entry of the run named last, so the name must be set before a
 * thread records. Readers get a copy, without the runs where either role saw no CPU.
 */
#include "thread_cpus.h"

#include <mutex>

#if defined(__linux__)
#  include <sched.h>
#endif

namespace bench {
namespace {

struct Record {
    std::mutex mutex;
    std::string current;
    std::map<std::string, RunCpus> runs;
};

Record& TheRecord() {
    static Record record;
    return record;
}

}  // namespace

void CpuSampler::Sample() {
#if defined(__linux__)
    const int cpu = sched_getcpu();
    // A failed lookup gives -1, and a CPU from 1024 up has no bit; set would throw for it.
    if (cpu >= 0 && static_cast<std::size_t>(cpu) < kMaxCpus) seen_.set(static_cast<std::size_t>(cpu));
#endif
}

void SetCurrentRun(std::string name) {
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    record.current = std::move(name);
}

void RecordThreadCpus(ThreadRole role, const CpuSet& seen) {
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    RunCpus& run = record.runs[record.current];
    (role == ThreadRole::Script ? run.script : run.render) |= seen;
}

std::map<std::string, RunCpus> ThreadCpusSeen() {
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    std::map<std::string, RunCpus> both;
    for (const auto& [name, run] : record.runs) {
        if (run.script.any() && run.render.any()) both.emplace(name, run);
    }
    return both;
}

std::string DescribeCpus(const CpuSet& cpus) {
    std::string text;
    for (std::size_t cpu = 0; cpu < kMaxCpus; ++cpu) {
        if (!cpus.test(cpu)) continue;
        std::size_t last = cpu;
        while (last + 1 < kMaxCpus && cpus.test(last + 1)) ++last;
        if (!text.empty()) text += ',';
        text += std::to_string(cpu);
        if (last > cpu) {
            // Two neighbours are listed, longer runs become a range: 5 and 6 give "5,6", 5 to 7
            // give "5-7".
            text += last == cpu + 1 ? ',' : '-';
            text += std::to_string(last);
        }
        cpu = last;
    }
    return text.empty() ? "?" : text;
}

}  // namespace bench
