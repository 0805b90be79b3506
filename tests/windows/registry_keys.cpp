/*
 * Clears and fills the tests' registry keys under HKEY_CURRENT_USER, telling them from foreign
 * ones by a marker value. RemoveTestKeys checks both keys before it deletes either, so a refusal
 * changes nothing. StoreRuntimePath opens a key that is already there as readily as it creates
 * one, and marks it either way. RemoveTestKeys must therefore have returned "" first, or a foreign
 * key would from then on pass as the tests' own.
 */
#include "registry_keys.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace windows_test {
namespace {

constexpr const char* kMarker = "MurvenCaptureTest";
// The product key's parent, which the tests create along with it.
constexpr const char* kVendorKey = "SOFTWARE\\ZAM Inc";

// True when the key is absent or carries the marker.
bool OwnedOrAbsent(const char* subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, subkey, &key) != ERROR_SUCCESS) return true;
    // With null type, data and size pointers this asks only whether the value exists; what it
    // holds does not matter.
    const LONG marked = RegQueryValueExA(key, kMarker, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return marked == ERROR_SUCCESS;
}

}  // namespace

std::string RemoveTestKeys() {
    for (const char* subkey : {kProductKey, kAppKey}) {
        if (!OwnedOrAbsent(subkey))
            return std::string("HKCU\\") + subkey +
                   " exists and was not made by these tests; run them in a scratch "
                   "Wine prefix or user account";
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, kProductKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kAppKey);
    // The vendor key goes only when the tests' key was all it held.
    HKEY vendor = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, kVendorKey, &vendor) == ERROR_SUCCESS) {
        // Starting from 1 keeps the vendor key unless the query itself reports zero for both
        // counts.
        DWORD subkeys = 1, values = 1;
        RegQueryInfoKeyA(vendor, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(vendor);
        if (subkeys == 0 && values == 0) RegDeleteKeyA(HKEY_CURRENT_USER, kVendorKey);
    }
    return "";
}

bool StoreRuntimePath(const char* subkey, const std::string& value, StoredAs form) {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, subkey, &key) != ERROR_SUCCESS) return false;
    const DWORD one = 1;
    bool ok =
        RegSetValueExA(key, kMarker, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one) == ERROR_SUCCESS;
    if (form != StoredAs::NoValue) {
        // The size counts the terminating null, so an empty `value` stores one byte.
        ok &= RegSetValueExA(key, "SDKRuntimePath", 0, form == StoredAs::String ? REG_SZ : REG_BINARY,
                             reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return ok;
}

}  // namespace windows_test
