/*
 * Turns the small HTML dialect of text fields into styled characters in a single pass. The parser
 * goes through the text by index and hands each position to the markup, entity or plain character
 * step, which moves the index past what it used. Open tags form a stack of complete formats:
 * opening a tag copies the format on top and changes the copy, closing it drops back to an outer
 * one, and each character is written with the format then on top. Paragraph ends are held back as
 * a pending break until it is known what follows.
 */
#include "text/html_text.h"

#include <cstdlib>
#include <cstring>

namespace {

// None stands both for an unknown tag and for the base level at the bottom of the stack.
enum class Tag : uint8_t { None, P, Br, B, I, U, Font, A, Li, TextFormat, Span };

struct Level {
    Tag tag;
    VqTextFormat format;
    // Points into the HTML or at the base face's name, so both must outlive the parse.
    const char* face;  // the face's name (not NUL-terminated)
    int32_t faceLength;
};

// Only s is folded to lower case, so name must be given in lower case: "BR" matches "br".
bool NameIs(const char* s, int32_t n, const char* name) {
    const int32_t m = int32_t(std::strlen(name));
    if (n != m) return false;
    for (int32_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

Tag TagOf(const char* s, int32_t n) {
    static const struct {
        const char* name;
        Tag tag;
    } kTags[] = {{"p", Tag::P},       {"br", Tag::Br},   {"b", Tag::B},   {"i", Tag::I},
                 {"u", Tag::U},       {"font", Tag::Font}, {"a", Tag::A}, {"li", Tag::Li},
                 {"textformat", Tag::TextFormat}, {"span", Tag::Span}};
    for (const auto& t : kTags)
        if (NameIs(s, n, t.name)) return t.tag;
    return Tag::None;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One attribute of a tag's inside: name and value spans.
struct Attribute {
    const char* name;
    int32_t nameLength;
    const char* value;
    int32_t valueLength;
};

// The next attribute from s[i] up to end; false when there is none.
bool NextAttribute(const char* s, int32_t end, int32_t& i, Attribute& a) {
    while (i < end && (IsSpace(s[i]) || s[i] == '/')) ++i;
    if (i >= end) return false;
    a.name = s + i;
    while (i < end && !IsSpace(s[i]) && s[i] != '=' && s[i] != '/') ++i;
    a.nameLength = int32_t(s + i - a.name);
    while (i < end && IsSpace(s[i])) ++i;
    a.value = s + i;
    a.valueLength = 0;
    // An attribute without a value still counts, with an empty one. Each call that returns true
    // moves i forward, so a loop over the attributes ends.
    if (i >= end || s[i] != '=') return true;
    ++i;
    while (i < end && IsSpace(s[i])) ++i;
    if (i < end && (s[i] == '"' || s[i] == '\'')) {
        const char quote = s[i++];
        a.value = s + i;
        while (i < end && s[i] != quote) ++i;
        a.valueLength = int32_t(s + i - a.value);
        if (i < end) ++i;
    } else {
        // An unquoted value ends only at white space, so href=a/b keeps its slash.
        a.value = s + i;
        while (i < end && !IsSpace(s[i])) ++i;
        a.valueLength = int32_t(s + i - a.value);
    }
    return true;
}

// A decimal number of a span, with its sign; false for none.
bool Number(const char* s, int32_t n, int32_t& out, bool& relative) {
    char buffer[16];
    if (n <= 0 || n >= int32_t(sizeof buffer)) return false;
    // The span has no terminating NUL, which strtol needs, so it is copied. Up to 15 characters
    // fit, and trailing text is ignored: "12pt" gives 12.
    std::memcpy(buffer, s, size_t(n));
    buffer[n] = 0;
    relative = buffer[0] == '+' || buffer[0] == '-';
    char* stop = nullptr;
    const long v = std::strtol(buffer, &stop, 10);
    if (stop == buffer) return false;
    // The limit leaves room for callers to multiply by 20 to get twips.
    out = int32_t(v < -100000 ? -100000 : v > 100000 ? 100000 : v);
    return true;
}

// Takes only the form #RRGGBB: "#FF8000" gives 255, 128, 0. The alpha already in out is kept, and
// on failure out is left as it was.
bool Color(const char* s, int32_t n, VqColor& out) {
    if (n != 7 || s[0] != '#') return false;
    uint32_t v = 0;
    for (int32_t i = 1; i < 7; ++i) {
        const char c = s[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v << 4 | uint32_t(d);
    }
    out = VqColor{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), out.alpha};
    return true;
}

class Parser {
public:
    Parser(const char* html, int32_t length, VqFaceResolver* faces, VqStyledText& out, VqTArray<VqHtmlLink>* links)
        : s_(html), n_(length), faces_(faces), out_(out), links_(links) {}

    // The base level at index 0 is never closed, so there is always a current format. False means
    // that a character could not be added to the output.
    bool Run(const VqTextFormat& base, const char* baseFace) {
        Level& first = stack_[0];
        first = Level{Tag::None, base, baseFace, int32_t(std::strlen(baseFace))};
        depth_ = 1;
        for (int32_t i = 0; i < n_;) {
            const bool ok = s_[i] == '<' ? MarkUp(i) : s_[i] == '&' ? Entity(i) : Character(i);
            if (!ok) return false;
        }
        return true;
    }

private:
    VqTextFormat& Current() { return stack_[depth_ - 1].format; }

    // The break owed by a closed paragraph is written only once more text comes: "<p>a</p>b" gives
    // a, newline, b, while "<p>a</p>" alone gives just a, with no empty line after it.
    bool Emit(uint32_t code) {
        if (pendingBreak_ && code != '\n') {
            pendingBreak_ = false;
            if (!out_.Add('\n', Current())) return false;
        }
        return out_.Add(code, Current());
    }

    // A paragraph starts: whatever came before ends on its own line.
    bool StartParagraph() {
        // The check on the last character takes over from the pending break, so "<p>a</p><p>b</p>"
        // has one newline between a and b, and a leading paragraph has none before it.
        pendingBreak_ = false;
        if (out_.Count() > 0 && out_.Last() != '\n') return out_.Add('\n', Current());
        return true;
    }

    bool Character(int32_t& i) {
        uint32_t code = VqNextUtf8(s_, n_, i);
        if (code == '\r') {
            // A CR LF pair counts as one line break, and so does a lone CR.
            if (i < n_ && s_[i] == '\n') ++i;
            code = '\n';
        }
        return Emit(code);
    }

    // Decodes a reference whose name has at most ten characters and ends in a semicolon. For
    // anything else the ampersand is written as text and reading goes on right after it, so "a &
    // b" comes through unchanged.
    bool Entity(int32_t& i) {
        static const struct {
            const char* name;
            uint32_t code;
        } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
        int32_t end = i + 1;
        while (end < n_ && end - i <= 10 && s_[end] != ';' && s_[end] != '&' && s_[end] != '<') ++end;
        if (end < n_ && s_[end] == ';') {
            const char* name = s_ + i + 1;
            const int32_t length = end - i - 1;
            uint32_t code = 0;
            if (length > 1 && name[0] == '#') {
                const bool hex = name[1] == 'x' || name[1] == 'X';
                char buffer[12] = {};
                // For "&#x41;" the length is 4 and hex is 1, so the two digits "41" are copied and
                // read in base 16 as 65, an "A". The zeroed buffer supplies the terminator.
                std::memcpy(buffer, name + 1 + hex, size_t(length - 1 - hex));
                code = uint32_t(std::strtoul(buffer, nullptr, hex ? 16 : 10));
                // Zero and values past the Unicode range become the replacement character.
                if (code == 0 || code > 0x10FFFF) code = 0xFFFD;
            }
            for (const auto& e : kEntities)
                if (NameIs(name, length, e.name)) code = e.code;
            if (code) {
                i = end + 1;
                return Emit(code);
            }
        }
        ++i;
        return Emit('&');
    }

    bool MarkUp(int32_t& i) {
        const void* gt = std::memchr(s_ + i, '>', size_t(n_ - i));
        if (!gt) {  // an unclosed tag is text
            ++i;
            return Emit('<');
        }
        const int32_t end = int32_t(static_cast<const char*>(gt) - s_);
        int32_t k = i + 1;
        const bool closing = k < end && s_[k] == '/';
        if (closing) ++k;
        const int32_t nameStart = k;
        while (k < end && !IsSpace(s_[k]) && s_[k] != '/') ++k;
        const Tag tag = TagOf(s_ + nameStart, k - nameStart);
        // The index moves past the tag before it is acted on. An unknown tag is thus skipped,
        // while the text around it is kept.
        i = end + 1;
        if (tag == Tag::None) return true;
        if (closing) return Close(tag);
        return Open(tag, k, end);
    }

    bool Close(Tag tag) {
        // Tags opened beyond the depth limit have no level, only a count, so closing tags use up
        // that count before they touch the stack.
        if (overflow_ > 0) {
            --overflow_;
            return true;
        }
        for (int32_t d = depth_ - 1; d >= 1; --d) {
            if (stack_[d].tag != tag) continue;
            // Cutting the stack here also ends the tags opened inside this one: after
            // "<b><i>x</b>" neither bold nor italic remains. A closing tag that matches no open
            // one changes nothing.
            depth_ = d;
            // No break is owed while the output is still empty.
            if (tag == Tag::P || tag == Tag::Li) pendingBreak_ = out_.Count() > 0;
            return true;
        }
        return true;
    }

    bool Open(Tag tag, int32_t attributes, int32_t end) {
        // A line break takes no level on the stack, and its newline stands in for a pending one:
        // "<p>a</p><br>b" has a single newline.
        if (tag == Tag::Br) {
            pendingBreak_ = false;
            return out_.Add('\n', Current());
        }
        if ((tag == Tag::P || tag == Tag::Li) && !StartParagraph()) return false;
        // Past the limit the text goes on in the format of the deepest level, and the attributes
        // of the tag are not read.
        if (depth_ == kVqHtmlMaxDepth) {
            ++overflow_;
            return true;
        }
        // Copying the whole parent level makes nested tags add up and lets Close restore the old
        // format just by lowering the depth.
        stack_[depth_] = stack_[depth_ - 1];
        stack_[depth_].tag = tag;
        ++depth_;
        Level& level = stack_[depth_ - 1];
        VqTextFormat& f = level.format;
        bool restyle = false;
        switch (tag) {
            case Tag::B: f.bold = 1, restyle = true; break;
            case Tag::I: f.italic = 1, restyle = true; break;
            case Tag::U: f.underline = 1; break;
            case Tag::Li: f.bullet = 1; break;
            default: break;
        }
        Attribute a;
        for (int32_t k = attributes; NextAttribute(s_, end, k, a);) restyle |= Apply(tag, a, level);
        // The lookup waits until all attributes are read, because the face depends on name, bold
        // and italic together, some of them inherited. If nothing is found, the inherited face
        // stays.
        if (restyle && faces_) {
            const VqFace* face = faces_->Resolve(level.face, level.faceLength, f.bold, f.italic);
            if (face) f.face = face;
        }
        return true;
    }

    // One attribute; true when the face must be looked up again.
    bool Apply(Tag tag, const Attribute& a, Level& level) {
        VqTextFormat& f = level.format;
        int32_t v = 0;
        bool relative = false;
        auto is = [&](const char* name) { return NameIs(a.name, a.nameLength, name); };
        if (tag == Tag::P && is("align")) {
            if (NameIs(a.value, a.valueLength, "left")) f.align = 0;
            if (NameIs(a.value, a.valueLength, "right")) f.align = 1;
            if (NameIs(a.value, a.valueLength, "center")) f.align = 2;
            if (NameIs(a.value, a.valueLength, "justify")) f.align = 3;
        } else if (tag == Tag::Font && is("face") && a.valueLength > 0) {
            level.face = a.value, level.faceLength = a.valueLength;
            return true;
        } else if (tag == Tag::Font && is("size") && Number(a.value, a.valueLength, v, relative)) {
            // Heights are in twips, 20 to the point. With a height of 240, "+2" gives 12 + 2 = 14
            // points, so 280. The cap of 3000 points gives 60000, which still fits in uint16_t.
            const int32_t points = relative ? f.height / 20 + v : v;
            f.height = uint16_t(points < 1 ? 20 : points > 3000 ? 60000 : points * 20);
        } else if (tag == Tag::Font && is("letterspacing")) {
            // Points, often with a fraction ("1.5"): kept to the twip.
            char buffer[16] = {};
            if (a.valueLength > 0 && a.valueLength < int32_t(sizeof buffer)) {
                std::memcpy(buffer, a.value, size_t(a.valueLength));
                const double points = std::strtod(buffer, nullptr);
                // "1.5" becomes 30 twips. Values outside the range leave the inherited spacing.
                if (points > -1000 && points < 1000) f.letterSpacing = int32_t(points * 20);
            }
        } else if (tag == Tag::Font && is("color")) {
            Color(a.value, a.valueLength, f.color);
        } else if (tag == Tag::A && is("href") && links_) {
            // The link's index is the count before it is added. The list holds the address as an
            // offset and length in the HTML, with entities undecoded.
            f.link = links_->Count();
            links_->Add(VqHtmlLink{int32_t(a.value - s_), a.valueLength});
        } else if (tag == Tag::TextFormat && Number(a.value, a.valueLength, v, relative)) {
            const int32_t twips = v * 20;
            if (is("leftmargin")) f.leftMargin = twips;
            if (is("rightmargin")) f.rightMargin = twips;
            if (is("indent")) f.indent = twips;
            if (is("blockindent")) f.blockIndent = twips;
            if (is("leading")) f.leading = twips;
        }
        return false;
    }

    const char* s_;
    int32_t n_;
    VqFaceResolver* faces_;
    VqStyledText& out_;
    VqTArray<VqHtmlLink>* links_;
    Level stack_[kVqHtmlMaxDepth];
    // Levels in use, the base included; the current one is at depth_ - 1.
    int32_t depth_ = 0;
    int64_t overflow_ = 0;
    bool pendingBreak_ = false;
};

}  // namespace

bool VqParseHtml(const char* html, int32_t length, const VqTextFormat& base, const char* baseFace,
                 VqFaceResolver* faces, VqStyledText& out, VqTArray<VqHtmlLink>* links) {
    // Without a resolver, bold, italic and face names still change the format but not its face
    // pointer. Without a link list, href is ignored.
    Parser parser(html, length, faces, out, links);
    return parser.Run(base, baseFace ? baseFace : "");
}
