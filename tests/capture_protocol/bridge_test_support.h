// What the bridge protocol's tests share: pointing the loader at a companion application
// folder, and reading the graphics library's log lines.
#pragma once

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plom_stand_in.h"

namespace bridge_test {

// Sets ZAM_APP_PATH for the scope of a test and restores what was there.
class ScopedZamAppPath {
public:
    explicit ScopedZamAppPath(const std::string& folder) {
        if (const char* old = std::getenv(kName)) previous_ = old;
        Set(folder.c_str());
    }
    ~ScopedZamAppPath() { Set(previous_ ? previous_->c_str() : ""); }
    ScopedZamAppPath(const ScopedZamAppPath&) = delete;
    ScopedZamAppPath& operator=(const ScopedZamAppPath&) = delete;

private:
    static constexpr const char* kName = "ZAM_APP_PATH";
    static void Set(const char* value) {
#if defined(_WIN32)
        _putenv_s(kName, value);
#else
        setenv(kName, value, 1);
#endif
    }
    std::optional<std::string> previous_;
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
