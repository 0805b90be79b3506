// Where the two threads of a run were: each thread samples the CPU it is on now and then,
// and the run's figures go to a record per benchmark that the ratio table prints. A
// cross-core hand-off costs what the two cores' distance costs, so the figures of a
// two-thread run mean little without it.
#pragma once

#include <bitset>
#include <map>
#include <string>

namespace bench {

inline constexpr std::size_t kMaxCpus = 1024;
using CpuSet = std::bitset<kMaxCpus>;

enum class ThreadRole { Script, Render };

// One per thread. Sampling allocates nothing, so it may run inside a counted window.
class CpuSampler {
public:
    void Sample();
    // Every `period`-th call samples; the others cost an increment.
    void SampleEvery(unsigned period) {
        if (calls_++ % period == 0) Sample();
    }
    const CpuSet& seen() const { return seen_; }

private:
    CpuSet seen_;
    unsigned calls_ = 0;
};

// The benchmark that runs now, named as the reporter names it ("family/cameras:N"); set
// by the registration before each run.
void SetCurrentRun(std::string name);
// Thread-safe: adds what a thread of the current run saw.
void RecordThreadCpus(ThreadRole role, const CpuSet& seen);

struct RunCpus {
    CpuSet script;
    CpuSet render;
};
// Every run that recorded both roles, by name, over all its rounds.
std::map<std::string, RunCpus> ThreadCpusSeen();

// "3,5-7": the CPUs of a set, ranges collapsed; "?" when none was seen.
std::string DescribeCpus(const CpuSet& cpus);

}  // namespace bench
