// The host's OS seam on Windows: LoadLibrary as the engine uses it, the process
// environment block, the current user's registry hive and version resources.
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <vector>

#include "host_os.h"

namespace host {
namespace {

std::string DescribeLastError(DWORD code) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    // FormatMessageA returns 0 when it has no text for the code; the message is then empty and
    // just the number is reported. System messages end in a line break, which is trimmed so that
    // the text fits into one line of output.
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

std::optional<Module> Module::Open(const std::string& path, std::string& error) {
    HMODULE handle = LoadLibraryA(path.c_str());
    if (handle == nullptr) {
        // The error code is read straight after the failed load, before another system call can
        // overwrite it.
        error = DescribeLastError(GetLastError());
        return std::nullopt;
    }
    return Module(handle);
}

void* Module::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void Module::Close() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

std::optional<std::string> GetEnvironment(const char* name) {
    // Clears a leftover ERROR_ENVVAR_NOT_FOUND from an earlier lookup, which would otherwise make
    // a variable look unset below.
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    // The size query counts the terminating zero, the second call does not: for "abc" needed is 4
    // and length 3, so the string ends before the terminator.
    std::vector<char> value(needed, '\0');
    const DWORD length = GetEnvironmentVariableA(name, value.data(), needed);
    return std::string(value.data(), length);
}

void SetEnvironment(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // The invalid value has every bit set, the directory bit included, so it is compared first to
    // tell a missing path from a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace host
