#include "error_names.h"

#include <charconv>

namespace host {

std::string ErrorName(ErrorCode code) {
    switch (code) {
        case Ok: return "Ok";
        case ProtocolNotCreated: return "ProtocolNotCreated";
        case ProtocolAlreadyCreated: return "ProtocolAlreadyCreated";
        case UnknownProtocolType: return "UnknownProtocolType";
        case InvalidArgument: return "InvalidArgument";
        case BridgeLoadFailed: return "BridgeLoadFailed";
        case BridgeNotLoaded: return "BridgeNotLoaded";
        case BridgeDeviceInitFailed: return "BridgeDeviceInitFailed";
        case GraphicsInterfaceMissing: return "GraphicsInterfaceMissing";
        case GraphicsNotInitialized: return "GraphicsNotInitialized";
        case UnsupportedRenderer: return "UnsupportedRenderer";
        case ConnectionStateReadFailed: return "ConnectionStateReadFailed";
        case ApplicationOutputWriteFailed: return "ApplicationOutputWriteFailed";
        case AudioWriteFailed: return "AudioWriteFailed";
        case RequestedFrameReadFailed: return "RequestedFrameReadFailed";
        case FrameWriteFailed: return "FrameWriteFailed";
        case TextureUnavailable: return "TextureUnavailable";
        case TextureWriteFailed: return "TextureWriteFailed";
        case PublishFailed: return "PublishFailed";
        case MockNotLoaded: return "MockNotLoaded";
        case FrameEnqueueFailed: return "FrameEnqueueFailed";
    }
    char digits[16] = {};
    auto result = std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(code), 16);
    return "ErrorCode(0x" + std::string(digits, result.ptr) + ")";
}

}  // namespace host
