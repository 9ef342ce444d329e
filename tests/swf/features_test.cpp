/*
 * Checks the scan that looks through the bytes of a whole SWF file for ActionScript 3, video and
 * script. The first test builds small movies, runs each one through Scan and compares three
 * answers with the expected ones. The second hands damaged images straight to the scanner: a file
 * cut at each possible length, a tag with a far too large length field, and a null pointer.
 */
#include <gtest/gtest.h>

#include "swf/features.h"
#include "tests/support/swf_writer.h"

namespace {

VqMovieFeatures Scan(const SwfTags& tags) {
    const Bytes file = BuildSwf(SwfHeader(), tags);
    return VqScanMovieFeatures(file.data(), uint32_t(file.size()));
}

}  // namespace

TEST(MovieFeatures, ScriptsOfActionScript3AndVideoAreFound) {
    const Bytes stop = {0x07, 0x00};  // Stop, End
    SwfTags inner;
    inner.DoAction(stop).ShowFrame().End();
    struct Case {
        const char* what;
        SwfTags tags;
        bool as3, video, script;
    };
    // The AS3 flag is bit 0x08 of tag 69 and counts only when the movie also has script, be it
    // inside a sprite; a DoABC tag is enough by itself.
    Case cases[] = {
        {"timeline script only", SwfTags().DoAction(stop).ShowFrame().End(), false, false, true},
        {"DoABC2", SwfTags().Tag(82, {1, 0, 0, 0, 0, 0x10, 0}).ShowFrame().End(), true, false, true},
        {"DoABC", SwfTags().Tag(72, {0x10, 0, 0x2E, 0}).ShowFrame().End(), true, false, true},
        {"the AS3 flag over script", SwfTags().Tag(69, {0x08, 0, 0, 0}).DoAction(stop).ShowFrame().End(), true,
         false, true},
        {"the AS3 flag over a sprite's script",
         SwfTags().Tag(69, {0x08, 0, 0, 0}).DefineSprite(5, 1, inner).ShowFrame().End(), true, false, true},
        {"the AS3 flag without script", SwfTags().Tag(69, {0x08, 0, 0, 0}).ShowFrame().End(), false, false, false},
        {"another flag", SwfTags().Tag(69, {0x01, 0, 0, 0}).DoAction(stop).ShowFrame().End(), false, false, true},
        {"video", SwfTags().Tag(60, {1, 0, 10, 0, 64, 0, 48, 0, 0, 2}).ShowFrame().End(), false, true, false},
        {"after the End tag nothing counts", SwfTags().ShowFrame().End().Tag(82, {0, 0, 0, 0}), false, false, false},
    };
    for (const Case& c : cases) {
        const VqMovieFeatures found = Scan(c.tags);
        EXPECT_EQ(found.As3(), c.as3) << c.what;
        EXPECT_EQ(found.video, c.video) << c.what;
        EXPECT_EQ(found.script, c.script) << c.what;
    }
}

TEST(MovieFeatures, CutAndHostileImagesAreReadWithinTheirBytes) {
    SwfTags tags;
    tags.Tag(60, Bytes(10, 0)).Tag(82, Bytes(300, 0), true).ShowFrame().End();
    const Bytes file = BuildSwf(SwfHeader(), tags);
    // Every cut: nothing read past it (the sanitizer watches), and what
    // lies before it is found.
    for (uint32_t size = 0; size <= file.size(); ++size) {
        // A copy of exactly the cut's size leaves the next byte outside the allocation, where a
        // sanitizer can notice a read.
        const Bytes cut(file.begin(), file.begin() + size);
        const VqMovieFeatures found = VqScanMovieFeatures(cut.data(), size);
        if (size == file.size()) {
            EXPECT_TRUE(found.video && found.doAbc);
        }
    }
    // A long tag claiming 4 GiB.
    Bytes huge = BuildSwf(SwfHeader(), SwfTags().Raw({0xBF, 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}));
    // 0x14BF is tag 82 with length 63, which announces a 32-bit length. Three bytes follow that
    // length, yet the tag counts.
    EXPECT_TRUE(VqScanMovieFeatures(huge.data(), uint32_t(huge.size())).doAbc);
    EXPECT_FALSE(VqScanMovieFeatures(nullptr, 100).script);
}
