// Direct3D 11 for the code that touches it. The Windows build uses the system header;
// elsewhere this declares the small part the plugin uses, with the same virtual slot
// order, so that the portable code and its tests compile and run unchanged.
#pragma once

#if defined(_WIN32)
#  include <d3d11.h>
#else
#  include "platform/d3d11_portable.h"
#endif
