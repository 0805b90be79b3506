// `murven-host doctor`: retraces the plugin's search for the bridge one step at a time,
// then asks the plugin itself for the verdict.
#pragma once

#include <string>

namespace host {

// 0 when the plugin loads the bridge, non-zero when it cannot (or the plugin itself
// cannot be loaded).
int RunDoctor(const std::string& pluginPath);

}  // namespace host
