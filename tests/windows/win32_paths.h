// Paths as Windows programs see them, for tests that compare where a module came from.
#pragma once

#include <string>

namespace windows_test {

// A build-machine path in the form a Windows user would type: "/a/b" becomes "Z:\a\b"
// (Wine maps the root to Z:); a path with a drive letter keeps it.
std::string DosPath(const std::string& path);

// The application folder of a bridge DLL's folder "<app>/resources/SDK".
std::string AppFolderOfSdkFolder(const std::string& sdkFolder);

// The full file name of the module of that name in this process, or "" when none is.
std::string LoadedModulePath(const char* name);

// Case- and separator-insensitive, as the file system compares them.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace windows_test
