// What reached the stand-in bridge, as JSON: every published frame with each of its
// values decoded by its value kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "stand_in_bridge.h"

namespace host {

// One stored value as JSON: integers, floats, float arrays, texts, texture records as
// objects with their fields. A value whose size does not fit its kind is written raw
// ({"kind", "size", "hex"}) rather than misread.
void AppendDecodedValue(std::string& out, std::span<const unsigned char> bytes, uint32_t kind);

// {"frames": [{"index", "channel", "values": {key: value, ...}}, ...]}
std::string PublishedFramesJson(const StandInBridge& bridge);

// False with `error` set when the file cannot be written.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace host
