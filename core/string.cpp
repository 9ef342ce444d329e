/*
 * Keeps text in two forms: VqString owns one buffer that can be moved but not shared, while copies
 * of a WrString hold the same counted block until one of them changes. Assign, Append and Format
 * write only into a block that no other string holds. The string array, the tokenizer's delimiter
 * set and the path splitter are built on WrString, so copies made there change a count and move no
 * text.
 */
#include "core/string.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/memory.h"

// ---- VqString ----

VqString::VqString(VqString&& other) noexcept : text(other.text), length(other.length) {
    // The source goes back to the empty state, so its destructor cannot free the buffer that now
    // belongs here.
    other.text = nullptr;
    other.length = 0;
}

VqString& VqString::operator=(VqString&& other) noexcept {
    // Moving a string onto itself must do nothing, because Release would drop the very text about
    // to be taken.
    if (this != &other) {
        Release();
        text = other.text;
        length = other.length;
        other.text = nullptr;
        other.length = 0;
    }
    return *this;
}

bool VqString::Allocate(int32_t n) {
    if (n < 0) return false;
    char* p = static_cast<char*>(VqMalloc(size_t(n) + 1));
    if (!p) return false;
    // The old text goes only after the new buffer exists, so a failed call leaves the string as it
    // was.
    VqFree(text);
    text = p;
    length = n;
    return true;
}

bool VqString::Assign(const char* bytes, int32_t n) {
    if (n <= 0 || !bytes) {
        Release();
        return true;
    }
    // No capacity is kept, so length stands for the known room: going from 10 bytes to 4 reuses
    // the buffer, and a later 6 reallocates because 4 < 6. A slice of the string's own text fits
    // within length, so the buffer stays put and memmove copes with the overlap.
    if (!text || length < n) {
        char* p = static_cast<char*>(VqRealloc(text, size_t(n) + 1));
        if (!p) return false;
        text = p;
    }
    std::memmove(text, bytes, size_t(n));
    text[n] = 0;
    length = n;
    return true;
}

void VqString::Release() {
    VqFree(text);
    text = nullptr;
    length = 0;
}

bool VqString::Equals(const char* bytes, int32_t n) const {
    return length == n && (n == 0 || std::memcmp(text, bytes, size_t(n)) == 0);
}

// ---- WrString ----

struct WrString::Block {
    int32_t length;
    int32_t capacity;  // bytes available including the terminator
    int32_t refCount;
    // The characters start right after the header, which is how GetBlock gets back from chars_ to
    // the header.
    char* Chars() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

// All empty strings share this block; its count starts high so that it is
// never freed.
struct EmptyBlock {
    // The first three members must match WrString::Block in order and type, because GetBlock views
    // this object as a Block.
    int32_t length = 0;
    int32_t capacity = 1;
    int32_t refCount = 101;
    char chars[4] = {0, 0, 0, 0};
};
EmptyBlock g_emptyBlock;

char* EmptyChars() {
    ++g_emptyBlock.refCount;
    return g_emptyBlock.chars;
}

bool IsEmptyBlock(const char* chars) { return chars == g_emptyBlock.chars; }

}  // namespace

WrString::Block* WrString::GetBlock() const {
    return reinterpret_cast<Block*>(chars_) - 1;
}

WrString::WrString() : chars_(EmptyChars()) {}

WrString::WrString(const char* bytes, int32_t n) : chars_(EmptyChars()) { Assign(bytes, n); }

WrString::WrString(const char* text) : chars_(EmptyChars()) {
    if (text) Assign(text, int32_t(std::strlen(text)));
}

WrString::WrString(const WrString& other) : chars_(other.chars_) { ++GetBlock()->refCount; }

WrString& WrString::operator=(const WrString& other) {
    if (chars_ != other.chars_) {
        ++other.GetBlock()->refCount;
        ReleaseBlock();
        chars_ = other.chars_;
    }
    return *this;
}

WrString::~WrString() { ReleaseBlock(); }

