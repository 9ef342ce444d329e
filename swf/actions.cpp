/*
 * Turns a run of SWF action bytes into a VqActionBlock, and looks up the names of action codes.
 * Decoding takes two passes. The first walks the bytes from front to back, adding a record per
 * action and filling the block's string, value, parameter, function and try tables, while a stack
 * of open function bodies tells which body a record is in. The second turns byte offsets and sizes
 * into record indices, which has to wait because a branch can point forward to a record not yet
 * decoded. Running out of memory abandons the whole block, while malformed bytes are clipped or
 * dropped and decoding goes on.
 */
#include "swf/actions.h"

#include <cstring>
#include <new>

#include "swf/reader.h"

namespace {

// Reads the fields of one payload; every read stays inside it and a read
// past its end yields zeros and marks the cursor short.
struct Cursor {
    const uint8_t* p;
    uint32_t size;
    uint32_t pos = 0;
    bool shortRead = false;

    // Keeps pos at or below size, so the subtraction cannot wrap and a large n is still refused. A
    // failed read also moves to the end, which makes loops that test AtEnd stop.
    bool Has(uint32_t n) {
        if (size - pos >= n) return true;
        shortRead = true;
        pos = size;
        return false;
    }
    uint8_t U8() { return Has(1) ? p[pos++] : 0; }
    uint16_t U16() {
        if (!Has(2)) return 0;
        uint16_t v = uint16_t(p[pos] | (p[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) return 0;
        // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not
        // shift into the sign bit of an int.
        uint32_t v = uint32_t(p[pos]) | uint32_t(p[pos + 1]) << 8 | uint32_t(p[pos + 2]) << 16 |
                     uint32_t(p[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    bool AtEnd() const { return pos >= size; }
};

// Holds the state of decoding one block. Run drives it once: the first pass fills container_,
// open_ and tryBytes_ along with the block, and ResolveBranches then reads container_ and
// tryBytes_. The input bytes are borrowed and must outlive the decoder.
class Decoder {
public:
    Decoder(VqActionBlock& block, const uint8_t* bytes, uint32_t length)
        : block_(block), bytes_(bytes), length_(length) {}

    bool Run();

private:
    struct Open {  // a function body still being decoded
        int32_t record;  // its DefineFunction
        // The first byte after the body, not clipped to the block's length.
        uint32_t endByte;
        int32_t function;
    };

    bool DecodeRecord(uint32_t pos, uint32_t& next);
    bool Payload(VqActionRecord& r, Cursor& c);
    bool String(Cursor& c, uint32_t& index);
    bool PushValues(VqActionRecord& r, Cursor& c);
    bool Function(VqActionRecord& r, Cursor& c, bool two, uint32_t bodyStart);
    void CloseOpenBefore(uint32_t pos);
    int32_t RecordAtOrAfter(uint32_t byte) const;
    int32_t RecordAt(uint32_t byte) const;
    void ResolveBranches();

    VqActionBlock& block_;
    const uint8_t* bytes_;
    uint32_t length_;
    // Grows in step with the block's records, so both use the same index.
    VqTArray<int32_t> container_;  // per record: its innermost function, or -1
    // A stack with the innermost body last.
    VqTArray<Open> open_;
    // Holds the three sizes as read, in record order; ResolveBranches adds them up to get the end
    // bytes.
    VqTArray<uint32_t> tryBytes_;  // per try: try, catch, finally sizes' end bytes
};

// Copies the string at the cursor into the block's text and gives back its index in the string
// table. An empty string adds nothing and gives index 0. A string with no NUL before the payload's
// end runs to that end and does not mark the cursor short. False means the text or the table could
// not grow.
bool Decoder::String(Cursor& c, uint32_t& index) {
    const uint8_t* start = c.p + c.pos;
    const void* nul = std::memchr(start, 0, c.size - c.pos);
    uint32_t n = nul ? uint32_t(static_cast<const uint8_t*>(nul) - start) : c.size - c.pos;
    // Steps over the terminator only if there was one, so pos never passes size.
    c.pos += nul ? n + 1 : n;
    if (n == 0) {
        index = 0;
        return true;
    }
    VqActionString s;
    // Strings are kept as offsets because the text buffer may move when it grows.
    s.offset = uint32_t(block_.text.Count());
    s.length = n;
    // The sum is taken in 64 bits, so a total beyond INT32_MAX is refused before it can overflow
    // the int32_t count.
    if (int64_t(block_.text.Count()) + n + 1 > INT32_MAX || !block_.text.SetCount(block_.text.Count() + int32_t(n) + 1))
        return false;
    std::memcpy(block_.text.Data() + s.offset, start, n);
    block_.text[int32_t(s.offset + n)] = 0;
    index = uint32_t(block_.strings.Count());
    return block_.strings.Add(s);
}

bool Decoder::PushValues(VqActionRecord& r, Cursor& c) {
    // The values of one Push lie next to each other in the shared table, so the first index and a
    // count are enough to find them.
    r.a = uint32_t(block_.values.Count());
    // A Push with nothing in it, or with a type the format does not have,
    // pushes undefined there (and reads no further), as the reference does.
    if (c.AtEnd() && !block_.values.Add(VqPushValue{})) return false;
    while (!c.AtEnd()) {
        VqPushValue v;
        v.type = c.U8();
        switch (v.type) {
            case kPushString:
                if (!String(c, v.index)) return false;
                break;
            case kPushFloat: {
                uint32_t bits = c.U32();
                float f;
                // Copies the bit pattern rather than converting the integer's value.
                std::memcpy(&f, &bits, 4);
                v.number = f;
                break;
            }
            case kPushNull:
            case kPushUndefined:
                break;
            case kPushRegister:
                v.index = c.U8();
                break;
            case kPushBoolean:
                v.number = c.U8() ? 1 : 0;
                break;
            case kPushDouble: {
                // Stored as two little-endian words, the high one first.
                uint64_t high = c.U32();
                uint64_t low = c.U32();
                uint64_t bits = high << 32 | low;
                std::memcpy(&v.number, &bits, 8);
                break;
            }
            case kPushInteger:
                // The cast brings back the sign: 0xFFFFFFFF becomes -1, not 4294967295.
                v.number = int32_t(c.U32());
                break;
            case kPushConstant8:
                v.index = c.U8();
                break;
            case kPushConstant16:
                v.index = c.U16();
                break;
            default:
                c.pos = c.size;  // an unknown type: the rest cannot be read
                v.type = kPushUndefined;
                break;
        }
        // A value cut off by the payload's end is dropped and those before it are kept. With 5
        // bytes left after a double's type byte, the high word reads whole, the low one falls
        // short, and nothing is added.
        if (c.shortRead) break;
        if (!block_.values.Add(v)) return false;
    }
    r.b = uint32_t(block_.values.Count()) - r.a;
    return true;
}

// Reads a function header, adds the function and opens its body. The body's actions are not part
// of the payload: they follow as ordinary records, from bodyStart on.
bool Decoder::Function(VqActionRecord& r, Cursor& c, bool two, uint32_t bodyStart) {
    VqActionFunction f;
    f.isFunction2 = two;
    if (!String(c, f.name)) return false;
    f.paramCount = c.U16();
    if (two) {
        f.registerCount = c.U8();
        f.flags = c.U16();
    }
    f.firstParam = uint32_t(block_.params.Count());
    uint16_t read = 0;
    // A parameter count larger than the payload can hold ends the loop early, and paramCount is
    // then lowered to the number actually added.
    for (; read < f.paramCount && !c.AtEnd(); ++read) {
        VqActionParam p;
        if (two) p.register_ = c.U8();
        if (!String(c, p.name) || !block_.params.Add(p)) return false;
    }
    f.paramCount = read;
    const uint32_t codeSize = c.U16();
    // The body's end byte, made a record index once every record is known.
    const uint64_t end = uint64_t(bodyStart) + codeSize;
    // Clipped to the block, so a body claiming more bytes than there are ends with the last
    // record.
    f.bodyEnd = int32_t(end < length_ ? end : length_);
    r.a = uint32_t(block_.functions.Count());
    if (!block_.functions.Add(f)) return false;
    // The DefineFunction's own record is added only after this returns, so the current record
    // count is the index it will get.
    Open o{block_.records.Count(), bodyStart + codeSize, int32_t(r.a)};
    return open_.Add(o);
}

// Fills a and b from the payload for the codes that have one, except the two function definitions.
// False means only that a table could not grow; short payloads leave zeros.
bool Decoder::Payload(VqActionRecord& r, Cursor& c) {
    switch (r.code) {
        case kActionGotoFrame:
            r.a = c.U16();
            return true;
        case kActionGetURL:
            return String(c, r.a) && String(c, r.b);
        case kActionStoreRegister:
            r.a = c.U8();
            return true;
        case kActionConstantPool: {
            const uint16_t count = c.U16();
            // The pool's strings must be consecutive from here, so nothing else may add to the
            // table while the loop runs.
            r.a = uint32_t(block_.strings.Count());
            // Every constant gets a string of its own, empty ones included,
            // so that a constant's index is its place in the pool.
            for (uint16_t i = 0; i < count && !c.AtEnd(); ++i) {
                uint32_t s;
                if (!String(c, s)) return false;
                if (s == 0 && !block_.strings.Add(block_.strings[0])) return false;
            }
            r.b = uint32_t(block_.strings.Count()) - r.a;
            return true;
        }
        case kActionWaitForFrame:
            r.a = c.U16();
            r.b = c.U8();
            return true;
        case kActionWaitForFrame2:
            r.b = c.U8();
            return true;
        case kActionSetTarget:
        case kActionGotoLabel:
            return String(c, r.a);
        case kActionPush:
            return PushValues(r, c);
        case kActionJump:
        case kActionIf:
        case kActionWith:
            r.b = c.U16();  // the offset or size, resolved once all records are known
            return true;
        case kActionGotoFrame2: {
            const uint8_t flags = c.U8();
            r.a = flags & 1;
            // The second bit tells whether a scene bias follows; without it b stays 0.
            if (flags & 2) r.b = c.U16();
            return true;
        }
        case kActionGetURL2:
            r.a = c.U8();
            return true;
        case kActionTry: {
            VqActionTry t;
            t.flags = c.U8();
            // The declarators are evaluated left to right, so the sizes are read in the order they
            // are stored.
            const uint32_t trySize = c.U16(), catchSize = c.U16(), finallySize = c.U16();
            if (t.flags & kTryCatchInRegister)
                t.catchRegister = c.U8();
            else if (!String(c, t.catchName))
                return false;
            r.a = uint32_t(block_.tries.Count());
            r.b = trySize;
            // The sizes are kept until the records after the Try are known.
            return block_.tries.Add(t) && tryBytes_.Add(trySize) && tryBytes_.Add(catchSize) &&
                   tryBytes_.Add(finallySize);
        }
        // Other codes keep their record with a and b at 0; DecodeRecord has already worked out
        // where their payload ends.
        default:
            return true;
    }
}

// Decodes the action at pos and sets next to the start of the following one. next is at least one
// byte further on, so the loop in Run ends. pos must be below length_.
bool Decoder::DecodeRecord(uint32_t pos, uint32_t& next) {
    VqActionRecord r;
    r.code = bytes_[pos];
    r.offset = pos;
    next = pos + 1;
    // Codes from 0x80 up carry a 16-bit little-endian payload size after the code; lower codes are
    // a single byte.
    if (r.code >= 0x80) {
        const uint32_t remaining = length_ - pos;
        if (remaining < 3) {
            next = length_;
            return true;  // a header cut by the block's end is no record
        }
        uint32_t size = uint32_t(bytes_[pos + 1] | (bytes_[pos + 2] << 8));
        // A payload running past the block is cut to end one byte before
        // the block's end, leaving room for the end code.
        if (size > remaining - 3) size = remaining > 4 ? remaining - 4 : 0;
        Cursor c{bytes_ + pos + 3, size};
        // Taken from the size alone, so whatever the payload holds cannot shift the next record.
        next = pos + 3 + size;
        const bool isFunction = r.code == kActionDefineFunction || r.code == kActionDefineFunction2;
        if (isFunction) {
            if (!Function(r, c, r.code == kActionDefineFunction2, next)) return false;
        } else if (!Payload(r, c)) {
            return false;
        }
    }
    // The innermost body open before this record (a DefineFunction is not
    // inside its own body).
    int32_t top = open_.Count() - 1;
    // If this record is a DefineFunction, Function has just pushed its body, so the enclosing body
    // is the entry below.
    if (top >= 0 && open_[top].record == block_.records.Count()) --top;
    const int32_t inside = top >= 0 ? open_[top].function : -1;
    return block_.records.Add(r) && container_.Add(inside);
}

// Bodies whose bytes end at or before pos are complete.
void Decoder::CloseOpenBefore(uint32_t pos) {
    while (open_.Count() > 0 && open_[open_.Count() - 1].endByte <= pos) open_.SetCount(open_.Count() - 1);
}

// Binary search for the first record starting at or after the byte, or the record count if there
// is none. It relies on offsets rising with the index. With records at 0, 1 and 6, byte 3 gives
// index 2.
int32_t Decoder::RecordAtOrAfter(uint32_t byte) const {
    int32_t lo = 0, hi = block_.records.Count();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (block_.records[mid].offset < byte)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Finds only a record that starts exactly at the byte; a branch into the middle of an action gives
// kActionLeave.
int32_t Decoder::RecordAt(uint32_t byte) const {
    const int32_t i = RecordAtOrAfter(byte);
    return i < block_.records.Count() && block_.records[i].offset == byte ? i : kActionLeave;
}

// The second pass. Function extents come first because the later loop uses them to confine each
// branch to the body it sits in.
void Decoder::ResolveBranches() {
    const int32_t count = block_.records.Count();
    auto nextByte = [&](int32_t i) { return i + 1 < count ? block_.records[i + 1].offset : length_; };
    // A function body's extent in records, from its byte size.
    for (int32_t i = 0; i < count; ++i) {
        VqActionRecord& r = block_.records[i];
        if (r.code != kActionDefineFunction && r.code != kActionDefineFunction2) continue;
        VqActionFunction& f = block_.functions[int32_t(r.a)];
        f.bodyStart = i + 1;
        // Until here bodyEnd held a byte position. An end that falls inside a record rounds up, so
        // that record still belongs to the body.
        f.bodyEnd = RecordAtOrAfter(uint32_t(f.bodyEnd));
        if (f.bodyEnd < f.bodyStart) f.bodyEnd = f.bodyStart;
        r.target = f.bodyEnd;
    }
    int32_t tryIndex = 0;
    for (int32_t i = 0; i < count; ++i) {
        VqActionRecord& r = block_.records[i];
        const int32_t inside = container_[i];
        const int32_t lo = inside >= 0 ? block_.functions[inside].bodyStart : 0;
        const int32_t hi = inside >= 0 ? block_.functions[inside].bodyEnd : count;
        // Also passes on kActionLeave, which is below any lo. A jump to hi, just past the body,
        // counts as leaving it.
        auto within = [&](int32_t t) { return t >= lo && t < hi ? t : kActionLeave; };
        const uint32_t after = nextByte(i);
        switch (r.code) {
            case kActionJump:
            case kActionIf: {
                // The offset is signed and counts from the end of the branch. An If at byte 10
                // with a 2-byte payload ends at 15, so b = 0xFFF1, or -15, leads to byte 0.
                const int64_t to = int64_t(after) + int16_t(uint16_t(r.b));
                r.target = to < 0 || to > int64_t(length_) ? kActionLeave : within(RecordAt(uint32_t(to)));
                break;
            }
            case kActionWaitForFrame:
            case kActionWaitForFrame2: {
                // The skip counts records, not bytes: at record 5 with b = 2, records 6 and 7 are
                // skipped and the target is 8.
                const int64_t to = int64_t(i) + 1 + r.b;
                r.target = to >= hi ? kActionLeave : int32_t(to);
                break;
            }
            case kActionWith: {
                uint64_t end = uint64_t(after) + r.b;
                r.target = RecordAtOrAfter(uint32_t(end > length_ ? length_ : end));
                // Unlike a jump, a With keeps a real index as its end, which may be hi itself, one
                // past the last record of the body.
                if (r.target > hi) r.target = hi;
                break;
            }
            case kActionTry: {
                VqActionTry& t = block_.tries[int32_t(r.a)];
                uint64_t byte = after;
                t.tryStart = i + 1;
                // The three blocks lie end to end, so byte moves on by one size at a time. If the
                // Try ends at 20 with sizes 10, 5 and 4, the catch starts at 30, finally at 35 and
                // the statement ends at 39.
                byte += tryBytes_[tryIndex * 3];
                t.catchStart = RecordAtOrAfter(uint32_t(byte > length_ ? length_ : byte));
                byte += tryBytes_[tryIndex * 3 + 1];
                t.finallyStart = RecordAtOrAfter(uint32_t(byte > length_ ? length_ : byte));
                byte += tryBytes_[tryIndex * 3 + 2];
                t.end = RecordAtOrAfter(uint32_t(byte > length_ ? length_ : byte));
                // Clipping from the end backwards keeps catchStart <= finallyStart <= end, even
                // when the sizes run past the enclosing body.
                if (t.end > hi) t.end = hi;
                if (t.finallyStart > t.end) t.finallyStart = t.end;
                if (t.catchStart > t.finallyStart) t.catchStart = t.finallyStart;
                r.target = t.end;
                ++tryIndex;
                break;
            }
            default:
                break;
        }
    }
}

bool Decoder::Run() {
    VqActionString empty;
    // Must come before any decoding: String gives 0 for an empty string, and that entry needs a
    // NUL at text offset 0.
    if (!block_.text.Add(0) || !block_.strings.Add(empty)) return false;
    uint32_t pos = 0;
    // An End action does not stop the walk, so records after it are decoded too and can be
    // branched to.
    while (pos < length_) {
        // Has to run before the record is decoded, or the first record after a body would be
        // counted as inside it.
        CloseOpenBefore(pos);
        uint32_t next = pos;
        if (!DecodeRecord(pos, next)) return false;
        pos = next;
    }
    ResolveBranches();
    return true;
}

}  // namespace

VqActionBlock* VqDecodeActionBlock(const uint8_t* bytes, uint32_t length, uint8_t swfVersion) {
    auto* block = new (std::nothrow) VqActionBlock;
    if (!block) return nullptr;
    // This is the reference the caller receives; the failure path below gives it up again.
    block->AddRef();
    block->swfVersion = swfVersion;
    block->byteLength = length;
    Decoder d(*block, bytes, length);
    if (!d.Run()) {
        block->Release();
        return nullptr;
    }
    return block;
}

VqActionBlock* VqDecodeActionBlock(VqSwfReader& reader, int32_t blockLength) {
    const uint32_t start = reader.Position();
    // A position at or past the reader's end leaves nothing available instead of wrapping to a
    // huge count.
    uint32_t available = reader.Size() > start ? reader.Size() - start : 0;
    // A zero or negative length gives a block with no records, not null.
    uint32_t length = blockLength > 0 ? uint32_t(blockLength) : 0;
    if (length > available) length = available;
    VqActionBlock* block = VqDecodeActionBlock(reader.Body() + start, length, reader.Version());
    // Moves past the whole clipped length even when decoding failed, so the caller can go on
    // reading after the block.
    reader.SetPosition(start + length);
    return block;
}

// Returns a string literal, which the caller must not free. Codes missing from the list, such as
// 0x16, give null.
const char* VqActionName(uint8_t code) {
    switch (code) {
// Each use expands to one case label, so listing a code twice fails to compile.
#define NAME(c, n) \
    case c:        \
        return n;
        NAME(0x00, "End") NAME(0x04, "NextFrame") NAME(0x05, "PreviousFrame") NAME(0x06, "Play")
        NAME(0x07, "Stop") NAME(0x08, "ToggleQuality") NAME(0x09, "StopSounds") NAME(0x0A, "Add")
        NAME(0x0B, "Subtract") NAME(0x0C, "Multiply") NAME(0x0D, "Divide") NAME(0x0E, "Equals")
        NAME(0x0F, "Less") NAME(0x10, "And") NAME(0x11, "Or") NAME(0x12, "Not")
        NAME(0x13, "StringEquals") NAME(0x14, "StringLength") NAME(0x15, "StringExtract")
        NAME(0x17, "Pop") NAME(0x18, "ToInteger") NAME(0x1C, "GetVariable") NAME(0x1D, "SetVariable")
        NAME(0x20, "SetTarget2") NAME(0x21, "StringAdd") NAME(0x22, "GetProperty")
        NAME(0x23, "SetProperty") NAME(0x24, "CloneSprite") NAME(0x25, "RemoveSprite")
        NAME(0x26, "Trace") NAME(0x27, "StartDrag") NAME(0x28, "EndDrag") NAME(0x29, "StringLess")
        NAME(0x2A, "Throw") NAME(0x2B, "CastOp") NAME(0x2C, "ImplementsOp") NAME(0x2D, "FSCommand2")
        NAME(0x30, "RandomNumber") NAME(0x31, "MBStringLength") NAME(0x32, "CharToAscii")
        NAME(0x33, "AsciiToChar") NAME(0x34, "GetTime") NAME(0x35, "MBStringExtract")
        NAME(0x36, "MBCharToAscii") NAME(0x37, "MBAsciiToChar") NAME(0x3A, "Delete")
        NAME(0x3B, "Delete2") NAME(0x3C, "DefineLocal") NAME(0x3D, "CallFunction") NAME(0x3E, "Return")
        NAME(0x3F, "Modulo") NAME(0x40, "NewObject") NAME(0x41, "DefineLocal2") NAME(0x42, "InitArray")
        NAME(0x43, "InitObject") NAME(0x44, "TypeOf") NAME(0x45, "TargetPath") NAME(0x46, "Enumerate")
        NAME(0x47, "Add2") NAME(0x48, "Less2") NAME(0x49, "Equals2") NAME(0x4A, "ToNumber")
        NAME(0x4B, "ToString") NAME(0x4C, "PushDuplicate") NAME(0x4D, "StackSwap")
        NAME(0x4E, "GetMember") NAME(0x4F, "SetMember") NAME(0x50, "Increment") NAME(0x51, "Decrement")
        NAME(0x52, "CallMethod") NAME(0x53, "NewMethod") NAME(0x54, "InstanceOf")
        NAME(0x55, "Enumerate2") NAME(0x60, "BitAnd") NAME(0x61, "BitOr") NAME(0x62, "BitXor")
        NAME(0x63, "BitLShift") NAME(0x64, "BitRShift") NAME(0x65, "BitURShift")
        NAME(0x66, "StrictEquals") NAME(0x67, "Greater") NAME(0x68, "StringGreater")
        NAME(0x69, "Extends") NAME(0x81, "GotoFrame") NAME(0x83, "GetURL") NAME(0x87, "StoreRegister")
        NAME(0x88, "ConstantPool") NAME(0x8A, "WaitForFrame") NAME(0x8B, "SetTarget")
        NAME(0x8C, "GotoLabel") NAME(0x8D, "WaitForFrame2") NAME(0x8E, "DefineFunction2")
        NAME(0x8F, "Try") NAME(0x94, "With") NAME(0x96, "Push") NAME(0x99, "Jump") NAME(0x9A, "GetURL2")
        NAME(0x9B, "DefineFunction") NAME(0x9D, "If") NAME(0x9E, "Call") NAME(0x9F, "GotoFrame2")
#undef NAME
        default:
            return nullptr;
    }
}
