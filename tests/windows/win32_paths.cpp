/*
 * Converts and compares paths as plain text; only LoadedModulePath asks the system. Normalized
 * text serves for comparison alone, so the paths returned keep their letter case.
 */
#include "win32_paths.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cctype>

namespace windows_test {
namespace {

std::string Normalized(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which would be undefined behaviour.
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path;
}

}  // namespace

std::string DosPath(const std::string& path) {
    std::string dos = path;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    if (!path.empty() && path[0] == '/') dos = "Z:" + dos;
    return dos;
}

std::string AppFolderOfSdkFolder(const std::string& sdkFolder) {
    std::string folder = sdkFolder;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    const std::string suffix = "\\resources\\sdk";
    // Normalizing keeps the length, so a match here lets the same 14 characters be cut from the
    // original: "C:\App/resources/SDK/" gives "C:\App". Without the suffix, just the trailing
    // separators are lost.
    const std::string normalized = Normalized(folder);
    if (normalized.size() >= suffix.size() &&
        normalized.compare(normalized.size() - suffix.size(), suffix.size(), suffix) == 0)
        folder.resize(folder.size() - suffix.size());
    return folder;
}

std::string LoadedModulePath(const char* name) {
    HMODULE module = GetModuleHandleA(name);
    if (module == nullptr) return "";
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, length);
}

bool SamePath(const std::string& a, const std::string& b) { return Normalized(a) == Normalized(b); }

}  // namespace windows_test
