/*
 * Reports a broken threading rule on stderr, flushed because abort may not flush.
 */
#include "capture/contract_guard.h"

#include <cstdio>
#include <cstdlib>

namespace capture {

void ContractBroken(const char* rule) noexcept {
    std::fprintf(stderr, "murven-capture: threading contract broken: %s\n", rule);
    std::fflush(stderr);
    std::abort();
}

}  // namespace capture
