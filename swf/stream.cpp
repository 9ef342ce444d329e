#include "swf/stream.h"

#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "core/memory.h"
#include "platform/file.h"

// ---- VqInFileStream ----

VqInFileStream::VqInFileStream(VqFileHandle* handle) : handle_(handle), owns_(handle == nullptr) {}

VqInFileStream::~VqInFileStream() {
    if (owns_) PlatformClose(handle_);
}

bool VqInFileStream::Open(const char* path) {
    Close();
    if (path && *path) handle_ = PlatformOpenRead(path);
    owns_ = true;
    return handle_ != nullptr;
}

int32_t VqInFileStream::Read(void* buffer, int32_t count) {
    return PlatformRead(handle_, buffer, count);
}

int32_t VqInFileStream::Close() {
    if (!handle_) return 0;
    VqFileHandle* h = handle_;
    // Cleared first, so a second Close returns 0 and a borrowed handle is merely forgotten.
    handle_ = nullptr;
    if (!owns_) return 0;
    return PlatformClose(h) ? 0 : -1;
}

// ---- VqInZStream ----

struct VqInZStream::State {
    z_stream zs;
    int status;
    uint8_t* input;
    bool endOfInput;
    uint8_t header[2];
    int32_t headerBytes;
};

namespace {

// The zlib header's verdict, as inflate itself gives it: Z_OK for a deflate
// stream without a preset dictionary.
int HeaderStatus(const uint8_t header[2]) {
    const uint32_t cmf = header[0], flg = header[1];
    if ((cmf << 8 | flg) % 31 != 0 || (cmf & 0x0F) != Z_DEFLATED || (cmf >> 4) + 8 > 15) return Z_DATA_ERROR;
    return (flg & 0x20) ? Z_NEED_DICT : Z_OK;
}

}  // namespace

VqInZStream::VqInZStream(VqInStream* source, Trailer trailer) : source_(source), state_(nullptr) {
    State* s = static_cast<State*>(VqMalloc(sizeof(State)));
    uint8_t* input = static_cast<uint8_t*>(VqMalloc(kInputBufferSize));
    if (s) std::memset(s, 0, sizeof(State));
    // Unchecked, the header is read here and the deflate data inflated raw.
    const bool raw = trailer == Trailer::Unchecked;
    if (!s || !input || (s->status = raw ? inflateInit2(&s->zs, -MAX_WBITS) : inflateInit(&s->zs)) != Z_OK) {
        VqFree(input);
        VqFree(s);
        source_ = nullptr;
        return;
    }
    s->input = input;
    s->endOfInput = false;
    s->headerBytes = raw ? 0 : 2;
    state_ = s;
}

VqInZStream::~VqInZStream() {
    if (!state_) return;
    inflateEnd(&state_->zs);
    VqFree(state_->input);
    VqFree(state_);
}

int32_t VqInZStream::Read(void* buffer, int32_t count) {
    if (!state_ || !source_) return -1;
    State& s = *state_;
    if (s.status == Z_DATA_ERROR || s.status == Z_ERRNO) return -1;
    if (s.status == Z_STREAM_END || s.status == Z_NEED_DICT) return 0;
    if (count <= 0) return 0;
    s.zs.next_out = static_cast<Bytef*>(buffer);
    s.zs.avail_out = uInt(count);
    for (;;) {
        if (s.zs.avail_in == 0 && !s.endOfInput) {
            int32_t got = source_->Read(s.input, kInputBufferSize);
            s.zs.next_in = s.input;
            s.zs.avail_in = got > 0 ? uInt(got) : 0;
            if (got <= 0) s.endOfInput = true;
            if (got < 0) {
                s.status = Z_ERRNO;
                break;
            }
        }
        if (s.headerBytes < 2) {
            while (s.headerBytes < 2 && s.zs.avail_in > 0) {
                s.header[s.headerBytes++] = *s.zs.next_in++;
                --s.zs.avail_in;
            }
            if (s.headerBytes < 2) {
                if (s.endOfInput) break;
                continue;
            }
            s.status = HeaderStatus(s.header);
            if (s.status != Z_OK) break;
            if (s.zs.avail_in == 0 && !s.endOfInput) continue;
        }
        s.status = inflate(&s.zs, Z_NO_FLUSH);
        if (s.status != Z_OK || s.endOfInput || s.zs.avail_out == 0) break;
    }
    int32_t produced = count - int32_t(s.zs.avail_out);
    s.zs.next_out = nullptr;
    s.zs.avail_out = 0;
    return produced;
}

// Only detaches the source, so reads return -1 from here on; the destructor frees the zlib state.
int32_t VqInZStream::Close() {
    source_ = nullptr;
    return 0;
}

// ---- VqInLzmaStream ----

struct VqInLzmaStream::State {
    lzma_stream ls;
    lzma_ret status;
    bool started;
    bool endOfInput;
    uint8_t* input;
};

VqInLzmaStream::VqInLzmaStream(VqInStream* source, uint64_t outputBound)
    : source_(source), state_(nullptr), outputBound_(outputBound) {
    State* s = static_cast<State*>(VqMalloc(sizeof(State)));
    uint8_t* input = static_cast<uint8_t*>(VqMalloc(kInputBufferSize));
    if (!s || !input) {
        VqFree(input);
        VqFree(s);
        source_ = nullptr;
        return;
    }
    std::memset(s, 0, sizeof(State));
    s->ls = LZMA_STREAM_INIT;
    s->status = LZMA_OK;
    s->input = input;
    state_ = s;
}

