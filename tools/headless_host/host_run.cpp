/*
 * Carries one run from set-up to exit code: the driver plays the frames into the result, tear-down
 * follows, then the optional dump and the summary. Session and result outlive tear-down, because
 * the dump still reads the bridge and the summary still reads the device.
 */
#include "host_run.h"

#include <cstdio>
#include <optional>
#include <string>

#include "frame_dump.h"
#include "frame_ledger.h"
#include "host_driver.h"
#include "host_session.h"
#include "host_summary.h"

namespace host {

int RunHost(const PluginApi& api, const RunConfig& config) {
    Session session{api, config, nullptr, std::nullopt, nullptr, false, 0, {}, {}};
    RunResult result;
    if (!SetUp(session, result.failures)) {
        TearDown(session);
        return kExitSetup;
    }
    Driver(session, result).Run();
    TearDown(session);

    int exitCode = kExitOk;
    if (!config.dumpPath.empty()) {
        std::string error;
        if (!WriteTextFile(config.dumpPath, PublishedFramesJson(*session.bridge, result.publishedBy), error)) {
            std::fprintf(stderr, "murven-host: %s\n", error.c_str());
            exitCode = kExitFailures;
        }
    }
    PrintSummary(session, result);
    const FrameLedger& l = result.ledger;
    // Any one of these fails the run. With 300 submitted, 290 sent and 9 dropped, one frame is
    // unaccounted for and the sum check catches it.
    if (!result.failures.empty() || l.queued() > 0 || l.wrongFrames() > 0 ||
        (result.pixels && result.pixels->wrong() > 0) || l.sent() + l.dropped() != l.submitted() ||
        (session.bridge && !config.dumpPath.empty() && result.published != l.sent()))
        exitCode = kExitFailures;
    return exitCode;
}

}  // namespace host
