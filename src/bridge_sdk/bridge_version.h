// The bridge's version gate.
#pragma once

#include <cstdint>

#include "platform/os.h"

namespace bridge_sdk {

// The oldest bridge the plugin works with, as major.minor.patch.
inline constexpr int32_t kMinimalMajor = 2;
inline constexpr int32_t kMinimalMinor = 0;
inline constexpr int32_t kMinimalPatch = 15;

// A file version's four 16-bit parts, most significant first; the bridge's own version is
// the last three.
struct FileVersionParts {
    uint32_t p1, p2, p3, p4;
};

enum class VersionVerdict { Accepted, TooOld, FirstPartNotZero };

// The gate on a version that could be read. Only the low byte of each of the last three
// parts counts, so 2.256.15 passes as 2.0.15.
VersionVerdict JudgeVersion(const FileVersionParts& version);

// Reads the module's file version and reports both it and the minimum to the debugger
// output. Only a version that can be read and is too old, or whose first part is not 0, is
// refused: a bridge without a readable version resource passes.
bool BridgeVersionAccepted(platform::Os& os, platform::ModuleHandle module);

}  // namespace bridge_sdk
