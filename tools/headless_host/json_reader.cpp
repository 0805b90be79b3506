/*
 * Parses JSON text into a tree of values by recursive descent. Parse hands the text to a parser
 * that walks it once with a single position; the first character of each value picks the routine
 * for it, and arrays and objects call back for their contents with a depth count that limits
 * recursion. The first error ends the parse and is passed up unchanged through every level, with
 * its line and column worked out at that moment. Finished values are built through the factory
 * functions, which pair a type tag with its content.
 */
#include "json_reader.h"

#include <charconv>
#include <cmath>

namespace host::json {

// This and the factories below set the type and the one field that belongs to it; the other fields
// keep their defaults. Null has no factory, as the parser uses a default-constructed Value for it.
Value Value::Bool(bool b) {
    Value v;
    v.type_ = Type::Bool;
    v.bool_ = b;
    return v;
}
Value Value::Number(double n) {
    Value v;
    v.type_ = Type::Number;
    v.number_ = n;
    return v;
}
Value Value::String(std::string s) {
    Value v;
    v.type_ = Type::String;
    v.string_ = std::move(s);
    return v;
}
Value Value::Array(std::vector<Value> items) {
    Value v;
    v.type_ = Type::Array;
    v.items_ = std::move(items);
    return v;
}
Value Value::Object(std::vector<std::pair<std::string, Value>> members) {
    Value v;
    v.type_ = Type::Object;
    v.members_ = std::move(members);
    return v;
}

// A linear search in text order, so with a repeated name the first member wins: for {"a":1,"a":2}
// it finds 1. The pointer refers into this value and is good just as long as the value lives
// unchanged. Null means there is no such member.
const Value* Value::Find(std::string_view name) const {
    for (const auto& [key, value] : members_)
        if (key == name) return &value;
    return nullptr;
}

std::string ParseError::ToString() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

namespace {

// The position never passes the end of the text; substr and the remaining-length subtraction in
// Hex4 rely on that. Each Parse routine starts on the first character of its item and, on success,
// leaves the position just after the last.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::expected<Value, ParseError> Document() {
        auto value = ParseValue(0);
        if (!value) return value;
        SkipSpace();
        // Exactly one value is allowed, so "1 2" fails at the 2. Empty text has already failed in
        // ParseValue.
        if (pos_ != text_.size()) return Fail("unexpected text after the value");
        return value;
    }

private:
    // Counts lines and columns from the start of the text, which costs time on an error alone and
    // keeps the normal path free of bookkeeping. In "[1,\n x" the x is at column 2 of the next
    // line. Columns count bytes, so a two-byte UTF-8 character moves them by two.
    std::unexpected<ParseError> Fail(std::string message) const {
        ParseError error;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++error.line;
                error.column = 1;
            } else {
                ++error.column;
            }
        }
        error.message = std::move(message);
        return std::unexpected(std::move(error));
    }

    void SkipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Moves on just when the whole word matches. Near the end substr returns a shorter piece,
    // which does not match, so nothing is read past the text. "truex" does match "true"; the
    // caller then rejects the x.
    bool Literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // depth is the number of arrays and objects already open around this value, 0 at the top.
    std::expected<Value, ParseError> ParseValue(std::size_t depth) {
        SkipSpace();
        if (pos_ >= text_.size()) return Fail("unexpected end of text");
        const char c = text_[pos_];
        if (c == '{' || c == '[') {
            // Checked before recursing, so hostile or broken nesting ends in an error instead of
            // using up the stack. kMaxDepth levels are accepted and the next opening bracket
            // fails.
            if (depth >= kMaxDepth) return Fail("nesting deeper than " + std::to_string(kMaxDepth));
            return c == '{' ? ParseObject(depth + 1) : ParseArray(depth + 1);
        }
        if (c == '"') {
            auto s = ParseString();
            if (!s) return std::unexpected(s.error());
            return Value::String(std::move(*s));
        }
        if (Literal("true")) return Value::Bool(true);
        if (Literal("false")) return Value::Bool(false);
        if (Literal("null")) return Value();
        if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber();
        return Fail(std::string("unexpected character '") + c + "'");
    }

    // Scans the characters against the grammar first, then converts exactly the scanned span.
    std::expected<Value, ParseError> ParseNumber() {
        // The JSON grammar is stricter than from_chars: no leading '+', no leading zeros,
        // digits on both sides of the point.
        const std::size_t start = pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (text_[pos_] == '-') ++pos_;
        const std::size_t intStart = pos_;
        const std::size_t intDigits = digits();
        if (intDigits == 0) return Fail("a number needs digits");
        // intStart lies after the minus sign, so "-01" is refused like "01", while "0" and "0.5"
        // pass because their integer part is one digit.
        if (intDigits > 1 && text_[intStart] == '0') return Fail("a number may not start with 0");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) return Fail("digits must follow the decimal point");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) return Fail("digits must follow the exponent");
        }
        double number = 0;
        const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, number);
        // "1e999" has valid grammar but does not fit a double. The position goes back to the start
        // so that the error points at the number and not behind it.
        if (ec != std::errc() || end != text_.data() + pos_ || !std::isfinite(number)) {
            pos_ = start;
            return Fail("number out of range");
        }
        return Value::Number(number);
    }

    // Splits the code point into groups of six bits behind a lead byte that tells the length:
    // 0x20AC becomes E2 82 AC. The caller must have ruled out surrogates, as they are not checked
    // here.
    static void AppendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // from_chars stops quietly at the first character that is not a hex digit, so the end pointer
    // is compared too: "12G4" would otherwise be read as 0x12.
    std::expected<uint32_t, ParseError> Hex4() {
        if (text_.size() - pos_ < 4) return Fail("\\u needs four hex digits");
        uint32_t value = 0;
        const auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
        if (ec != std::errc() || end != text_.data() + pos_ + 4) return Fail("\\u needs four hex digits");
        pos_ += 4;
        return value;
    }

    // Expects the position on the opening quote, which it skips without looking. Bytes outside
    // escapes are copied as they stand, with no check that they form valid UTF-8.
    std::expected<std::string, ParseError> ParseString() {
        ++pos_;  // the opening quote
        std::string out;
        while (true) {
            if (pos_ >= text_.size()) return Fail("unterminated string");
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            // Where char is signed, bytes of 0x80 and above are negative; without the cast,
            // non-ASCII text would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in string");
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            if (++pos_ >= text_.size()) return Fail("unterminated escape");
            const char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto unit = Hex4();
                    if (!unit) return std::unexpected(unit.error());
                    uint32_t cp = *unit;
                    // Code points above 0xFFFF are written as two escapes, a high and a low
                    // surrogate. The low one must follow directly, or the string is refused.
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (!Literal("\\u")) return Fail("unpaired surrogate");
                        auto low = Hex4();
                        if (!low) return std::unexpected(low.error());
                        if (*low < 0xDC00 || *low > 0xDFFF) return Fail("unpaired surrogate");
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200
                        // = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return Fail("unpaired surrogate");
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                // Steps back onto the unknown letter so that the error position names it.
                default: --pos_; return Fail(std::string("unknown escape \\") + e);
            }
        }
    }

    // depth already includes this array and is passed on unchanged to its items.
    std::expected<Value, ParseError> ParseArray(std::size_t depth) {
        ++pos_;
        std::vector<Value> items;
        SkipSpace();
        // The empty array is settled before the loop. Inside it a value must follow each comma, so
        // "[1,]" fails at the bracket.
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return Value::Array(std::move(items));
        }
        while (true) {
            auto item = ParseValue(depth);
            if (!item) return item;
            items.push_back(std::move(*item));
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return Value::Array(std::move(items));
            }
            return Fail("expected ',' or ']'");
        }
    }

    // Members keep their order in the text, and repeated names are all stored; which one counts is
    // decided by Find.
    std::expected<Value, ParseError> ParseObject(std::size_t depth) {
        ++pos_;
        std::vector<std::pair<std::string, Value>> members;
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return Value::Object(std::move(members));
        }
        while (true) {
            SkipSpace();
            // ParseString does not check for the opening quote, so it is checked here. This also
            // refuses a trailing comma, as in {"a":1,}.
            if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("expected a member name");
            auto name = ParseString();
            if (!name) return std::unexpected(name.error());
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("expected ':'");
            ++pos_;
            auto value = ParseValue(depth);
            if (!value) return value;
            members.emplace_back(std::move(*name), std::move(*value));
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return Value::Object(std::move(members));
            }
            return Fail("expected ',' or '}'");
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Strings are copied into the result, so the text needs to stay valid just for the duration of the
// call.
std::expected<Value, ParseError> Parse(std::string_view text) { return Parser(text).Document(); }

}  // namespace host::json