// Drops this string's hold and frees the block when no holder is left. The empty block is static,
// so it is only counted down. chars_ ends up null, so outside the destructor the caller must set
// it again at once.
void WrString::ReleaseBlock() {
    Block* b = GetBlock();
    if (IsEmptyBlock(chars_)) {
        --b->refCount;
    } else if (--b->refCount <= 0) {
        VqFree(b);
    }
    chars_ = nullptr;
}

int32_t WrString::Length() const { return GetBlock()->length; }

// Reuses the current block when this string is its single holder and it has room. Capacity
// includes the terminator, so a capacity of 6 takes n up to 5. Otherwise a new block replaces it
// without the old text, and a failed allocation changes nothing.
bool WrString::PreparePrivate(int32_t n) {
    Block* b = GetBlock();
    if (!IsEmptyBlock(chars_) && b->refCount == 1 && b->capacity > n) {
        b->length = n;
        b->Chars()[n] = 0;
        return true;
    }
    Block* fresh = static_cast<Block*>(VqMalloc(sizeof(Block) + size_t(n) + 1));
    if (!fresh) return false;
    fresh->length = n;
    fresh->capacity = n + 1;
    fresh->refCount = 1;
    fresh->Chars()[n] = 0;
    ReleaseBlock();
    chars_ = fresh->Chars();
    return true;
}

void WrString::Assign(const char* bytes, int32_t n) {
    if (n <= 0 || !bytes) {
        ReleaseBlock();
        chars_ = EmptyChars();
        return;
    }
    // PreparePrivate could free the block that bytes points into, so such text is first copied to
    // another block.
    if (bytes >= chars_ && bytes < chars_ + Length() + 1) {
        WrString copy(bytes, n);  // assigning part of itself
        *this = copy;
        return;
    }
    if (PreparePrivate(n)) std::memcpy(chars_, bytes, size_t(n));
}

void WrString::Append(const char* bytes, int32_t n) {
    if (!bytes || n <= 0) return;
    int32_t old = Length();
    int32_t total = old + n;
    bool inside = bytes >= chars_ && bytes < chars_ + old + 1;
    Block* b = GetBlock();
    // The bytes lie in this string's own block, which growing could move, so the joined text is
    // complete in a new block before the old one is let go.
    if (inside) {
        Block* fresh = static_cast<Block*>(VqMalloc(sizeof(Block) + size_t(total) + 1));
        if (!fresh) return;
        fresh->length = total;
        fresh->capacity = total + 1;
        fresh->refCount = 1;
        std::memcpy(fresh->Chars(), chars_, size_t(old));
        std::memcpy(fresh->Chars() + old, bytes, size_t(n));
        fresh->Chars()[total] = 0;
        ReleaseBlock();
        chars_ = fresh->Chars();
        return;
    }
    // A block with one holder is extended; a shared or empty one is left alone and its text
    // copied. With "abc" alone in a block of capacity 4, adding "de" makes total 5, which does not
    // fit, so the block is reallocated with capacity 6.
    bool shared = IsEmptyBlock(chars_) || b->refCount > 1;
    if (!shared && b->capacity > total) {
        // grows in place
    } else if (!shared) {
        Block* grown = static_cast<Block*>(VqRealloc(b, sizeof(Block) + size_t(total) + 1));
        if (!grown) return;
        grown->capacity = total + 1;
        b = grown;
        chars_ = b->Chars();
    } else {
        Block* fresh = static_cast<Block*>(VqMalloc(sizeof(Block) + size_t(total) + 1));
        if (!fresh) return;
        fresh->capacity = total + 1;
        fresh->refCount = 1;
        std::memcpy(fresh->Chars(), chars_, size_t(old));
        ReleaseBlock();
        b = fresh;
        chars_ = b->Chars();
    }
    std::memcpy(chars_ + old, bytes, size_t(n));
    b->length = total;
    chars_[total] = 0;
}

