/*
 * Parses JSON text into a tree of Json values by recursive descent. JsonParser moves one cursor
 * through the text: Value looks at the next character and hands over to Object, Array or Text,
 * which call back for nested values. A false result travels straight up, and Json::Parse then
 * discards the partial tree. Lookups on the finished tree give a Null value for anything absent,
 * so they can be chained without checks.
 */
#include "tests/support/json.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

class JsonParser {
public:
    explicit JsonParser(const std::string& s) : s_(s) {}

    bool ParseDocument(Json& out) {
        if (!Value(out, 0)) return false;
        Space();
        // Only white space may follow the value, so "1 2" is rejected.
        return p_ == s_.size();
    }

private:
    void Space() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
    }
    bool Literal(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        // compare stops at the end of the text, so a cut-off "tru" is just a mismatch. What
        // follows the word isn't checked here: in "truex" the caller trips over the x.
        if (s_.compare(p_, n, word) != 0) return false;
        p_ += n;
        return true;
    }
    bool Value(Json& out, int depth) {
        // Bounds the recursion so that deeply nested input fails instead of exhausting the stack.
        // The outermost value has depth 0.
        if (depth > 200) return false;
        Space();
        if (p_ >= s_.size()) return false;
        char c = s_[p_];
        if (c == '{') return Object(out, depth);
        if (c == '[') return Array(out, depth);
        if (c == '"') {
            out.type_ = Json::Type::String;
            return Text(out.string_);
        }
        if (Literal("true")) {
            out.type_ = Json::Type::Bool;
            out.boolean_ = true;
            return true;
        }
        if (Literal("false")) {
            out.type_ = Json::Type::Bool;
            return true;
        }
        if (Literal("null")) return true;
        const char* start = s_.c_str() + p_;
        char* end = nullptr;
        out.number_ = std::strtod(start, &end);
        // Any character that starts no known value ends up here, because strtod consumes nothing.
        // What counts as a number is strtod's choice, which is wider than JSON's.
        if (end == start) return false;
        out.type_ = Json::Type::Number;
        p_ += size_t(end - start);
        return true;
    }
    bool Object(Json& out, int depth) {
        out.type_ = Json::Type::Object;
        ++p_;
        Space();
        // The empty object is handled before the loop. After a comma the loop insists on a quoted
        // key, so {"a":1,} fails.
        if (p_ < s_.size() && s_[p_] == '}') return ++p_, true;
        for (;;) {
            Space();
            std::string key;
            if (p_ >= s_.size() || s_[p_] != '"' || !Text(key)) return false;
            Space();
            if (p_ >= s_.size() || s_[p_++] != ':') return false;
            if (!Value(out.members_[key], depth + 1)) return false;
            Space();
            if (p_ >= s_.size()) return false;
            if (s_[p_] == ',') {
                ++p_;
                continue;
            }
            return s_[p_++] == '}';
        }
    }
    bool Array(Json& out, int depth) {
        out.type_ = Json::Type::Array;
        ++p_;
        Space();
        if (p_ < s_.size() && s_[p_] == ']') return ++p_, true;
        for (;;) {
            out.items_.emplace_back();
            // The nested call appends to the new element's own items, not to this vector, so the
            // reference to the last element stays valid.
            if (!Value(out.items_.back(), depth + 1)) return false;
            Space();
            if (p_ >= s_.size()) return false;
            if (s_[p_] == ',') {
                ++p_;
                continue;
            }
            return s_[p_++] == ']';
        }
    }
    void Utf8(std::string& out, unsigned cp) {
        // Four hex digits reach 0xFFFF at most, so three bytes are the longest form. For example
        // 0xE9 becomes C3 A9.
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6);
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | cp >> 12);
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    bool Text(std::string& out) {
        // Callers have already seen the opening quote, so it is stepped over unchecked.
        ++p_;
        while (p_ < s_.size()) {
            char c = s_[p_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p_ >= s_.size()) return false;
            char e = s_[p_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (p_ + 4 > s_.size()) return false;
                    Utf8(out, unsigned(std::strtoul(s_.substr(p_, 4).c_str(), nullptr, 16)));
                    p_ += 4;
                    break;
                }
                // Covers the escaped quote, backslash and slash; an unknown escape keeps its
                // letter and loses the backslash.
                default: out += e; break;
            }
        }
        // The text ended before a closing quote.
        return false;
    }

    // A reference, not a copy: the text must outlive the parser.
    const std::string& s_;
    size_t p_ = 0;
};

Json Json::Parse(const std::string& text, bool* ok) {
    Json out;
    JsonParser parser(text);
    bool good = parser.ParseDocument(out);
    if (!good) out = Json();
    if (ok) *ok = good;
    return out;
}

Json Json::ParseFile(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // A file that can't be opened leaves the text empty, which fails to parse, so the caller sees
    // Null and ok false.
    return Parse(ss.str(), ok);
}

const Json& Json::operator[](size_t i) const {
    // One shared Null lasts for the whole program, so the returned reference stays valid. Values
    // that aren't arrays have no items and end up here too.
    static const Json null;
    return i < items_.size() ? items_[i] : null;
}

const Json& Json::operator[](const std::string& key) const {
    static const Json null;
    // find leaves the map unchanged, where the map's own operator[] would insert the missing key
    // and can't be used on a const object.
    auto it = members_.find(key);
    return it == members_.end() ? null : it->second;
}
