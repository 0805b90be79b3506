// The rules by which the plugin finds and accepts the bridge, as the doctor retraces
// them: which folder the environment or the registry gives, the path built from it,
// the version test. The exports the loader requires are bridge_sdk::kBridgeExportNames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

inline constexpr std::size_t kPathLimit = 260;  // bytes, terminator included
inline constexpr const char* kRegistryKey = "SOFTWARE\\ZAM Inc\\Tessary";
inline constexpr const char* kRegistryValue = "SDKRuntimePath";
inline constexpr std::array<uint16_t, 3> kMinimalVersion = {2, 0, 15};

// What the environment variable contributes.
struct EnvironmentStep {
    enum class Outcome { Unset, Empty, TooLong, Used };
    Outcome outcome = Outcome::Unset;
    std::string path;  // the bridge file, when used
};
EnvironmentStep FromEnvironment(const std::optional<std::string>& value);

// The bridge file under a stored "SDKRuntimePath" (a separator is added when the value
// lacks one); nullopt when the result does not fit the path limit.
std::optional<std::string> FromRegistryValue(const std::string& stored);

// The version test: parts P1.P2.P3.P4 of the file version; P2.P3.P4 is the bridge
// version, whose low 8 bits per part are compared against the minimum, and P1 must be 0.
bool VersionAccepted(const std::array<uint16_t, 4>& parts);

// The loader's failure reasons, 1 to 4; "no_error" for 0.
const char* LoaderReasonText(int reason);

}  // namespace host