void WrString::VFormat(const char* fmt, va_list args) {
    if (!fmt) {
        Assign(nullptr, 0);
        return;
    }
    char scratch[512];
    va_list again;
    // The first vsnprintf uses up args, so a copy is kept for a second pass. Results up to 511
    // bytes come from scratch; for longer ones the first call only gives the length.
    va_copy(again, args);
    int n = std::vsnprintf(scratch, sizeof scratch, fmt, args);
    if (n <= 0) {
        Assign(nullptr, 0);
    } else if (n < int(sizeof scratch)) {
        Assign(scratch, n);
    } else if (PreparePrivate(n)) {
        std::vsnprintf(chars_, size_t(n) + 1, fmt, again);
    }
    va_end(again);
}

void WrString::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    VFormat(fmt, args);
    va_end(args);
}

WrString WrString::Formatted(const char* fmt, ...) {
    WrString s;
    va_list args;
    va_start(args, fmt);
    s.VFormat(fmt, args);
    va_end(args);
    return s;
}

int32_t WrString::Find(char ch, int32_t start) const {
    if (start < 0) start = 0;
    int32_t n = Length();
    if (ch == 0 || start >= n) return -1;
    const void* hit = std::memchr(chars_ + start, ch, size_t(n - start));
    return hit ? int32_t(static_cast<const char*>(hit) - chars_) : -1;
}

int32_t WrString::ReverseFind(char ch) const {
    if (ch == 0) return -1;
    for (int32_t i = Length() - 1; i >= 0; --i)
        if (chars_[i] == ch) return i;
    return -1;
}

WrString WrString::Left(int32_t n) const {
    if (n < 1) return WrString();
    if (n >= Length()) return *this;
    return WrString(chars_, n);
}

WrString WrString::Mid(int32_t start, int32_t n) const {
    int32_t len = Length();
    if (start < 0) start = 0;
    if (n < 0) n = 0;
    if (start > len) return WrString();
    // Comparing with len - start avoids the overflow that start + n could have. For length 5,
    // start 3 and n 10, n becomes 2.
    if (n > len - start) n = len - start;
    if (n == 0) return WrString();
    if (start == 0 && n == len) return *this;
    return WrString(chars_ + start, n);
}

// A leading number is enough: "12px" gives 12 and true.
bool WrString::ToInt(int32_t& value) const { return ParseInt(chars_, value) > 0; }

bool WrString::operator==(const WrString& other) const {
    return Length() == other.Length() && std::memcmp(chars_, other.chars_, size_t(Length())) == 0;
}

WrString operator+(const WrString& a, const WrString& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    WrString r(a);
    // r still shares a's block here; Append sees the second holder and writes to a new block, so a
    // keeps its text.
    r.Append(b.CStr(), b.Length());
    return r;
}

WrString operator+(const char* a, const WrString& b) { return WrString(a) + b; }

// ---- WrTOArray ----

namespace {

// The buffer is one block headed by its slot count.
WrString* NewStringSlots(int32_t n) {
    // The count is stored ahead of the slots so that DeleteStringSlots knows how many to destroy.
    // Each slot is constructed at once, since assigning to a WrString reads its block header.
    void* raw = VqMalloc(sizeof(int64_t) + sizeof(WrString) * size_t(n));
    if (!raw) return nullptr;
    *static_cast<int64_t*>(raw) = n;
    WrString* slots = reinterpret_cast<WrString*>(static_cast<int64_t*>(raw) + 1);
    for (int32_t i = 0; i < n; ++i) new (&slots[i]) WrString();
    return slots;
}

void DeleteStringSlots(WrString* slots) {
    if (!slots) return;
    int64_t* head = reinterpret_cast<int64_t*>(slots) - 1;
    for (int64_t i = 0; i < *head; ++i) slots[i].~WrString();
    VqFree(head);
}

}  // namespace

WrTOArray::~WrTOArray() { DeleteStringSlots(data_); }

bool WrTOArray::Add(const WrString& s) {
    if (count_ < capacity_) {
        data_[count_++] = s;
        return true;
    }
    int32_t grown = capacity_ == 0 ? 8 : capacity_ + capacity_ / 2;
    if (grown <= count_) grown = count_ + 1;
    WrString* fresh = NewStringSlots(grown);
    if (!fresh) return false;
    for (int32_t i = 0; i < count_; ++i) fresh[i] = data_[i];
    // s may be an element of this array, so it is copied before the old slots are destroyed.
    fresh[count_] = s;
    DeleteStringSlots(data_);
    data_ = fresh;
    capacity_ = grown;
    ++count_;
    return true;
}

