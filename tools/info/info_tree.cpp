/*
 * Prints a tree of nodes as JSON or as indented text, either whole or piece by piece. Both writers
 * walk the nodes recursively and end in PrintScalar, which picks the string escaping and the word
 * for null. In text form IsFlat decides whether a value stays on its key's line or opens an
 * indented block. The stream class reuses these printers and keeps only the punctuation state, so
 * its calls must come in order: Fields, or BeginList, Item and EndList, as often as needed, then
 * End.
 */
#include "tools/info/info_tree.h"

#include <cstdlib>
#include <utility>

namespace {

// Bytes that are not valid UTF-8 are written as the code point of the
// byte, so the document stays valid whatever a movie's strings hold.
void JsonString(FILE* out, const std::string& s) {
    std::fputc('"', out);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            std::fputc('\\', out);
            std::fputc(c, out);
        } else if (c < 0x20 || c == 0x7F) {
            std::fprintf(out, "\\u%04x", c);
        } else if (c < 0x80) {
            std::fputc(c, out);
        } else {
            size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            bool valid = len > 0 && i + len <= n;
            for (size_t k = 1; valid && k < len; ++k) valid = (p[i + k] & 0xC0) == 0x80;
            if (valid) {
                std::fwrite(p + i, 1, len, out);
                // The loop's own ++i covers the last byte of the sequence.
                i += len - 1;
            } else {
                std::fprintf(out, "\\u%04x", c);
            }
        }
    }
    std::fputc('"', out);
}

// Text output shows control characters escaped so a record stays on its line.
void TextString(FILE* out, const std::string& s) {
    std::fputc('"', out);
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            std::fprintf(out, "\\%c", c);
        else if (c < 0x20 || c == 0x7F)
            std::fprintf(out, "\\x%02x", c);
        else
            std::fputc(c, out);
    }
    std::fputc('"', out);
}

void Indent(FILE* out, int n) {
    for (int i = 0; i < n; ++i) std::fputs("  ", out);
}

}  // namespace

// Callers send containers elsewhere first, so the default case is reached only by Null. Bool keeps
// its value in int_. Floats keep six significant digits: 1234567.0 prints as 1.23457e+06.
void InfoNode::PrintScalar(FILE* out, bool json) const {
    switch (kind_) {
        case Kind::String: json ? JsonString(out, text_) : TextString(out, text_); break;
        case Kind::Int: std::fprintf(out, "%lld", static_cast<long long>(int_)); break;
        case Kind::Float: std::fprintf(out, "%.6g", float_); break;
        case Kind::Bool: std::fputs(int_ ? "true" : "false", out); break;
        default: std::fputs(json ? "null" : "none", out); break;
    }
}

