// Small files the player keeps so that it need not redo work it did in an
// earlier run, in the user's cache directory ($XDG_CACHE_HOME/pellix-player,
// else ~/.cache/pellix-player). Losing one costs only time: every reader
// must cope with a missing, short or garbled file.
#pragma once
#include <cstdint>

// Reads the named file of the cache directory into text (at most
// capacity - 1 bytes, then a NUL); false when there is no such file or it
// is larger than that.
bool PlatformReadCache(const char* name, char* text, int32_t capacity);
// Replaces the named file with length bytes of text, creating the
// directory when needed. Readers never see a half-written file.
bool PlatformWriteCache(const char* name, const char* text, int32_t length);
