// The host's OS seam on POSIX systems.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "host_os.h"

namespace host {

Module& Module::operator=(Module&& other) noexcept {
    // The self check matters: on self-assignment, Close would null the handle that is about to be
    // copied. Clearing the source afterwards leaves one owner, so its destructor does not close
    // the library again.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

std::optional<Module> Module::Open(const std::string& path, std::string& error) {
    // RTLD_LOCAL, as an engine loads a plugin: its symbols do not leak into later loads.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message once it is read, so it is called a single time and kept.
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "unknown dlopen failure";
        return std::nullopt;
    }
    return Module(handle);
}

void* Module::Symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

void Module::Close() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

std::optional<std::string> GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // A copy, since a later setenv may replace the storage that getenv points into.
    return std::string(value);
}

void SetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

bool FileExists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts and a directory does not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace host