std::string InfoNode::ToJson() const {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    if (!out) return {};
    PrintJson(out);
    // buffer and size are sure to be current only once the stream is flushed or closed, so fclose
    // comes before the copy. The buffer is then ours to free.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

void InfoNode::PrintJson(FILE* out) const {
    if (IsScalar()) return PrintScalar(out, true);
    bool object = kind_ == Kind::Object;
    std::fputc(object ? '{' : '[', out);
    size_t n = object ? fields_.size() : items_.size();
    for (size_t i = 0; i < n; ++i) {
        if (i) std::fputc(',', out);
        if (object) {
            JsonString(out, fields_[i].first);
            std::fputc(':', out);
            fields_[i].second.PrintJson(out);
        } else {
            items_[i].PrintJson(out);
        }
    }
    std::fputc(object ? '}' : ']', out);
}

// A node without lists of objects prints on one line in text form.
bool InfoNode::IsFlat() const {
    if (kind_ == Kind::Array) {
        for (const auto& i : items_)
            if (!i.IsScalar()) return false;
        return true;
    }
    // Scalars have no fields and so count as flat. One list of objects deep down makes each node
    // above it non-flat.
    for (const auto& f : fields_)
        if (!f.second.IsScalar() && !f.second.IsFlat()) return false;
    return true;
}

// Nested objects get braces here, as in twips={xMin=0 xMax=11000}; PrintText writes the outermost
// flat object without them.
void InfoNode::PrintInline(FILE* out) const {
    if (IsScalar()) return PrintScalar(out, false);
    bool object = kind_ == Kind::Object;
    std::fputc(object ? '{' : '[', out);
    size_t n = object ? fields_.size() : items_.size();
    for (size_t i = 0; i < n; ++i) {
        if (i) std::fputs(object ? " " : ", ", out);
        if (object) {
            std::fprintf(out, "%s=", fields_[i].first.c_str());
            fields_[i].second.PrintInline(out);
        } else {
            items_[i].PrintInline(out);
        }
    }
    std::fputc(object ? '}' : ']', out);
}

// Objects print as "key: value" lines; flat values stay on their key's line
// and list items start with "-".
void InfoNode::PrintText(FILE* out, int indent) const {
    if (kind_ == Kind::Object) {
        for (const auto& [key, value] : fields_) {
            Indent(out, indent);
            std::fprintf(out, "%s:", key.c_str());
            if (value.IsFlat()) {
                std::fputc(' ', out);
                if (value.kind_ == Kind::Object) {
                    for (size_t i = 0; i < value.fields_.size(); ++i) {
                        if (i) std::fputc(' ', out);
                        std::fprintf(out, "%s=", value.fields_[i].first.c_str());
                        value.fields_[i].second.PrintInline(out);
                    }
                } else {
                    value.PrintInline(out);
                }
                std::fputc('\n', out);
            } else {
                std::fputc('\n', out);
                value.PrintText(out, indent + 1);
            }
        }
        return;
    }
    if (kind_ != Kind::Array) {
        PrintScalar(out, false);
        return;
    }
    // At indent 1, a frame with records prints its dash and flat fields at indent 1, the records
    // key on the next line at indent 2 and the records themselves at indent 3.
    for (const auto& item : items_) {
        Indent(out, indent);
        std::fputc('-', out);
        if (item.kind_ != Kind::Object) {
            std::fputc(' ', out);
            item.PrintInline(out);
            std::fputc('\n', out);
            continue;
        }
        // Flat fields first on the item's line, the rest below it.
        for (const auto& [k, v] : item.fields_) {
            if (!v.IsFlat()) continue;
            std::fprintf(out, " %s=", k.c_str());
            v.PrintInline(out);
        }
        std::fputc('\n', out);
        for (const auto& [k, v] : item.fields_) {
            if (v.IsFlat()) continue;
            Indent(out, indent + 1);
            std::fprintf(out, "%s:\n", k.c_str());
            v.PrintText(out, indent + 2);
        }
    }
}

// The first call opens the document and later ones write the comma, so this must run once before
// each top-level key.
void InfoStream::Separate() {
    std::fputc(open_ ? ',' : '{', out_);
    open_ = true;
}

// In JSON the node's own braces are left out, so that more fields can follow in the same document
// object.
void InfoStream::Fields(const InfoNode& object) {
    if (!json_) {
        object.PrintText(out_);
        return;
    }
    for (const auto& [key, value] : object.fields_) {
        Separate();
        JsonString(out_, key);
        std::fputc(':', out_);
        value.PrintJson(out_);
    }
}

// The caller must say up front whether the list is empty, because the text form puts [] on the
// key's line, just as the whole tree would. JSON needs no such hint.
void InfoStream::BeginList(const std::string& key, bool empty) {
    firstItem_ = true;
    if (json_) {
        Separate();
        JsonString(out_, key);
        std::fputs(":[", out_);
    } else {
        std::fprintf(out_, empty ? "%s: []\n" : "%s:\n", key.c_str());
    }
}

void InfoStream::Item(InfoNode item) {
    if (json_) {
        if (!firstItem_) std::fputc(',', out_);
        item.PrintJson(out_);
    } else {
        // A list of one prints as that item of the whole list would.
        InfoNode list = InfoNode::Array();
        list.Push(std::move(item));
        list.PrintText(out_, 1);
    }
    firstItem_ = false;
}

void InfoStream::EndList() {
    if (json_) std::fputc(']', out_);
}

// open_ is still false if nothing was written, and then both braces are needed.
void InfoStream::End() {
    if (json_) std::fputs(open_ ? "}\n" : "{}\n", out_);
}
