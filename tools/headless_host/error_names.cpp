/*
 * Names error codes through a switch whose cases the error table expands into, so the names follow
 * the table.
 */
#include "error_names.h"

#include <charconv>

namespace host {

std::string ErrorName(ErrorCode code) {
    switch (code) {
#define MURVEN_ERROR_NAME_CASE(name, value) \
  case name: return #name;
        MURVEN_ERROR_CODES(MURVEN_ERROR_NAME_CASE)
#undef MURVEN_ERROR_NAME_CASE
    }
    // A 32-bit value needs at most 8 hex digits, so to_chars cannot run out of room.
    char digits[16] = {};
    auto result = std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(code), 16);
    return "ErrorCode(0x" + std::string(digits, result.ptr) + ")";
}

}  // namespace host
