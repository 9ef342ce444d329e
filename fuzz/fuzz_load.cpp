// Feeds arbitrary bytes through the movie loader. Later subsystems add their
// stages here (ticks, a headless frame) so the fuzzer reaches every reader.
#include <cstddef>
#include <cstdint>

#include "swf/load_target.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryStream stream(data, size);
    VqLoadedMovie movie;
    VqSwfReader reader;
    reader.LoadMovie(stream, movie);
    return 0;
}
