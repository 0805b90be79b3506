// The machine every sharing operation goes through: the native table unless a test
// installed another (gl_share_testing.h).
#pragma once

#include "platform/gl_share_system.h"

namespace graphics {

const platform::GLShareSystem& ActiveGLShareSystem();

}  // namespace graphics
