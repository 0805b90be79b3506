// What the bridge protocol's tests share: pointing the loader at a companion application
// folder, and reading the graphics library's log lines.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "plom_stand_in.h"
#include "support/environment_os.h"

namespace bridge_test {

// Points the loader's ZAM_APP_PATH at `folder` for the scope of a test, through the OS
// seam: the process environment stays as it was.
class ScopedZamAppPath {
public:
    explicit ScopedZamAppPath(const std::string& folder) : os_("ZAM_APP_PATH", folder) {}

private:
    test_support::EnvironmentOs os_;
};

struct LogLine {
    std::string message;
    int32_t level;
    std::string file;
    int32_t line;
};

// Collects the graphics library's log lines while it lives.
class LogCapture {
public:
    LogCapture() { PlomSetLogSink(&Sink, this); }
    ~LogCapture() { PlomSetLogSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    static void Sink(const char* message, int32_t level, const char* file, int32_t line, void* user) {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard lock(self->mutex_);
        self->lines_.push_back({message, level, file != nullptr ? file : "", line});
    }
    std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace bridge_test
