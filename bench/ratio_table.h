// A console reporter that also keeps every round's time per frame, and at the end prints
// where the two threads ran, the ratios the frame path is held to and the paced runs'
// figures, all from this one run's own figures, then every run that failed and why.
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
    // Runs that stopped with an error (a protocol that did not load, a frame not sent, a
    // write left out or made twice).
    int failedRuns() const { return static_cast<int>(failures_.size()); }

private:
    struct Figures {
        std::vector<double> nsPerFrame;             // one per round
        std::map<std::string, double> worstCounts;  // allocation counters, highest round
    };
    // Median time per frame of `name` ("family/cameras:N"), or a negative number when it
    // did not run.
    double Median(const std::string& name) const;
    double Spread(const std::string& name) const;
    void PrintThreadCpus(std::ostream& out) const;
    void PrintRatios(std::ostream& out) const;
    void PrintAllocations(std::ostream& out) const;
    void PrintPaced(std::ostream& out) const;
    void PrintFailures(std::ostream& out) const;

    std::map<std::string, Figures> figures_;
    std::vector<std::string> order_;
    // The paced runs' counters, by run name, in the order they ran.
    std::vector<std::pair<std::string, std::map<std::string, double>>> paced_;
    std::vector<std::string> failures_;  // "name: why"
};

}  // namespace bench
