// What the doctor reads of the graphics library beside the plugin: the names a Windows
// module exports, and whether they are the names this toolchain gives the functions the
// plugin binds, or those of another C++ toolchain.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host {

// The export names of a PE file (a Windows DLL); empty for any other file, or one that
// cannot be read.
std::vector<std::string> ReadPeExportNames(const std::string& path);

struct PlomNames {
    std::vector<std::string> missing;  // the plugin's names that `lookup` does not find, readable
    std::vector<std::string> foreign;  // exported names of the same functions in another mangling
};

// `lookup` answers whether the library has an export of exactly that name; `exported` is
// its export list, where one could be read.
PlomNames CheckPlomNames(const std::function<bool(const char*)>& lookup, const std::vector<std::string>& exported);

}  // namespace host
