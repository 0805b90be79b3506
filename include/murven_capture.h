/* murven-capture: the C interface that game scripts and hosts compile against.
 *
 * Every record below crosses the library boundary with a fixed 64-bit layout; the
 * static assertions at the end of this file pin each size and padded offset. */
#ifndef MURVEN_CAPTURE_H
#define MURVEN_CAPTURE_H

#include <stdint.h>
#ifndef __cplusplus
#  include <stdbool.h>
#endif

#if defined(_WIN32)
#  if defined(MURVEN_CAPTURE_BUILDING)
#    define MURVEN_CAPTURE_API __declspec(dllexport)
#  else
#    define MURVEN_CAPTURE_API __declspec(dllimport)
#  endif
#  define MURVEN_CAPTURE_CALL __stdcall
#else
#  define MURVEN_CAPTURE_API __attribute__((visibility("default")))
#  define MURVEN_CAPTURE_CALL
#endif

#ifdef __cplusplus
#  define MURVEN_ENUM_BASE(type) : type
namespace vun {
namespace plom {
struct ResourceContext;
}
}  // namespace vun
typedef vun::plom::ResourceContext MurvenResourceContext;
extern "C" {
#else
#  define MURVEN_ENUM_BASE(type)
typedef struct MurvenResourceContext MurvenResourceContext;
#endif

struct IUnityInterfaces;

/* Result of every operation that can fail: 0 is success; otherwise the upper 16 bits
 * name the layer that failed and the lower 16 bits number the failure within it.
 *
 * MURVEN_ERROR_CODES(X) expands to X(name, value) once for every code, in this order.
 * It is the one list of the codes: the enum below, the host's error names, and the
 * checks of the C# enum and of the README's table are all made from it. A value is part
 * of the interface: a code may be added, never renumbered. */
/* clang-format off */
#define MURVEN_ERROR_CODES(X)                    \
    X(Ok, 0)                                     \
    /* exported interface */                     \
    X(ProtocolNotCreated, 0x10001)               \
    X(ProtocolAlreadyCreated, 0x10002)           \
    X(UnknownProtocolType, 0x10003)              \
    X(InvalidArgument, 0x10004)                  \
    /* bridge protocol */                        \
    X(BridgeLoadFailed, 0x20001)                 \
    X(BridgeNotLoaded, 0x20002)                  \
    X(BridgeDeviceInitFailed, 0x20003)           \
    X(GraphicsInterfaceMissing, 0x20004)         \
    X(GraphicsNotInitialized, 0x20005)           \
    X(UnsupportedRenderer, 0x20006)              \
    X(ConnectionStateReadFailed, 0x20008)        \
    X(ApplicationOutputWriteFailed, 0x20009)     \
    X(AudioWriteFailed, 0x2000A)                 \
    X(RequestedFrameReadFailed, 0x2000B)         \
    X(FrameWriteFailed, 0x2000C)                 \
    X(TextureUnavailable, 0x2000D)               \
    X(TextureWriteFailed, 0x2000E)               \
    X(PublishFailed, 0x2000F)                    \
    /* mock protocol */                          \
    X(MockNotLoaded, 0x30001)                    \
    /* frame queue */                            \
    X(FrameEnqueueFailed, 0xA0002)

#define MURVEN_ERROR_CODE_ENUMERATOR(name, value) name = value,
typedef enum ErrorCode MURVEN_ENUM_BASE(uint32_t) {
    MURVEN_ERROR_CODES(MURVEN_ERROR_CODE_ENUMERATOR)
} ErrorCode;
#undef MURVEN_ERROR_CODE_ENUMERATOR

/* Protocol types accepted by CreateCaptureProtocol. */
enum { MurvenProtocolBridge = 0, MurvenProtocolMock = 1 };

/* Which of a camera's two textures a texture record describes. */
typedef enum TextureKind MURVEN_ENUM_BASE(int32_t) { Color = 0, Depth = 1 } TextureKind;
/* clang-format on */

/* One camera of a submitted frame: 144 bytes, 4-byte aligned, no padding. */
typedef struct CameraDesc {
    int32_t id;
    int32_t frameIndex;
    int32_t width;
    int32_t height;
    int32_t projectionType;
    float projectionMatrix[16];
    float nearClipPlane;
    float farClipPlane;
    float verticalFov;
    float orthographicSize;
    float positionLocal[3];
    float rotationLocal[4];
    float lossyScale[3];
    int32_t depthEncodingType;
} CameraDesc;

/* One requested camera pose: the first 128 bytes of CameraDesc, then depthEncodingType. */
typedef struct RequestedCamera {
    int32_t id;
    int32_t frameIndex;
    int32_t width;
    int32_t height;
    int32_t projectionType;
    float projectionMatrix[16];
    float nearClipPlane;
    float farClipPlane;
    float verticalFov;
    float orthographicSize;
    float positionLocal[3];
    float rotationLocal[4];
    int32_t depthEncodingType;
} RequestedCamera;

/* What the companion application asks for. `cameras` points into storage owned by the
 * Capture and stays valid until the next GetRequestedFrame on it or DestroyCapture;
 * only `cameraCount` says how many entries are valid. */
typedef struct RequestedFrame {
    int32_t sessionId;
    int32_t targetFrameRate;
    int32_t frameBufferLength;
    const RequestedCamera* cameras;
    int32_t cameraCount;
} RequestedFrame;

/* The game's identification texts; all seven must be non-null NUL-terminated texts. */
typedef struct ApplicationOutput {
    const char* engineName;
    const char* engineVersion;
    const char* applicationName;
    const char* applicationVersion;
    const char* graphicsApi;
    const char* sdkId;
    const char* sdkVersion;
} ApplicationOutput;

/* The textures of one camera, by their ids in the frame's resource context. */
typedef struct TextureBinding {
    uint32_t cameraIndex;
    uint32_t colorTextureId;
    uint32_t depthTextureId;
} TextureBinding;

/* One frame as the script thread describes it. Everything is copied by
 * SubmitRenderFrame except `context`, which must outlive the queued frame. */
typedef struct RenderFrame {
    int32_t sessionId;
    const CameraDesc* cameras;
    int32_t cameraCount;
    const char* metadata;
    MurvenResourceContext* context;
    const TextureBinding* bindings;
    uint32_t bindingCount;
} RenderFrame;

/* The opaque capture handle. */
typedef struct Capture Capture;

/* Unity's render-event-with-data form: the function GetRenderEventFunc returns. */
typedef void(MURVEN_CAPTURE_CALL* MurvenRenderEventFunc)(int eventId, void* data);

/* Called by Unity. */
MURVEN_CAPTURE_API void MURVEN_CAPTURE_CALL UnityPluginLoad(struct IUnityInterfaces* unityInterfaces);
MURVEN_CAPTURE_API void MURVEN_CAPTURE_CALL UnityRenderingExtEvent(int eventType, void* data);

/* The protocol: one per process. */
MURVEN_CAPTURE_API ErrorCode CreateCaptureProtocol(int32_t protocolType);
MURVEN_CAPTURE_API ErrorCode DestroyCaptureProtocol(void);
MURVEN_CAPTURE_API bool IsCaptureProtocolCreated(void);
MURVEN_CAPTURE_API bool IsConnected(ErrorCode* error);
MURVEN_CAPTURE_API ErrorCode SetApplicationOutput(const ApplicationOutput* output);
MURVEN_CAPTURE_API ErrorCode SetAudio(const float* samples, uint32_t sampleCount);
MURVEN_CAPTURE_API ErrorCode GetRequestedFrame(Capture* capture, RequestedFrame* out);

/* Captures and their frames. */
MURVEN_CAPTURE_API Capture* CreateCapture(ErrorCode* error);
MURVEN_CAPTURE_API void DestroyCapture(Capture* capture);
MURVEN_CAPTURE_API MurvenResourceContext* GetResourceContext(Capture* capture);
MURVEN_CAPTURE_API ErrorCode SubmitRenderFrame(Capture* capture, const RenderFrame* frame);
MURVEN_CAPTURE_API MurvenRenderEventFunc GetRenderEventFunc(void);

#ifdef __cplusplus
} /* extern "C" */
#  define MURVEN_STATIC_ASSERT static_assert
#  include <cstddef>
#else
#  include <stddef.h>
#  define MURVEN_STATIC_ASSERT _Static_assert
#endif

