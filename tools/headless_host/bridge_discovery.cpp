#include "bridge_discovery.h"

#include "stand_in_bridge.h"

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
        case 1: return "We found the bridge DLL, but we couldn't load all the needed functions.";
        case 2:
            return "We couldn't find the bridge DLL in any system search path: the ZAM App is probably not installed, "
                   "or if it is, has never been ran.";
        case 3: return "We found the ZAM bridge DLL but the version is not compatible.";
        case 4:
            return "Cannot find the ZAM App. Is ZAM installed? Please run ZAM at least once to perform first time "
                   "installation.";
        default: return "no_error";
    }
}

}  // namespace host