VqInLzmaStream::~VqInLzmaStream() {
    if (!state_) return;
    lzma_end(&state_->ls);
    VqFree(state_->input);
    VqFree(state_);
}

namespace {

// The decoder's blocks. Its dictionary, up to the 4 GB the properties may
// claim, is reserved address space that takes memory only as the output
// fills it; the small blocks of its state come from the heap. Each block
// keeps its size and kind in front of it.
constexpr size_t kLzmaBlockHead = 64;
constexpr size_t kLzmaReserveFrom = size_t(1) << 20;

void* LzmaAlloc(void*, size_t count, size_t size) {
    if (size && count > (SIZE_MAX - kLzmaBlockHead) / size) return nullptr;
    const size_t bytes = count * size;
    const bool reserved = bytes >= kLzmaReserveFrom;
    auto* block = static_cast<uint8_t*>(reserved ? VqReserve(bytes + kLzmaBlockHead) : VqMalloc(bytes + kLzmaBlockHead));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    block[sizeof bytes] = reserved;
    return block + kLzmaBlockHead;
}

void LzmaFree(void*, void* address) {
    if (!address) return;
    uint8_t* block = static_cast<uint8_t*>(address) - kLzmaBlockHead;
    size_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    if (block[sizeof bytes]) {
        VqFreeReserved(block, bytes + kLzmaBlockHead);
    } else {
        VqFree(block);
    }
}

const lzma_allocator kLzmaAllocator = {LzmaAlloc, LzmaFree, nullptr};

// Reads exactly n bytes unless the source ends or fails first.
int32_t ReadFully(VqInStream& source, uint8_t* to, int32_t n) {
    int32_t have = 0;
    while (have < n) {
        int32_t got = source.Read(to + have, n - have);
        if (got <= 0) return have ? have : got;
        have += got;
    }
    return have;
}

}  // namespace

// Reads the prefix and sets up the raw decoder from its properties.
bool VqInLzmaStream::Start() {
    State& s = *state_;
    s.started = true;
    uint8_t prefix[kPrefixBytes];
    if (ReadFully(*source_, prefix, int32_t(kPrefixBytes)) != int32_t(kPrefixBytes)) return false;
    lzma_options_lzma* options = nullptr;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], &kLzmaAllocator, prefix + 4, 5) != LZMA_OK) return false;
    options = static_cast<lzma_options_lzma*>(filters[0].options);
    // Writers end the data with or without an end marker: the body's length
    // from the header tells the decoder where it ends either way.
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = uint32_t(outputBound_);
    options->ext_size_high = uint32_t(outputBound_ >> 32);
    // A dictionary larger than the whole output is never filled; the
    // properties may claim up to 4 GB of it.
    const uint64_t bound = outputBound_ < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : outputBound_;
    if (options->dict_size > bound) options->dict_size = uint32_t(bound);
    s.ls.allocator = &kLzmaAllocator;
    const lzma_ret made = lzma_raw_decoder(&s.ls, filters);
    LzmaFree(nullptr, options);
    return made == LZMA_OK;
}

int32_t VqInLzmaStream::Read(void* buffer, int32_t count) {
    if (!state_ || !source_) return -1;
    State& s = *state_;
    if (!s.started && !Start()) s.status = LZMA_DATA_ERROR;
    if (s.status == LZMA_STREAM_END) return 0;
    if (s.status != LZMA_OK) return -1;
    if (count <= 0) return 0;
    s.ls.next_out = static_cast<uint8_t*>(buffer);
    s.ls.avail_out = size_t(count);
    while (s.ls.avail_out > 0) {
        if (s.ls.avail_in == 0 && !s.endOfInput) {
            int32_t got = source_->Read(s.input, kInputBufferSize);
            s.ls.next_in = s.input;
            s.ls.avail_in = got > 0 ? size_t(got) : 0;
            if (got <= 0) s.endOfInput = true;
            if (got < 0) {
                s.status = LZMA_DATA_ERROR;
                break;
            }
        }
        // Without an end marker the data simply stops: at the end of the
        // input the decoder is asked to finish what it has.
        const size_t before = s.ls.avail_out;
        const lzma_ret ret = lzma_code(&s.ls, s.endOfInput ? LZMA_FINISH : LZMA_RUN);
        if (ret != LZMA_OK) {
            // A stream cut short ends like one that stopped: what it gave is kept.
            s.status = ret == LZMA_STREAM_END || ret == LZMA_BUF_ERROR ? LZMA_STREAM_END : ret;
            break;
        }
        if (s.endOfInput && s.ls.avail_out == before) {
            s.status = LZMA_STREAM_END;
            break;
        }
    }
    int32_t produced = count - int32_t(s.ls.avail_out);
    s.ls.next_out = nullptr;
    s.ls.avail_out = 0;
    return produced;
}

int32_t VqInLzmaStream::Close() {
    source_ = nullptr;
    return 0;
}

VqInStream* VqNewBodyDecoder(VqBodyCoding coding, VqInStream* source, uint64_t outputBound) {
    switch (coding) {
        case VqBodyCoding::Zlib: return new (std::nothrow) VqInZStream(source, VqInZStream::Trailer::Unchecked);
        case VqBodyCoding::Lzma: return new (std::nothrow) VqInLzmaStream(source, outputBound);
        case VqBodyCoding::Stored: break;
    }
    return nullptr;
}
