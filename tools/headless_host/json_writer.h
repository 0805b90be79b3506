// Pieces of JSON output: escaped texts and numbers that read back to the same value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::json {

// A quoted JSON string. Valid UTF-8 passes through; a text that is not valid UTF-8 has
// each byte from 0x80 up written as \u00XX so that the output stays valid JSON.
void AppendQuoted(std::string& out, std::string_view text);

// The shortest decimal that reads back to the same float; non-finite values, which JSON
// cannot hold, are written as the strings "NaN", "Infinity" and "-Infinity".
void AppendFloat(std::string& out, float value);
void AppendInt(std::string& out, int64_t value);

}  // namespace host::json
