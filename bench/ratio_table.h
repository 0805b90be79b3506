// A console reporter that also keeps every repetition's time per frame, and at the end
// prints the ratios the frame path is held to, all from this one run's own figures.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output is meant to be kept and compared.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;
    // Runs that stopped with an error (a protocol that did not load, a frame not sent).
    int failedRuns() const { return failedRuns_; }

private:
    struct Figures {
        std::vector<double> nsPerFrame;             // one per repetition
        std::map<std::string, double> worstCounts;  // allocation counters, highest repetition
    };
    // Median time per frame of `name` ("family/cameras:N"), or a negative number when it
    // did not run.
    double Median(const std::string& name) const;
    double Spread(const std::string& name) const;
    void PrintRatios(std::ostream& out) const;
    void PrintAllocations(std::ostream& out) const;

    std::map<std::string, Figures> figures_;
    std::vector<std::string> order_;
    int failedRuns_ = 0;
};

}  // namespace bench