MURVEN_STATIC_ASSERT(sizeof(ErrorCode) == 4, "ErrorCode is 32 bits");
MURVEN_STATIC_ASSERT(sizeof(TextureKind) == 4, "TextureKind is 32 bits");
MURVEN_STATIC_ASSERT(sizeof(CameraDesc) == 144, "CameraDesc is 144 bytes");
MURVEN_STATIC_ASSERT(offsetof(CameraDesc, projectionMatrix) == 20, "CameraDesc layout");
MURVEN_STATIC_ASSERT(offsetof(CameraDesc, lossyScale) == 128, "CameraDesc layout");
MURVEN_STATIC_ASSERT(offsetof(CameraDesc, depthEncodingType) == 140, "CameraDesc layout");
MURVEN_STATIC_ASSERT(sizeof(RequestedCamera) == 132, "RequestedCamera is 132 bytes");
MURVEN_STATIC_ASSERT(offsetof(RequestedCamera, depthEncodingType) == 128, "RequestedCamera layout");
MURVEN_STATIC_ASSERT(sizeof(RequestedFrame) == 32, "RequestedFrame is 32 bytes");
MURVEN_STATIC_ASSERT(offsetof(RequestedFrame, cameras) == 16, "RequestedFrame padding at 12");
MURVEN_STATIC_ASSERT(offsetof(RequestedFrame, cameraCount) == 24, "RequestedFrame layout");
MURVEN_STATIC_ASSERT(sizeof(ApplicationOutput) == 56, "ApplicationOutput is 56 bytes");
MURVEN_STATIC_ASSERT(offsetof(ApplicationOutput, sdkVersion) == 48, "ApplicationOutput layout");
MURVEN_STATIC_ASSERT(sizeof(TextureBinding) == 12, "TextureBinding is 12 bytes");
MURVEN_STATIC_ASSERT(sizeof(RenderFrame) == 56, "RenderFrame is 56 bytes");
MURVEN_STATIC_ASSERT(offsetof(RenderFrame, cameras) == 8, "RenderFrame padding at 4");
MURVEN_STATIC_ASSERT(offsetof(RenderFrame, cameraCount) == 16, "RenderFrame layout");
MURVEN_STATIC_ASSERT(offsetof(RenderFrame, metadata) == 24, "RenderFrame padding at 20");
MURVEN_STATIC_ASSERT(offsetof(RenderFrame, context) == 32, "RenderFrame layout");
MURVEN_STATIC_ASSERT(offsetof(RenderFrame, bindings) == 40, "RenderFrame layout");
MURVEN_STATIC_ASSERT(offsetof(RenderFrame, bindingCount) == 48, "RenderFrame layout");

#undef MURVEN_STATIC_ASSERT
#undef MURVEN_ENUM_BASE

#endif /* MURVEN_CAPTURE_H */
