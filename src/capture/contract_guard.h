// Debug-build checks of the host's side of the threading contract. A host that breaks it
// corrupts a capture's queue silently; in a Debug build the plugin stops the process at the
// first overlap instead, naming the rule that was broken. Release builds compile every
// check out: nothing is added to the frame path.
#pragma once

#include <atomic>
#include <cstdint>

#if !defined(NDEBUG) && !defined(MURVEN_CONTRACT_CHECKS)
#  define MURVEN_CONTRACT_CHECKS 1
#endif

namespace capture {

// Writes the rule to the standard error stream and aborts.
[[noreturn]] void ContractBroken(const char* rule) noexcept;

inline constexpr const char* kOneScriptThread =
    "one script thread per capture: two threads were inside this capture's calls at once";
inline constexpr const char* kOneRenderEvent =
    "one render event at a time per capture: a render event entered a capture another event was still "
    "inside (an event re-entering its own capture, or two render threads)";

// Counts the script-side calls inside one capture.
class ContractGuard {
public:
#if MURVEN_CONTRACT_CHECKS
    void Enter() {
        if (inside_.fetch_add(1) != 0) ContractBroken(kOneScriptThread);
    }
    void Leave() { inside_.fetch_sub(1); }
    // Render thread: `othersInside` is how many events were inside the capture already.
    static void RenderEventEntered(uint32_t othersInside) {
        if (othersInside != 0) ContractBroken(kOneRenderEvent);
    }
#else
    void Enter() {}
    void Leave() {}
    static void RenderEventEntered(uint32_t) {}
#endif

    class Scope {
    public:
        explicit Scope(ContractGuard& guard) : guard_(guard) { guard_.Enter(); }
        ~Scope() { guard_.Leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ContractGuard& guard_;
    };

private:
#if MURVEN_CONTRACT_CHECKS
    std::atomic<uint32_t> inside_{0};
#endif
};

}  // namespace capture
