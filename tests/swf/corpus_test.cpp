// Checks the reader and loader against data that no one here wrote: single
// records and tags with an independent parser's field values, and whole
// movies from authoring tools and other players' test suites.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "swf/actions.h"
#include "swf/audio.h"
#include "swf/load_target.h"
#include "swf/reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/json.h"
#include "tests/support/memory_stream.h"

namespace fs = std::filesystem;

namespace {

// One corpus sample: the raw bytes, the field values the independent parser found in them, and the
// name of its directory, which the checks print to show which sample failed.
struct Case {
    std::string name;
    Bytes input;
    Json value;
};

// Collects the subdirectories that have both an input and a value file and passes over the rest. A
// directory that cannot be opened gives an empty list, not an exception, so a loop over the result
// may check nothing at all. Tests that must not pass that way assert that the list is not empty or
// count what they checked. The order is whatever the file system gives.
std::vector<Case> Cases(const std::string& dir) {
    std::vector<Case> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        fs::path in = e.path() / "input.bytes";
        fs::path val = e.path() / "value.json";
        if (!fs::exists(in) || !fs::exists(val)) continue;
        out.push_back({e.path().filename().string(), ReadFileBytes(in.string()), Json::ParseFile(val.string())});
    }
    return out;
}

// Puts the reader straight onto the bytes of a single record, with no movie header or tags around
// them. Each case builds its own, so no read position carries over from the previous one.
struct BytesReader : VqSwfReader {
    explicit BytesReader(const Bytes& b) { SetBody(b.data(), uint32_t(b.size())); }
};

int64_t Fixed(float v) { return std::llround(double(v) * 65536.0); }

// Scales and skews are compared as 16.16 integers; the translation is already in whole units and
// is only widened.
void ExpectMatrix(const VqMatrix& m, const Json& v, const std::string& name) {
    EXPECT_EQ(Fixed(m.scaleX), v["scale_x"].Int()) << name;
    EXPECT_EQ(Fixed(m.scaleY), v["scale_y"].Int()) << name;
    EXPECT_EQ(Fixed(m.rotateSkew0), v["rotate_skew0"].Int()) << name;
    EXPECT_EQ(Fixed(m.rotateSkew1), v["rotate_skew1"].Int()) << name;
    EXPECT_EQ(int64_t(m.translateX), v["translate_x"].Int()) << name;
    EXPECT_EQ(int64_t(m.translateY), v["translate_y"].Int()) << name;
}

// The terms are kept as the integers stored in the record, so they compare without scaling.
void ExpectCxform(const VqCxform& c, const Json& v, const std::string& name) {
    EXPECT_EQ(c.multRed, v["red_mult"].Int()) << name;
    EXPECT_EQ(c.multGreen, v["green_mult"].Int()) << name;
    EXPECT_EQ(c.multBlue, v["blue_mult"].Int()) << name;
    EXPECT_EQ(c.multAlpha, v["alpha_mult"].Int()) << name;
    EXPECT_EQ(c.addRed, v["red_add"].Int()) << name;
    EXPECT_EQ(c.addGreen, v["green_add"].Int()) << name;
    EXPECT_EQ(c.addBlue, v["blue_add"].Int()) << name;
    EXPECT_EQ(c.addAlpha, v["alpha_add"].Int()) << name;
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, and the variable must be
// declared in the test's own scope. The second argument has to be a string literal, because it is
// joined to the message text. It expands to several statements, so it cannot be the body of an if
// without braces.
#define REQUIRE_CORPUS(var, sub)                                                  \
    std::string var = CorpusDir(sub);                                             \
    if (var.empty()) GTEST_SKIP() << "../shared/corpus/" sub " is not present"

}  // namespace

