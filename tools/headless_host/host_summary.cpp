/*
 * Turns the counters of a run into text. Progress goes to stderr while frames play, and the final
 * summary goes to stdout, apart from wrong-pixel details, which go to stderr. The summary reads
 * the ledger, the pairing, the pixel check and the failure table from the result, and takes from
 * the session which protocol, device and bridge were in use. It needs a session whose set-up
 * succeeded, because it asks the device for its description.
 */
#include "host_summary.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cost_stats.h"
#include "error_names.h"
#include "frame_ledger.h"
#include "frame_pairing.h"
#include "pixel_check.h"

namespace host {
namespace {

void PrintCosts(const char* what, std::vector<uint64_t>& costs) {
    const Percentiles p = ComputePercentiles(costs);
    // The casts are needed because uint64_t is unsigned long on some platforms, while %llu expects
    // unsigned long long.
    std::printf("%s cost: p50 %llu ns, p90 %llu ns, p99 %llu ns, max %llu ns (%llu calls)\n", what,
                static_cast<unsigned long long>(p.p50), static_cast<unsigned long long>(p.p90),
                static_cast<unsigned long long>(p.p99), static_cast<unsigned long long>(p.max),
                static_cast<unsigned long long>(p.count));
}

// Latencies are kept in nanoseconds and shown in whole microseconds, cut off rather than rounded:
// 16,667,900 ns prints as 16667 us. Without a bridge the figures rest on the queue's rule instead
// of observed arrivals, and the extra line tells the user so.
void PrintPairing(const Session& s, RunResult& r) {
    FramePairing& p = r.pairing;
    const Percentiles latency = ComputePercentiles(p.latencies());
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("pairing: published %llu, dropped %llu, mismatched %llu, latency p50 %llu us, p99 %llu us\n",
                u(p.published()), u(p.unpublished()), u(p.mismatched()), u(latency.p50 / 1000), u(latency.p99 / 1000));
    if (!s.bridge)
        std::printf(
            "  (the mock shows nothing of what it is sent: pairing follows the queue's rule; --bridge observes it)\n");
}

}  // namespace

// On a terminal the carriage return rewrites the same line, and the trailing blanks cover
// leftovers of a slightly longer one; elsewhere each call ends its own line. The failures figure
// is the size of the table, so it counts distinct pairs of call and code: five equal failures show
// as 1 here and as 5 in the summary.
void PrintProgress(const RunResult& r, uint64_t iteration, double elapsed, bool terminal) {
    std::fprintf(stderr, "%sframe %llu  %.1f s  submitted %llu  sent %llu  dropped %llu  failures %zu%s",
                 terminal ? "\r" : "", static_cast<unsigned long long>(iteration), elapsed,
                 static_cast<unsigned long long>(r.ledger.submitted()),
                 static_cast<unsigned long long>(r.ledger.sent()), static_cast<unsigned long long>(r.ledger.dropped()),
                 r.failures.size(), terminal ? "   " : "\n");
    // The terminal form has no newline, so the flush makes sure it shows at once.
    std::fflush(stderr);
}

void PrintSummary(const Session& s, RunResult& r) {
    const FrameLedger& l = r.ledger;
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("murven-host: %s protocol, %s, %u textured camera(s)\n", s.config.bridge ? "bridge" : "mock",
                s.device->Description().c_str(), s.texturedCameras);
    // The temporary string behind c_str() lives until the whole printf call ends, so the pointer
    // stays valid while it is printed.
    if (s.config.pacing == Pacing::Engine)
        std::printf(
            "pacing: engine, render event %g period(s) behind its submit%s\n", s.config.lag,
            s.config.stall > 0 ? (", " + std::to_string(s.config.stall) + " event(s) left out mid-run").c_str() : "");
    else std::printf("pacing: free, one render event per submitted frame\n");
    std::printf("frames: submitted %llu, sent %llu, dropped %llu, queued %llu\n", u(l.submitted()), u(l.sent()),
                u(l.dropped()), u(l.queued()));
    // This line is printed in pieces: the stall and closing counts are added just when they are
    // not zero, and the newline comes last.
    std::printf("render events: %llu (%llu found the queue empty, %llu offered a frame again)", u(l.events()),
                u(l.emptyEvents()), u(l.retries()));
    if (r.stalledEvents > 0) std::printf(", %llu left out by the stall", u(r.stalledEvents));
    if (r.closingEvents > 0) std::printf(", %llu more at the end to empty the queue", u(r.closingEvents));
    std::printf("\n");
    PrintPairing(s, r);
    if (s.bridge) {
        std::printf("bridge: every event checked against what arrived, %llu wrong frame(s)", u(l.wrongFrames()));
        // The published count is shown with a dump alone, the same condition under which RunHost
        // compares it with the sent count.
        if (!s.config.dumpPath.empty()) std::printf(", %llu published frame(s) recorded", u(r.published));
        std::printf("\n");
    }
    if (!l.refusedAndDropped().empty()) {
        std::printf("refused by the bridge on %u events in a row, then dropped by the plugin: %zu frame(s):",
                    FrameLedger::kRefusalsBeforeDrop, l.refusedAndDropped().size());
        for (const int32_t frame : l.refusedAndDropped()) std::printf(" %d", frame);
        std::printf("\n");
    }
    // Pixel results exist just when they were checked. A bridge run without them says so
    // explicitly, while a mock run prints nothing about pixels.
    if (r.pixels) {
        std::printf("%s\n", PixelSummary(*r.pixels).c_str());
        for (const std::string& fault : r.pixels->faults())
            std::fprintf(stderr, "murven-host: wrong pixels: %s\n", fault.c_str());
    } else if (s.bridge) {
        std::printf("pixels: not checked (fake textures hold no pixels)\n");
    }
    if (r.notConnected > 0) std::printf("not connected: %llu frame(s) skipped\n", u(r.notConnected));
    if (r.failures.empty()) {
        std::printf("failures: none\n");
    } else {
        // The total adds up the counts, not the rows: one pair seen 3 times and another seen twice
        // give 5, followed by two detail lines in the map's sorted order.
        uint64_t total = 0;
        for (const auto& entry : r.failures) total += entry.second;
        std::printf("failures: %llu\n", u(total));
        for (const auto& [key, count] : r.failures)
            std::printf("  %s: %s x%llu\n", key.first.c_str(), ErrorName(static_cast<ErrorCode>(key.second)).c_str(),
                        u(count));
    }
    PrintCosts("render event", r.renderCosts);
    PrintCosts("submit", r.submitCosts);
    // A frame rate of 0 means no target, so the run is described as unpaced instead.
    if (s.config.fps > 0)
        std::printf("run: %llu frame(s) in %.3f s, target %g fps\n", u(r.iterations), r.elapsedSeconds, s.config.fps);
    else std::printf("run: %llu frame(s) in %.3f s, as fast as possible\n", u(r.iterations), r.elapsedSeconds);
}

}  // namespace host
