// The run's report: the progress line while frames play, and at the end the summary that
// accounts for every frame, every failed call and what the calls cost. It only reads the
// session and the run's result, so what the driver measured is what the user sees.
#pragma once

#include <cstdint>

#include "host_driver.h"
#include "host_session.h"

namespace host {

void PrintProgress(const RunResult& r, uint64_t iteration, double elapsed, bool terminal);
void PrintSummary(const Session& s, RunResult& r);

}  // namespace host
