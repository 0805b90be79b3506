// What reached the stand-in bridge, as JSON: every published frame with each of its
// values decoded by its value kind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bridge_controls.h"

namespace host {

// One stored value as JSON: integers, floats, float arrays, texts, texture records as
// objects with their fields. A value whose size does not fit its kind is written raw
// ({"kind", "size", "hex"}) rather than misread.
void AppendDecodedValue(std::string& out, std::span<const unsigned char> bytes, uint32_t kind);

// {"frames": [{"index", "event", "channel", "values": {key: value, ...}}, ...]}. `events[i]`
// is the frame whose render event published frame i (null for an event of no frame, or
// when the list is shorter).
std::string PublishedFramesJson(const BridgeControls& bridge, std::span<const std::optional<int32_t>> events);

// False with `error` set when the file cannot be written.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace host
