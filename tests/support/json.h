// A small JSON reader for the outside fixtures' value.json and ast.json.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    // Parses a document; a Null value (and ok false) when it is malformed.
    static Json Parse(const std::string& text, bool* ok = nullptr);
    static Json ParseFile(const std::string& path, bool* ok = nullptr);

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }
    double Number() const { return number_; }
    int64_t Int() const { return int64_t(number_); }
    bool Bool() const { return boolean_; }
    const std::string& String() const { return string_; }
    size_t Size() const { return items_.size(); }
    const Json& operator[](size_t i) const;
    // Member by key; a Null value when absent.
    const Json& operator[](const std::string& key) const;
    const Json& operator[](const char* key) const { return (*this)[std::string(key)]; }
    bool Has(const std::string& key) const { return members_.count(key) != 0; }
    const std::vector<Json>& Items() const { return items_; }
    const std::map<std::string, Json>& Members() const { return members_; }

private:
    friend class JsonParser;
    Type type_ = Type::Null;
    double number_ = 0;
    bool boolean_ = false;
    std::string string_;
    std::vector<Json> items_;
    std::map<std::string, Json> members_;
};