TEST(CorpusPrimitives, Rects) {
    REQUIRE_CORPUS(dir, "primitives/rect");
    auto cases = Cases(dir);
    // Without this an empty corpus directory would skip the loop and pass.
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        BytesReader r(c.input);
        VqRect rect;
        r.ReadRect(rect);
        EXPECT_EQ(rect.xMin, c.value["x_min"].Int()) << c.name;
        EXPECT_EQ(rect.xMax, c.value["x_max"].Int()) << c.name;
        EXPECT_EQ(rect.yMin, c.value["y_min"].Int()) << c.name;
        EXPECT_EQ(rect.yMax, c.value["y_max"].Int()) << c.name;
    }
}

TEST(CorpusPrimitives, Matrices) {
    REQUIRE_CORPUS(dir, "primitives/matrix");
    auto cases = Cases(dir);
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        BytesReader r(c.input);
        VqMatrix m;
        r.ReadMatrix(m);
        ExpectMatrix(m, c.value, c.name);
    }
}

TEST(CorpusPrimitives, ColorTransformsWithAlpha) {
    REQUIRE_CORPUS(dir, "primitives/color-transform-with-alpha");
    auto cases = Cases(dir);
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        BytesReader r(c.input);
        VqCxform x;
        // The flag asks for the form with alpha, which all samples in this directory use.
        r.ReadCxform(x, true);
        ExpectCxform(x, c.value, c.name);
    }
}

// Reads the part of the header that follows the signature, in file order: the frame RECT, the
// rate, the frame count. The RECT is packed in bits and the next field starts on a whole byte, so
// a wrong alignment after it would show up in the rate.
TEST(CorpusPrimitives, MovieHeaderAndSignature) {
    REQUIRE_CORPUS(header, "primitives/header");
    for (const Case& c : Cases(header)) {
        BytesReader r(c.input);
        VqRect rect;
        r.ReadRect(rect);
        EXPECT_EQ(rect.xMax, c.value["frame_size"]["x_max"].Int()) << c.name;
        EXPECT_EQ(rect.yMax, c.value["frame_size"]["y_max"].Int()) << c.name;
        // Compared as the raw 8.8 number, so 24 frames per second would be 6144 on both sides.
        EXPECT_EQ(r.ReadU16(), c.value["frame_rate"].Int()) << c.name;
        EXPECT_EQ(r.ReadU16(), c.value["frame_count"].Int()) << c.name;
    }
    for (const Case& c : Cases(CorpusDir("primitives/swf-signature"))) {
        // The checks below index bytes 0 to 7, so a shorter sample has to stop the test here.
        ASSERT_GE(c.input.size(), 8u);
        EXPECT_EQ(c.input[0] == 'C', c.value["compression_method"].String() == "Deflate") << c.name;
        EXPECT_EQ(c.input[3], c.value["swf_version"].Int()) << c.name;
        // The length is stored low byte first: 0x10 0x27 0x00 0x00 is 16 + 39 * 256 = 10000.
        uint32_t length = uint32_t(c.input[4] | c.input[5] << 8 | c.input[6] << 16 | c.input[7] << 24);
        EXPECT_EQ(length, c.value["uncompressed_file_length"].Int()) << c.name;
    }
}

namespace {

// Loads one tag as the only content of frame 1 of a small movie.
struct OneTag {
    VqLoadedMovie movie;
    VqSwfReader reader;
    bool ok;
    // Wraps the tag in a complete movie, so it goes through the same LoadMovie path as a real
    // file. The sample brings its own tag header and is added raw.
    explicit OneTag(const Bytes& tag) {
        SwfTags t;
        t.Raw(tag).ShowFrame().End();
        Bytes file = BuildSwf(SwfHeader(), t);
        MemoryStream s(file);
        ok = reader.LoadMovie(s, movie);
    }
    // Null if there is no root movie, no first frame or no record in it. The result has the base
    // type, and callers cast it to the record their tag should have made, so a null check has to
    // come before its fields are used.
    const VqFrameRecord* First() const {
        const VqMovieFrame* f = movie.root ? movie.root->PeekFrame(0) : nullptr;
        return f ? f->firstRecord : nullptr;
    }
};

}  // namespace

