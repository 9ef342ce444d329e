// The tag walk's handlers. Each definition reader adds its handler here and
// its row in the tag table (tag_table.cpp).
#pragma once
#include <cstdint>

#include "swf/reader.h"

class VqMovie;

struct VqTagContext {
    VqSwfReader& reader;
    const VqSwfReader::Tag& tag;
    VqMovie& movie;
    uint32_t frame;  // the frame receiving records and labels
};

using VqTagHandler = bool (*)(VqTagContext& context);

enum class VqTagFailure : uint8_t {
    Skip,    // no handler: the tag is skipped by its length
    Stops,   // a failure ends the walk
    Ignored, // a failure is ignored
    Dropped, // a definition that fails is dropped, the walk goes on past it
};

struct VqTagEntry {
    VqTagHandler handler;
    VqTagFailure onFailure;
    const char* name;
};

// Codes 0 to 91; every higher code is skipped. The table is indexed by code
// (tag_table.cpp), with one more row for the higher codes; the lookup is
// inline, as the walk makes it for every tag.
constexpr uint16_t kMaxHandledTag = 91;
extern const VqTagEntry kVqTagTable[kMaxHandledTag + 2];
inline const VqTagEntry& VqLookupTag(uint16_t code) {
    return kVqTagTable[code <= kMaxHandledTag ? code : kMaxHandledTag + 1];
}
// The published name of a tag code, or null when unknown.
const char* VqTagName(uint16_t code);
// Whether the tag's handler touches nothing but the frames' records and
// labels (and reads nothing but the body): the loader may read such tags on
// its workers. A handler added to the table says here whether it is one.
bool VqTagOnlyAddsRecords(uint16_t code);
// Whether the tag defines a character under the id that leads its body, or
// frees one (FreeCharacter).
bool VqTagDefinesCharacter(uint16_t code);

// Reader state the handlers need beyond the primitives.
struct VqTagHandlers {
    static VqDictionary& Dictionary(VqTagContext& c) { return *c.reader.dictionary_; }
    static void SetPathsArePostScript(VqSwfReader& r, bool on) { r.pathsArePostScript_ = on; }
    static VqTArray<VqAudio*>& StreamStack(VqSwfReader& r) { return r.streamStack_; }
    static VqJpegDecoder*& JpegTables(VqSwfReader& r) { return r.jpegTables_; }
    // JPEG data is mended in place (an erroneous header) before decoding.
    static uint8_t* MutableBody(VqSwfReader& r) { return r.body_; }
    static int& Nesting(VqSwfReader& r) { return r.nesting_; }
    static void MarkNestingLimit(VqSwfReader& r) { r.nestingLimitHit_ = true; }
    static bool& BackgroundSet(VqSwfReader& r) { return r.backgroundSet_; }
    // Fails the running handler with a reason the loader reports for a
    // dropped definition; returns false for the handler to return.
    static bool Refuse(VqSwfReader& r, const char* reason) {
        r.failReason_ = reason;
        return false;
    }
    // Sets where the current walk must stop; returns the previous limit.
    static uint32_t SwapWalkLimit(VqSwfReader& r, uint32_t limit) {
        uint32_t old = r.walkLimit_;
        r.walkLimit_ = limit;
        return old;
    }
};

// Handlers of the tags that the loader itself reads.
bool VqTagFreeCharacter(VqTagContext& c);
bool VqTagPlaceObject(VqTagContext& c);
bool VqTagRemoveObject(VqTagContext& c);
bool VqTagSetBackgroundColor(VqTagContext& c);
bool VqTagDoAction(VqTagContext& c);
bool VqTagDoInitAction(VqTagContext& c);
bool VqTagScriptLimits(VqTagContext& c);
bool VqTagPathsArePostScript(VqTagContext& c);
bool VqTagPlaceObject2(VqTagContext& c);
bool VqTagRemoveObject2(VqTagContext& c);
bool VqTagFreeAll(VqTagContext& c);
bool VqTagDefineSprite(VqTagContext& c);
bool VqTagNameCharacter(VqTagContext& c);
bool VqTagProductInfo(VqTagContext& c);
bool VqTagFrameLabel(VqTagContext& c);
bool VqTagExportAssets(VqTagContext& c);
bool VqTagImportAssets(VqTagContext& c);
// Sound definitions and streams.
bool VqTagDefineSound(VqTagContext& c);
bool VqTagStartSound(VqTagContext& c);
bool VqTagDefineButtonSound(VqTagContext& c);
bool VqTagSoundStreamHead(VqTagContext& c);
bool VqTagSoundStreamBlock(VqTagContext& c);
// Bitmaps.
bool VqTagJpegTables(VqTagContext& c);
bool VqTagDefineBits(VqTagContext& c);
bool VqTagDefineBitsJpeg2(VqTagContext& c);
bool VqTagDefineBitsJpeg3(VqTagContext& c);
bool VqTagDefineBitsJpeg4(VqTagContext& c);
bool VqTagDefineBitsLossless(VqTagContext& c);
bool VqTagDefineBitsLossless2(VqTagContext& c);
// Shapes (shape_reader.cpp).
bool VqTagDefineShape(VqTagContext& c);
// Fonts and static text (font_tags.cpp, text_tags.cpp).
bool VqTagDefineFont(VqTagContext& c);
bool VqTagDefineFont2(VqTagContext& c);  // and DefineFont3
bool VqTagDefineFontInfo(VqTagContext& c);  // and DefineFontInfo2
bool VqTagDefineText(VqTagContext& c);      // and DefineText2
bool VqTagDefineFontAlignZones(VqTagContext& c);
bool VqTagDefineFontName(VqTagContext& c);
bool VqTagCsmTextSettings(VqTagContext& c);
bool VqTagDefineEditText(VqTagContext& c);
// A NUL-terminated text inside the tag (one without its NUL ends at end);
// false when memory runs out or the position is past end.
bool VqReadTagString(VqSwfReader& r, uint32_t end, VqString& out);
// An IEEE half-precision value.
float VqHalfFloat(uint16_t bits);
// Morph shapes (morph.cpp).
bool VqTagDefineMorphShape(VqTagContext& c);
// Buttons (button_tags.cpp).
bool VqTagDefineButton(VqTagContext& c);
bool VqTagDefineButton2(VqTagContext& c);
bool VqTagDefineButtonCxform(VqTagContext& c);
