// A small ordered tree of facts that the tools print either as indented
// text or as one JSON document, so each fact is described once.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class InfoNode {
public:
    enum class Kind { Object, Array, String, Int, Float, Bool, Null };

    InfoNode() : kind_(Kind::Object) {}
    static InfoNode Array() { return InfoNode(Kind::Array); }
    static InfoNode Null() { return InfoNode(Kind::Null); }
    static InfoNode Str(std::string s) {
        InfoNode n(Kind::String);
        n.text_ = std::move(s);
        return n;
    }
    static InfoNode Int(int64_t v) {
        InfoNode n(Kind::Int);
        n.int_ = v;
        return n;
    }
    static InfoNode Float(double v) {
        InfoNode n(Kind::Float);
        n.float_ = v;
        return n;
    }
    static InfoNode Bool(bool v) {
        InfoNode n(Kind::Bool);
        // A bool shares int_ with the integers, as 0 or 1; only kind_ tells them apart.
        n.int_ = v;
        return n;
    }

    // Object fields, in insertion order.
    InfoNode& Set(const std::string& key, InfoNode value) {
        // Keys are not looked up first, so setting one twice stores two fields. The returned
        // reference points into fields_ and holds until the next Set, Object or List on this same
        // node, which may move the storage.
        fields_.emplace_back(key, std::move(value));
        return fields_.back().second;
    }
    InfoNode& Set(const std::string& key, const std::string& v) { return Set(key, Str(v)); }
    // Without this overload a string literal would turn into a bool, because that standard
    // conversion beats the user-defined one to std::string. Null is stored as empty text.
    InfoNode& Set(const std::string& key, const char* v) { return Set(key, Str(v ? v : "")); }
    InfoNode& Set(const std::string& key, int64_t v) { return Set(key, Int(v)); }
    InfoNode& Set(const std::string& key, int32_t v) { return Set(key, Int(v)); }
    // Widened to int64_t, so 4294967295 stays positive.
    InfoNode& Set(const std::string& key, uint32_t v) { return Set(key, Int(v)); }
    InfoNode& Set(const std::string& key, double v) { return Set(key, Float(v)); }
    InfoNode& Set(const std::string& key, bool v) { return Set(key, Bool(v)); }
    InfoNode& Object(const std::string& key) { return Set(key, InfoNode()); }
    InfoNode& List(const std::string& key) { return Set(key, Array()); }
    // Array items.
    InfoNode& Push(InfoNode value) {
        items_.push_back(std::move(value));
        return items_.back();
    }

    void PrintJson(FILE* out) const;
    std::string ToJson() const;
    void PrintText(FILE* out, int indent = 0) const;

private:
    friend class InfoStream;
    explicit InfoNode(Kind k) : kind_(k) {}
    bool IsScalar() const { return kind_ != Kind::Object && kind_ != Kind::Array; }
    bool IsFlat() const;
    void PrintScalar(FILE* out, bool json) const;
    void PrintInline(FILE* out) const;

    Kind kind_;
    std::string text_;
    int64_t int_ = 0;
    double float_ = 0;
    std::vector<std::pair<std::string, InfoNode>> fields_;
    std::vector<InfoNode> items_;
};

// Prints one document (an object) piece by piece, exactly as InfoNode would
// print it whole: fields, and lists whose items come one at a time, so that
// a large document never has to be held at once.
class InfoStream {
public:
    InfoStream(FILE* out, bool json) : out_(out), json_(json) {}
    // Every field of an object, in order.
    void Fields(const InfoNode& object);
    // A list field whose items follow through Item; empty says it has none.
    void BeginList(const std::string& key, bool empty);
    void Item(InfoNode item);
    void EndList();
    // Closes the document.
    void End();

private:
    void Separate();
    FILE* out_;
    bool json_;
    bool open_ = false;       // the document's brace is written
    bool firstItem_ = true;   // in the current list
};
