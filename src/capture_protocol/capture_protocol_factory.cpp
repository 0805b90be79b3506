/*
 * Maps a raw integer to a protocol object the caller owns; only the bridge is given the schema's
 * source name, and an unlisted number yields an error value, not a null pointer.
 */
#include "capture_protocol/capture_protocol_factory.h"

#include <string>

#include "capture_protocol/bridge_key_schema.h"
#include "capture_protocol/capture_protocol_bridge.h"
#include "capture_protocol/capture_protocol_mock.h"

std::expected<std::unique_ptr<CaptureProtocol>, ErrorCode> CreateProtocol(int32_t protocolType) {
    switch (protocolType) {
        case MurvenProtocolBridge:
            return std::make_unique<CaptureProtocolBridge>(std::string(bridge_protocol::schema::kSourceName));
        case MurvenProtocolMock: return std::make_unique<CaptureProtocolMock>();
        default: return std::unexpected(UnknownProtocolType);
    }
}
