/* murven-capture: the names of the library's exports, for a host that loads it at run
 * time and looks each entry point up by name.
 *
 * MURVEN_CAPTURE_EXPORTS(X) expands to X(name) once for every function murven_capture.h
 * declares, in the order it declares them. With the declarations in scope, a host builds
 * its table of typed entry points from `decltype(&name)` and `#name`: a name here that the
 * header lacks does not compile, and the build's export checks compare this list with
 * the library's own export table. */
#ifndef MURVEN_CAPTURE_EXPORTS_H
#define MURVEN_CAPTURE_EXPORTS_H

/* clang-format off */
#define MURVEN_CAPTURE_EXPORTS(X) \
    X(UnityPluginLoad)            \
    X(UnityRenderingExtEvent)     \
    X(CreateCaptureProtocol)      \
    X(DestroyCaptureProtocol)     \
    X(IsCaptureProtocolCreated)   \
    X(IsConnected)                \
    X(SetApplicationOutput)       \
    X(SetAudio)                   \
    X(GetRequestedFrame)          \
    X(CreateCapture)              \
    X(DestroyCapture)             \
    X(GetResourceContext)         \
    X(SubmitRenderFrame)          \
    X(GetRenderEventFunc)
/* clang-format on */

#endif /* MURVEN_CAPTURE_EXPORTS_H */
