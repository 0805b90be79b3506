// Without the system's Direct3D there is only the fake device.
#include "graphics_device.h"

namespace host {

std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(std::string&) { return CreateFakeGraphicsDevice(); }

}  // namespace host
