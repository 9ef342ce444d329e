#include "swf/stream.h"

#include <zlib.h>

#include <cstring>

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

int32_t VqInZStream::Close() {
    source_ = nullptr;
    return 0;
}
