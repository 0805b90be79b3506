#include "bridge_discovery.h"

#include "bridge_sdk/bridge_reasons.h"
#include "bridge_controls.h"

namespace host {
namespace {

bool Fits(std::size_t length) { return length + 1 <= kPathLimit; }

}  // namespace

EnvironmentStep FromEnvironment(const std::optional<std::string>& value) {
    EnvironmentStep step;
    if (!value) return step;
    // The loader reads the variable into a buffer of the path limit: a longer value counts as unset.
    if (!Fits(value->size())) {
        step.outcome = EnvironmentStep::Outcome::TooLong;
        return step;
    }
    if (value->empty()) {
        step.outcome = EnvironmentStep::Outcome::Empty;
        return step;
    }
    std::string path = BridgePathUnder(*value);
    step.outcome = Fits(path.size()) ? EnvironmentStep::Outcome::Used : EnvironmentStep::Outcome::TooLong;
    if (step.outcome == EnvironmentStep::Outcome::Used) step.path = std::move(path);
    return step;
}

std::optional<std::string> FromRegistryValue(const std::string& stored) {
    std::string path = stored;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += kBridgeFileName;
    if (!Fits(path.size())) return std::nullopt;
    return path;
}

bool VersionAccepted(const std::array<uint16_t, 4>& parts) {
    const uint32_t packed = (uint32_t{parts[1]} & 0xFF) << 16 | (uint32_t{parts[2]} & 0xFF) << 8 | (parts[3] & 0xFF);
    const uint32_t minimal = uint32_t{kMinimalVersion[0]} << 16 | uint32_t{kMinimalVersion[1]} << 8 | kMinimalVersion[2];
    return parts[0] == 0 && packed >= minimal;
}

const char* LoaderReasonText(int reason) {
    switch (reason) {
        case 1: return bridge_sdk::reason::kExportMissing;
        case 2: return bridge_sdk::reason::kNotFound;
        case 3: return bridge_sdk::reason::kIncompatibleVersion;
        case 4: return bridge_sdk::reason::kAppMissing;
        default: return bridge_sdk::reason::kNone;
    }
}

}  // namespace host