TEST(CorpusTags, PlacementsMatchTheIndependentParser) {
    REQUIRE_CORPUS(dir, "tags/place-object");
    int checked = 0;
    for (const Case& c : Cases(dir)) {
        // The tag header is a little-endian 16-bit word with the code in its upper ten bits and
        // the short length in the lower six. Bytes 0x86 0x06 make 0x0686, which is code 26 with
        // length 6.
        uint16_t code = uint16_t((c.input[0] | c.input[1] << 8) >> 6);
        if (code != 4 && code != 26) continue;  // PlaceObject3 is not read
        OneTag t(c.input);
        ASSERT_TRUE(t.ok) << c.name;
        auto* p = static_cast<const VqPlaceRecord*>(t.First());
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->depth, c.value["depth"].Int()) << c.name;
        EXPECT_EQ(bool(p->flags & kPlaceMove), c.value["is_update"].Bool()) << c.name;
        // Optional fields are compared only if the parser found them; what the record holds for a
        // missing one is not checked here.
        if (c.value.Has("character_id")) {
            EXPECT_EQ(p->characterId, c.value["character_id"].Int()) << c.name;
        }
        if (c.value.Has("matrix")) ExpectMatrix(p->Matrix(), c.value["matrix"], c.name);
        if (c.value.Has("color_transform")) ExpectCxform(p->Cxform(), c.value["color_transform"], c.name);
        if (c.value.Has("name")) {
            EXPECT_STREQ(p->Name().CStr(), c.value["name"].String().c_str()) << c.name;
        }
        ++checked;
    }
    // The code filter above may skip samples, so this makes sure that some were left to check.
    EXPECT_GT(checked, 0);
}

TEST(CorpusTags, LabelsAndActions) {
    REQUIRE_CORPUS(labels, "tags/frame-label");
    for (const Case& c : Cases(labels)) {
        OneTag t(c.input);
        ASSERT_TRUE(t.ok) << c.name;
        const std::string& name = c.value["name"].String();
        // The label's tag comes before the movie's first ShowFrame, so the lookup has to answer
        // frame index 0.
        EXPECT_EQ(t.movie.root->FindLabel(name.data(), int32_t(name.size())), 0) << c.name;
    }
    for (const Case& c : Cases(CorpusDir("tags/do-action"))) {
        OneTag t(c.input);
        ASSERT_TRUE(t.ok) << c.name;
        auto* rec = static_cast<const VqDoActionRecord*>(t.First());
        ASSERT_NE(rec, nullptr) << c.name;
        std::string hex;
        // A record without a block leaves the text empty, which has to match an empty action list
        // from the parser.
        for (int32_t i = 0; rec->block && i < rec->block->Count(); ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", rec->block->records[i].code);
            hex += b;
        }
        EXPECT_EQ(hex, c.value["actions"].String()) << c.name;  // payload-free actions only
    }
}

TEST(CorpusMovies, HeaderAndFrameCountsAgreeWithTheIndependentParser) {
    REQUIRE_CORPUS(dir, "movies");
    int checked = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        Json ast = Json::ParseFile((e.path() / "ast.json").string());
        Bytes file = ReadFileBytes((e.path() / "main.swf").string());
        MemoryStream s(file);
        VqLoadedMovie movie;
        VqSwfReader reader;
        ASSERT_TRUE(reader.LoadMovie(s, movie)) << e.path();
        const Json& h = ast["header"];
        EXPECT_EQ(reader.Version(), h["swf_version"].Int());
        EXPECT_EQ(movie.stage.xMax, h["frame_size"]["x_max"].Int());
        EXPECT_EQ(movie.stage.yMax, h["frame_size"]["y_max"].Int());
        // The header's rate is 8.8 fixed point: a raw 6144 is 24 frames per second.
        EXPECT_FLOAT_EQ(movie.frameRate, float(h["frame_rate"].Int()) / 256.0f);
        EXPECT_EQ(reader.HeaderFrameCount(), h["frame_count"].Int());
        int showFrames = 0;
        for (const Json& tag : ast["tags"].Items()) showFrames += tag["type"].String() == "ShowFrame";
        // The timeline is as long as the larger of the two counts. A header that claims 1 frame
        // over 3 ShowFrame tags gives 3, and one that claims 5 over 3 gives 5.
        EXPECT_EQ(movie.root->frameCount, std::max<int64_t>(h["frame_count"].Int(), showFrames)) << e.path();
        EXPECT_EQ(reader.WalkEnd(), VqWalkEnd::EndTag) << e.path();
        EXPECT_EQ(reader.DroppedTagCount(), 0u) << e.path();
        ++checked;
    }
    // An exact count, so adding a movie to this directory or taking one away means changing this
    // number.
    EXPECT_EQ(checked, 4);
}

