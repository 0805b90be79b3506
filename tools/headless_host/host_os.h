// What the host needs from the operating system, behind one small file per OS: loading
// a library by path the way the engine does, the process environment, and files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// A loaded library. Moving transfers the reference; destruction releases it.
class Module {
public:
    Module() = default;
    Module(Module&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() { Close(); }

    // On failure `error` holds the system's reason.
    static std::optional<Module> Open(const std::string& path, std::string& error);

    // Null when the library has no such export.
    void* Symbol(const char* name) const;
    void Close();

private:
    explicit Module(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// Typed lookup of an export; null when it is missing.
template <typename Function>
Function ResolveAs(const Module& module, const char* name) {
    return reinterpret_cast<Function>(module.Symbol(name));
}

// nullopt when unset; an empty value stays "" so that the doctor can tell the two apart.
std::optional<std::string> GetEnvironment(const char* name);
void SetEnvironment(const char* name, const std::string& value);

bool FileExists(const std::string& path);

// Whether stderr is a terminal, so progress can rewrite one line instead of scrolling.
bool StderrIsTerminal();

}  // namespace host
