// ErrorCode values by name, for everything the host prints.
#pragma once

#include <string>

#include "murven_capture.h"

namespace host {

// The enumerator's name; a value outside the table prints as "ErrorCode(0x...)" so that
// an unexpected code is still visible rather than mislabelled.
std::string ErrorName(ErrorCode code);

}  // namespace host
