// What tests need of the texture sharing beyond its operations: a replacement for the
// machine underneath, and a view of the module's state.
#pragma once

#include <span>

#include "graphics/gl_share/share_entry.h"
#include "platform/gl_share_system.h"

namespace graphics {

// Makes the sharing call `system` instead of the native table; null restores the native
// one. The table must outlive its use.
void SetGLShareSystemForTesting(const platform::GLShareSystem* system);

// The entries in creation order; valid until the next sharing operation.
std::span<const ShareEntry> GLShareEntries();
bool GLShareBlitMode();

}  // namespace graphics
