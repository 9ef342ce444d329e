// What a movie asks for that this engine does not run: ActionScript 3
// (DoABC tags, or the FileAttributes flag over a movie with script) and
// video (DefineVideoStream). Found by a walk of the tag headers alone, so
// that players and tools can say why a movie shows less than it should.
#pragma once
#include <cstdint>

struct VqMovieFeatures {
    bool doAbc = false;    // DoABC or DoABC2
    bool as3Flag = false;  // FileAttributes says ActionScript 3
    bool script = false;   // any tag of script: DoAction, DoInitAction, DoABC
    bool video = false;    // DefineVideoStream
    // The movie's scripts are ActionScript 3, which the engine does not run.
    bool As3() const { return doAbc || (as3Flag && script); }
};

// Walks the tags of a file image (the whole file as loaded, its 8-byte
// header first, the body inflated), and the timelines of the sprites among
// them one level down. Reads nothing outside the size bytes; a cut or
// malformed image gives what was found before the cut.
VqMovieFeatures VqScanMovieFeatures(const uint8_t* image, uint32_t size);
