// The companion application's registry keys under HKEY_CURRENT_USER, created and removed
// by the tests. Keys the tests create carry a marker value; a key found without it
// belongs to a real installation, which the tests refuse to touch.
#pragma once

#include <string>

namespace windows_test {

inline constexpr const char* kProductKey = "SOFTWARE\\ZAM Inc\\Tessary";
inline constexpr const char* kAppKey = "SOFTWARE\\ZAM.App";

// Removes both keys if the tests made them; "" on success, else why not.
std::string RemoveTestKeys();

enum class StoredAs { String, Binary, NoValue };
// Creates `subkey` (marked) with "SDKRuntimePath" stored as asked; Binary stores the
// text's bytes, terminator included, under a type that is not a string.
bool StoreRuntimePath(const char* subkey, const std::string& value, StoredAs form = StoredAs::String);

}  // namespace windows_test