// ---- WrTokenizer ----

WrTokenizer::WrTokenizer(const char* text, const char* delimiters, bool merge)
    : text_(text ? text : ""),
      delimiters_(delimiters && *delimiters ? delimiters : ";"),
      merge_(merge),
      length_(int32_t(std::strlen(text_))),
      position_(0) {}

// Tokens point into the caller's text, which must outlive their use, and they end by length, not
// by a terminator. Each call leaves position_ one past the delimiter that ended the token, or past
// length_ when the text ran out.
const char* WrTokenizer::NextToken(int32_t& length) {
    length = 0;
    if (position_ > length_) return nullptr;
    // Stopping exactly at length_ means the text ended in a delimiter, which gives one last empty
    // token: "a;" yields "a" and then "". For "a" alone position_ becomes 2, past length 1, and
    // the next call returns null.
    if (position_ == length_) {
        if (length_ == 0) return nullptr;
        ++position_;
        return text_ + length_;
    }
    auto isDelimiter = [this](char c) { return delimiters_.Find(c) >= 0; };
    // Merging skips repeated delimiters after a token but not at the start: "a;;b" gives "a" and
    // "b", while ";a" still begins with an empty token.
    if (merge_ && position_ > 0)
        while (position_ < length_ && isDelimiter(text_[position_])) ++position_;
    int32_t end = position_;
    while (end < length_ && !isDelimiter(text_[end])) ++end;
    const char* token = text_ + position_;
    length = end - position_;
    position_ = end + 1;
    return token;
}

// ---- helpers ----

int32_t ParseInt(const char* text, int32_t& value) {
    value = 0;
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    int64_t acc = 0;
    const int64_t limit = negative ? -int64_t(INT32_MIN) : INT32_MAX;
    while (*p >= '0' && *p <= '9') {
        acc = acc * 10 + (*p - '0');
        // Testing after each digit rejects a long number well before the 64-bit acc could
        // overflow. The negative limit is one higher, so -2147483648 is accepted.
        if (acc > limit) return 0;
        ++p;
    }
    value = int32_t(negative ? -acc : acc);
    return int32_t(p - text);
}

bool WrSplitPath(const WrString& path, WrString& drive, WrString& directory, WrString& name,
                 WrString& extension) {
    // The outputs are cleared before path is read, so path must not be one of them. They are
    // filled even when the result is false: "C:\dir\file.txt" splits into "C:", "\dir\", "file"
    // and ".txt".
    drive = directory = name = extension = WrString();
    WrString rest = path;
    int32_t colon = rest.Find(':');
    if (colon >= 0) {
        drive = rest.Left(colon + 1);
        rest = rest.Mid(colon + 1);
    }
    int32_t separator = rest.ReverseFind('\\');
    int32_t slash = rest.ReverseFind('/');
    if (slash > separator) separator = slash;
    if (separator >= 0) {
        directory = rest.Left(separator + 1);
        name = rest.Mid(separator + 1);
    } else {
        name = rest;
    }
    int32_t dot = name.ReverseFind('.');
    // A dot in first place belongs to the name, so ".profile" has no extension.
    if (dot >= 1) {
        extension = name.Mid(dot);
        name = name.Left(dot);
    }
    int32_t driveLength = drive.Length();
    // A drive is either absent or one byte and a colon, so ":" and "abc:" fail.
    if (driveLength == 1 || driveLength > 2) return false;
    return !(name.IsEmpty() && extension.IsEmpty());
}

int64_t WrFileLength(const WrString& path) {
    if (path.IsEmpty()) return -1;
    FILE* f = std::fopen(path.CStr(), "rb");
    if (!f) return -1;
    int64_t size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return size;
}

WrString WrModuleFileName() {
    char buffer[500];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return WrString();
    // readlink writes no terminator, so the length must come from its result.
    return WrString(buffer, int32_t(n));
}
