/*
 * Binds a struct of function pointers to the control exports of a bridge DLL already loaded in the
 * process, and reads through them what that DLL recorded. Resolve must succeed first, because
 * Published and LastDevice call through the pointers without a null check.
 */
#include "stand_in_controls.h"

namespace windows_test {
namespace {

template <typename Function>
void Take(HMODULE module, const char* name, Function& slot, std::string& error) {
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (slot == nullptr) error += std::string(" ") + name;
}

}  // namespace

bool StandInControls::Resolve(std::string& error) {
    // This takes no reference, so the pointers hold good only while something else keeps the DLL
    // loaded.
    HMODULE module = GetModuleHandleA("ZAM_Bridge.dll");
    if (module == nullptr) {
        error = "no ZAM_Bridge.dll in the process";
        return false;
    }
    std::string missing;
    Take(module, "ZamStandInReset", Reset, missing);
    Take(module, "ZamStandInSeed", Seed, missing);
    Take(module, "ZamStandInCallCount", CallCount, missing);
    Take(module, "ZamStandInGetCall", GetCall, missing);
    Take(module, "ZamStandInPublishedCount", PublishedCount, missing);
    Take(module, "ZamStandInPublishedValue", PublishedValue, missing);
    // Take puts a space before each name, so the list can follow the text directly.
    if (!missing.empty()) error = "ZAM_Bridge.dll lacks the controls" + missing;
    return missing.empty();
}

// Copies the bytes out; `kind` is written only when a value was found.
std::vector<unsigned char> StandInControls::Published(uint64_t frame, const char* key, uint32_t* kind) const {
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    uint32_t valueKind = 0;
    if (!PublishedValue(frame, key, &data, &size, &valueKind) || data == nullptr) return {};
    if (kind != nullptr) *kind = valueKind;
    return {data, data + size};
}

// Walks the whole log without stopping early, so a later call overrides an earlier one, even with
// null.
void* StandInControls::LastDevice() const {
    void* device = nullptr;
    const uint64_t count = CallCount();
    for (uint64_t i = 0; i < count; ++i) {
        ZamStandInCall call{};
        if (GetCall(i, &call) && call.op == ZamStandInSetDirectXDriver) device = call.device;
    }
    return device;
}

}  // namespace windows_test
