// A bridge runtime that does nothing: the 33 exports a bridge must have, with ZamSDKSet
// and ZamSDKGet reporting success at once. It lives in its own shared library, so that a
// call into it costs what a call into the real runtime costs before the runtime's own
// work: a call through the loader's table into another module, never inlined.
#include <cstdint>

#if defined(_WIN32)
#define NOOP_BRIDGE_API __declspec(dllexport)
#else
#define NOOP_BRIDGE_API __attribute__((visibility("default")))
#endif

#define NOOP_BRIDGE_UNUSED_EXPORT(name) \
    NOOP_BRIDGE_API uint64_t name(void) { return 0; }

extern "C" {

NOOP_BRIDGE_UNUSED_EXPORT(ZamCaptureIsActive)
NOOP_BRIDGE_UNUSED_EXPORT(ZamCaptureWidth)
NOOP_BRIDGE_UNUSED_EXPORT(ZamCaptureHeight)
NOOP_BRIDGE_UNUSED_EXPORT(AcquireCompositorFrame)
NOOP_BRIDGE_UNUSED_EXPORT(ReleaseCompositorFrame)
NOOP_BRIDGE_UNUSED_EXPORT(GetObjectTimeStamp)
NOOP_BRIDGE_UNUSED_EXPORT(GetCurrentTimeTicks)
NOOP_BRIDGE_UNUSED_EXPORT(GetObjectTag)
NOOP_BRIDGE_UNUSED_EXPORT(GetCompositorFrameObject)
NOOP_BRIDGE_UNUSED_EXPORT(GetCompositorChannelObject)
NOOP_BRIDGE_UNUSED_EXPORT(GetChannelObject)
NOOP_BRIDGE_UNUSED_EXPORT(AddObjectToChannel)
NOOP_BRIDGE_UNUSED_EXPORT(AddObjectToCompositorChannel)
NOOP_BRIDGE_UNUSED_EXPORT(AddObjectToFrame)
NOOP_BRIDGE_UNUSED_EXPORT(AddStringToChannel)
NOOP_BRIDGE_UNUSED_EXPORT(AddStringToFrame)
NOOP_BRIDGE_UNUSED_EXPORT(NewFrame)
NOOP_BRIDGE_UNUSED_EXPORT(NewFrameDelay)
NOOP_BRIDGE_UNUSED_EXPORT(CommitFrame)
NOOP_BRIDGE_UNUSED_EXPORT(addsharedtexture)
NOOP_BRIDGE_UNUSED_EXPORT(addtexture)
NOOP_BRIDGE_UNUSED_EXPORT(PublishTextures)
NOOP_BRIDGE_UNUSED_EXPORT(setfeature)
NOOP_BRIDGE_UNUSED_EXPORT(clearfeature)
NOOP_BRIDGE_UNUSED_EXPORT(updateinputframe)
NOOP_BRIDGE_UNUSED_EXPORT(GetFeatureBits)
NOOP_BRIDGE_UNUSED_EXPORT(NJGet)
NOOP_BRIDGE_UNUSED_EXPORT(NJSet)
NOOP_BRIDGE_UNUSED_EXPORT(NJGetSmall)
NOOP_BRIDGE_UNUSED_EXPORT(NJSetSmall)

NOOP_BRIDGE_API uint64_t SetDirectXDriver(void*) { return 1; }
NOOP_BRIDGE_API uint64_t ZamSDKSet(const char*, const void*, uint32_t, uint32_t) { return 1; }
NOOP_BRIDGE_API uint64_t ZamSDKGet(const char*, void*, uint32_t, uint32_t) { return 1; }

}  // extern "C"
