// Test controls of the stand-in graphics library.
#pragma once

#include "graphics/plom_library.h"

extern "C" {
// Receives each log call after its message is formatted. With no sink, lines go to stderr.
typedef void (*PlomLogSink)(const char* message, int32_t level, const char* file, int32_t line, void* user);
PLOM_LIBRARY_API void PlomSetLogSink(PlomLogSink sink, void* user);
}
