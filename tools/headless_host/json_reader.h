// A small JSON reader for the host's input files. It reads all of RFC 8259 that such
// files use: objects, arrays, numbers, strings with escapes, true, false and null.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::json {

class Value {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Value() = default;
    static Value Bool(bool b);
    static Value Number(double n);
    static Value String(std::string s);
    static Value Array(std::vector<Value> items);
    static Value Object(std::vector<std::pair<std::string, Value>> members);

    Type type() const { return type_; }
    bool IsNumber() const { return type_ == Type::Number; }
    bool AsBool() const { return bool_; }
    double AsNumber() const { return number_; }
    const std::string& AsString() const { return string_; }
    const std::vector<Value>& Items() const { return items_; }
    const std::vector<std::pair<std::string, Value>>& Members() const { return members_; }
    // The member with this name, or null when absent or when this is not an object.
    const Value* Find(std::string_view name) const;

private:
    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> members_;
};

// Where and why a document was refused.
struct ParseError {
    std::size_t line = 1;
    std::size_t column = 1;
    std::string message;
    std::string ToString() const;
};

// The whole text must be one value, with nothing but white space after it. Nesting is
// limited so that a hostile file cannot exhaust the stack.
std::expected<Value, ParseError> Parse(std::string_view text);

inline constexpr std::size_t kMaxDepth = 64;

}  // namespace host::json
