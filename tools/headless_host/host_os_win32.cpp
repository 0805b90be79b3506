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
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

std::wstring Widen(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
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
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::vector<char> value(needed, '\0');
    const DWORD length = GetEnvironmentVariableA(name, value.data(), needed);
    return std::string(value.data(), length);
}

void SetEnvironment(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }

RegistryRead ReadUserRegistryString(const std::string& key, const std::string& valueName) {
    RegistryRead read;
    HKEY opened = nullptr;
    const LONG openResult = RegOpenKeyA(HKEY_CURRENT_USER, key.c_str(), &opened);
    if (openResult != ERROR_SUCCESS) {
        read.outcome = openResult == ERROR_FILE_NOT_FOUND ? RegistryRead::Outcome::KeyMissing
                                                          : RegistryRead::Outcome::OpenFailed;
        read.systemCode = static_cast<int32_t>(openResult);
        return read;
    }
    char value[260] = {};
    DWORD size = sizeof value;
    const LONG getResult = RegGetValueA(opened, "", valueName.c_str(), RRF_RT_REG_SZ, nullptr, value, &size);
    RegCloseKey(opened);
    if (getResult != ERROR_SUCCESS) {
        read.outcome = RegistryRead::Outcome::ValueMissing;
        read.systemCode = static_cast<int32_t>(getResult);
        return read;
    }
    read.outcome = RegistryRead::Outcome::Found;
    read.value = value;
    return read;
}

FileVersion ReadFileVersion(const std::string& path) {
    FileVersion version;
    const std::wstring widePath = Widen(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(widePath.c_str(), &handle);
    if (size == 0) {
        version.outcome = FileVersion::Outcome::NoResource;
        return version;
    }
    std::vector<unsigned char> block(size, 0);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(widePath.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length == 0 ||
        fixed == nullptr || fixed->dwSignature != 0xFEEF04BD) {
        version.outcome = FileVersion::Outcome::Unreadable;
        return version;
    }
    version.outcome = FileVersion::Outcome::Found;
    version.parts = {static_cast<uint16_t>(HIWORD(fixed->dwFileVersionMS)),
                     static_cast<uint16_t>(LOWORD(fixed->dwFileVersionMS)),
                     static_cast<uint16_t>(HIWORD(fixed->dwFileVersionLS)),
                     static_cast<uint16_t>(LOWORD(fixed->dwFileVersionLS))};
    return version;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace host
