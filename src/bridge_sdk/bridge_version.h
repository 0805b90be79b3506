// The bridge's version gate.
#pragma once

#include "platform/os.h"

namespace bridge_sdk {

// Reads the module's file version and reports both it and the minimum to the debugger
// output. Only a version that can be read and is too old, or whose first part is not 0, is
// refused: a bridge without a readable version resource passes.
bool BridgeVersionAccepted(platform::Os& os, platform::ModuleHandle module);

}  // namespace bridge_sdk
