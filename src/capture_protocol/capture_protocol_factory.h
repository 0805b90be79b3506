#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "capture_protocol/capture_protocol.h"

// A new, unloaded protocol of the given type, or UnknownProtocolType.
std::expected<std::unique_ptr<CaptureProtocol>, ErrorCode> CreateProtocol(int32_t protocolType);