TEST(CorpusMovies, EveryMovieLoadsOrIsRefusedCleanly) {
    REQUIRE_CORPUS(root, "");
    // Movies the loader must refuse: an LZMA one whose FileLength is 1, and
    // a stage RECT of zero size.
    const std::set<std::string> refused = {"lzma-malformed-length.swf", "test_lastopcode_v6.swf"};
    int loaded = 0;
    for (const std::string& path : CorpusMovies()) {
        Bytes file = ReadFileBytes(path);
        MemoryStream s(file);
        VqLoadedMovie movie;
        VqSwfReader reader;
        bool ok = reader.LoadMovie(s, movie);
        // Works both ways: a listed movie that loads fails the test just as an unlisted one that
        // is refused does. Only the file name is compared, whatever directory the movie is in.
        EXPECT_EQ(ok, !refused.count(fs::path(path).filename().string())) << path;
        loaded += ok;
    }
    EXPECT_GT(loaded, 100);
}

// Movies from authoring tools, an old player's suite and published ones:
// every definition they hold is one the loader reads, so none is dropped.
TEST(CorpusMovies, AuthoredMoviesDropNoDefinition) {
    REQUIRE_CORPUS(root, "");
    int loaded = 0;
    for (const char* sub : {"flash-mx-tags", "gnash-samples", "realworld"}) {
        std::error_code ec;
        // The error code keeps the walk from throwing: a subdirectory that is absent or cannot be
        // read ends its loop early, and the total at the end is what shows whether enough movies
        // were read.
        for (auto it = fs::recursive_directory_iterator(fs::path(root) / sub, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            if (it->path().extension() != ".swf") continue;
            Bytes file = ReadFileBytes(it->path().string());
            MemoryStream s(file);
            VqLoadedMovie movie;
            VqSwfReader reader;
            if (!reader.LoadMovie(s, movie)) continue;  // the refused ones are named above
            ++loaded;
            // Lists the dropped tags with offset and reason, so a failure message tells where to
            // look in the movie.
            std::string dropped;
            for (const VqDroppedTag& d : reader.DroppedTags())
                dropped += " tag " + std::to_string(d.code) + " at " + std::to_string(d.offset) + ": " + d.reason;
            EXPECT_EQ(reader.DroppedTagCount(), 0u) << it->path() << dropped;
            // Running out of data is ruled out; the walk need not have ended at an End tag.
            EXPECT_NE(reader.WalkEnd(), VqWalkEnd::Truncated) << it->path();
        }
    }
    EXPECT_GT(loaded, 200);
}

TEST(CorpusMovies, LzmaMoviesDecodeWholeOrAsFarAsTheyGo) {
    REQUIRE_CORPUS(dir, "flash-mx-tags");
    // Hides the file-wide Case inside this test.
    struct Case {
        const char* file;
        uint32_t delivered;  // the bytes of the body as decoded, header included
    } cases[] = {
        {"lzma.swf", 9999},                 // its length claimed right
        {"lzma-length-too-large.swf", 51},  // claiming 4 GB, ending after 43 body bytes
    };
    for (const Case& c : cases) {
        Bytes file = ReadFileBytes(dir + "/" + c.file);
        MemoryStream s(file);
        VqLoadedMovie movie;
        VqSwfReader reader;
        ASSERT_TRUE(reader.LoadMovie(s, movie)) << c.file;
        EXPECT_EQ(reader.Coding(), VqBodyCoding::Lzma) << c.file;
        // The size has to be what was really decoded, not what the header claims: 8 header bytes
        // and 43 body bytes make 51.
        EXPECT_EQ(reader.Size(), c.delivered) << c.file;
        // The short movie also gets here, because its End tag lies within the bytes that could be
        // decoded.
        EXPECT_EQ(reader.WalkEnd(), VqWalkEnd::EndTag) << c.file;
        EXPECT_EQ(reader.DroppedTagCount(), 0u) << c.file;
    }
}

// Movies from authoring tools, their records read in batches on workers:
// the same timelines as read on the walk's thread.
TEST(CorpusMovies, RecordsReadOnWorkersComeOutAsReadInline) {
    REQUIRE_CORPUS(root, "");
    // Loads the file with the given work settings, which must be set before LoadMovie, and turns
    // the timeline into text. A refused movie gives a word of its own, so the ways of reading have
    // to agree on refusals as well.
    auto describe = [](const Bytes& file, const VqRecordWork& work) {
        MemoryStream s(file);
        VqLoadedMovie movie;
        VqSwfReader reader;
        reader.recordWork = work;
        return reader.LoadMovie(s, movie) ? WalkText(reader, *movie.root) : std::string("refused");
    };
    int compared = 0;
    for (const std::string& path : CorpusMovies()) {
        const Bytes file = ReadFileBytes(path);
        // The inline reading is the reference for the two worker readings below.
        const std::string expected = describe(file, VqRecordWork{0, 1, UINT32_MAX});
        // Batches of one hand over each tag separately; batches of three put neighbouring tags
        // together.
        for (uint32_t batchTags : {1u, 3u}) {
            EXPECT_EQ(describe(file, VqRecordWork{2, batchTags, 0}), expected)
                << path << " in batches of " << batchTags;
        }
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

TEST(CorpusTags, StartSoundInfoMatchesTheIndependentParser) {
    REQUIRE_CORPUS(dir, "tags/start-sound");
    int checked = 0;
    for (const Case& c : Cases(dir)) {
        OneTag t(c.input);
        ASSERT_TRUE(t.ok) << c.name;
        auto* rec = static_cast<const VqStartSoundRecord*>(t.First());
        // Both parts of the check come before any field is read, since the cast itself does not
        // verify the record's type.
        ASSERT_TRUE(rec && rec->type == kRecordStartSound) << c.name;
        EXPECT_EQ(rec->soundId, c.value["sound_id"].Int()) << c.name;
        const Json& info = c.value["sound_info"];
        EXPECT_EQ(rec->info.stop, info["sync_stop"].Bool()) << c.name;
        EXPECT_EQ(rec->info.noMultiple, info["sync_no_multiple"].Bool()) << c.name;
        // A sound without a loop count plays once, so the record has to hold 1 and not 0.
        EXPECT_EQ(rec->info.loops, info.Has("loop_count") ? info["loop_count"].Int() : 1) << c.name;
        EXPECT_EQ(rec->info.hasIn, info.Has("in_point")) << c.name;
        EXPECT_EQ(rec->info.hasOut, info.Has("out_point")) << c.name;
        const size_t points = info.Has("envelope_records") ? info["envelope_records"].Items().size() : 0;
        // Fatal on purpose: the loop below indexes the record's points by the parser's count, so
        // the two must agree first.
        ASSERT_EQ(rec->info.pointCount, points) << c.name;
        for (size_t i = 0; i < points; ++i) {
            const Json& p = info["envelope_records"].Items()[i];
            EXPECT_EQ(rec->info.points[i].pos44, p["pos44"].Int()) << c.name;
            EXPECT_EQ(rec->info.points[i].left, p["left_level"].Int()) << c.name;
            EXPECT_EQ(rec->info.points[i].right, p["right_level"].Int()) << c.name;
        }
        ++checked;
    }
    // Ties the test to the number of samples in the directory, so one that goes missing is
    // noticed.
    EXPECT_EQ(checked, 3);
}
