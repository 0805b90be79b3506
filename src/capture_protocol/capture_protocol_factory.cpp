#include "capture_protocol/capture_protocol_factory.h"

#include "capture_protocol/capture_protocol_bridge.h"
#include "capture_protocol/capture_protocol_mock.h"

std::expected<std::unique_ptr<CaptureProtocol>, ErrorCode> CreateProtocol(int32_t protocolType) {
    switch (protocolType) {
        case MurvenProtocolBridge:
            return std::make_unique<CaptureProtocolBridge>("game");
        case MurvenProtocolMock:
            return std::make_unique<CaptureProtocolMock>();
        default:
            return std::unexpected(UnknownProtocolType);
    }
}
