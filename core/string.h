// Strings: the engine's owned text record VqString, the base library's
// copy-on-write WrString with its object array, a tokenizer and helpers.
//
// Text is UTF-8 on this platform. The searches below look for ASCII
// characters only (separators, delimiters), and no byte of a UTF-8
// multibyte sequence is ASCII, so a plain byte search never matches the
// inside of a multibyte character.
#pragma once
#include <cstdint>

// An owned NUL-terminated text and its length; empty is (null, 0).
class VqString {
public:
    VqString() = default;
    VqString(const VqString&) = delete;
    VqString& operator=(const VqString&) = delete;
    VqString(VqString&& other) noexcept;
    VqString& operator=(VqString&& other) noexcept;
    ~VqString() { Release(); }

    // Allocates n + 1 bytes for the caller to fill; length becomes n.
    bool Allocate(int32_t n);
    // Copies n bytes plus the terminator that must follow them at bytes[n].
    bool Assign(const char* bytes, int32_t n);
    bool Assign(const VqString& other) { return Assign(other.text, other.length); }
    void Release();

    bool Empty() const { return length == 0; }
    bool Equals(const char* bytes, int32_t n) const;
    const char* CStr() const { return text ? text : ""; }

    char* text = nullptr;
    int32_t length = 0;
};

// Reference-counted, copy-on-write string. The pointer addresses the first
// character of a block headed by length, capacity and reference count.
class WrString {
public:
    WrString();
    WrString(const char* bytes, int32_t n);
    WrString(const char* text);  // NOLINT: implicit from text, like the base library
    WrString(const WrString& other);
    WrString& operator=(const WrString& other);
    ~WrString();

    static WrString Formatted(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    int32_t Length() const;
    bool IsEmpty() const { return Length() == 0; }
    const char* CStr() const { return chars_; }
    char operator[](int32_t i) const { return chars_[i]; }
    // True when both strings use the same block (a cheap copy).
    bool SharesBlockWith(const WrString& other) const { return chars_ == other.chars_; }

    void Assign(const char* bytes, int32_t n);
    void Append(const char* bytes, int32_t n);
    void Append(const WrString& other) { Append(other.chars_, other.Length()); }
    void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    int32_t Find(char ch, int32_t start = 0) const;
    int32_t ReverseFind(char ch) const;
    WrString Left(int32_t n) const;
    WrString Mid(int32_t start, int32_t n) const;
    WrString Mid(int32_t start) const { return Mid(start, Length() - start); }
    bool ToInt(int32_t& value) const;

    friend WrString operator+(const WrString& a, const WrString& b);
    friend WrString operator+(const char* a, const WrString& b);
    bool operator==(const WrString& other) const;

private:
    struct Block;
    Block* GetBlock() const;
    bool PreparePrivate(int32_t n);  // private block of length n, text undefined
    void ReleaseBlock();
    void VFormat(const char* fmt, __builtin_va_list args);

    char* chars_;
};

// Object array of strings: slots are constructed strings, destroyed with it.
class WrTOArray {
public:
    WrTOArray() = default;
    WrTOArray(const WrTOArray&) = delete;
    WrTOArray& operator=(const WrTOArray&) = delete;
    virtual ~WrTOArray();

    bool Add(const WrString& s);
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    WrString& operator[](int32_t i) { return data_[i]; }
    const WrString& operator[](int32_t i) const { return data_[i]; }

private:
    WrString* data_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// Splits a text at any of a set of delimiter characters.
class WrTokenizer {
public:
    WrTokenizer(const char* text, const char* delimiters, bool merge);
    // Start of the next token and its length, or null when none is left.
    const char* NextToken(int32_t& length);

private:
    const char* text_;
    WrString delimiters_;
    bool merge_;
    int32_t length_;
    int32_t position_;
};

// Parses an optionally signed decimal number after leading white space.
// Returns the characters consumed, or 0 (value 0) on failure or overflow.
int32_t ParseInt(const char* text, int32_t& value);

bool WrSplitPath(const WrString& path, WrString& drive, WrString& directory, WrString& name,
                 WrString& extension);
// Size of a file in bytes, -1 when the path is empty or it cannot be opened.
int64_t WrFileLength(const WrString& path);
// Full path of the running executable, empty when it cannot be found.
WrString WrModuleFileName();
