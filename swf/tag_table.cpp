/*
 * Pairs each tag code with the handler that reads it, the outcome to apply when that handler
 * fails, and a printable name, and offers three lookups that take a bare code. A row's position is
 * its only key: the numbers beside the rows are comments, so inserting or removing one silently
 * shifts every later code. Variants may share a handler, which then has to tell them apart itself,
 * as VqTagDefineText does by testing for code 33. The two yes/no lookups use their own switch
 * lists, so a change to a row does not reach them. Nothing here is modified at run time.
 */
#include "swf/tag_handlers.h"

namespace {
using F = VqTagFailure;
}  // namespace

// Indexed by tag code. Rows without a handler are skipped by their length.
// A definition that cannot be read is dropped and the walk goes on: one
// unreadable character must not blank the rest of the movie. A control tag
// that fails still ends the walk, since later frames would build on it.
const VqTagEntry kVqTagTable[kMaxHandledTag + 2] = {
    /*  0 */ {nullptr, F::Skip, "End"},
    /*  1 */ {nullptr, F::Skip, "ShowFrame"},
    /*  2 */ {VqTagDefineShape, F::Dropped, "DefineShape"},
    /*  3 */ {VqTagFreeCharacter, F::Ignored, "FreeCharacter"},
    /*  4 */ {VqTagPlaceObject, F::Stops, "PlaceObject"},
    /*  5 */ {VqTagRemoveObject, F::Stops, "RemoveObject"},
    /*  6 */ {VqTagDefineBits, F::Dropped, "DefineBits"},
    /*  7 */ {VqTagDefineButton, F::Dropped, "DefineButton"},
    /*  8 */ {VqTagJpegTables, F::Dropped, "JPEGTables"},
    /*  9 */ {VqTagSetBackgroundColor, F::Ignored, "SetBackgroundColor"},
    /* 10 */ {VqTagDefineFont, F::Dropped, "DefineFont"},
    /* 11 */ {VqTagDefineText, F::Dropped, "DefineText"},
    /* 12 */ {VqTagDoAction, F::Stops, "DoAction"},
    /* 13 */ {VqTagDefineFontInfo, F::Dropped, "DefineFontInfo"},
    /* 14 */ {VqTagDefineSound, F::Ignored, "DefineSound"},
    /* 15 */ {VqTagStartSound, F::Ignored, "StartSound"},
    /* 16 */ {nullptr, F::Skip, nullptr},
    /* 17 */ {VqTagDefineButtonSound, F::Ignored, "DefineButtonSound"},
    /* 18 */ {VqTagSoundStreamHead, F::Ignored, "SoundStreamHead"},
    /* 19 */ {VqTagSoundStreamBlock, F::Ignored, "SoundStreamBlock"},
    /* 20 */ {VqTagDefineBitsLossless, F::Dropped, "DefineBitsLossless"},
    /* 21 */ {VqTagDefineBitsJpeg2, F::Dropped, "DefineBitsJPEG2"},
    /* 22 */ {VqTagDefineShape, F::Dropped, "DefineShape2"},
    /* 23 */ {VqTagDefineButtonCxform, F::Dropped, "DefineButtonCxform"},
    /* 24 */ {nullptr, F::Skip, "Protect"},
    /* 25 */ {VqTagPathsArePostScript, F::Ignored, "PathsArePostScript"},
    /* 26 */ {VqTagPlaceObject2, F::Stops, "PlaceObject2"},
    /* 27 */ {nullptr, F::Skip, nullptr},
    /* 28 */ {VqTagRemoveObject2, F::Stops, "RemoveObject2"},
    /* 29 */ {nullptr, F::Skip, nullptr},
    /* 30 */ {nullptr, F::Skip, nullptr},
    /* 31 */ {VqTagFreeAll, F::Ignored, "FreeAll"},
    /* 32 */ {VqTagDefineShape, F::Dropped, "DefineShape3"},
    /* 33 */ {VqTagDefineText, F::Dropped, "DefineText2"},
    /* 34 */ {VqTagDefineButton2, F::Dropped, "DefineButton2"},
    /* 35 */ {VqTagDefineBitsJpeg3, F::Dropped, "DefineBitsJPEG3"},
    /* 36 */ {VqTagDefineBitsLossless2, F::Dropped, "DefineBitsLossless2"},
    /* 37 */ {VqTagDefineEditText, F::Dropped, "DefineEditText"},
    /* 38 */ {nullptr, F::Skip, nullptr},
    /* 39 */ {VqTagDefineSprite, F::Dropped, "DefineSprite"},
    /* 40 */ {VqTagNameCharacter, F::Stops, "NameCharacter"},
    /* 41 */ {VqTagProductInfo, F::Stops, "ProductInfo"},
    /* 42 */ {nullptr, F::Skip, nullptr},
    /* 43 */ {VqTagFrameLabel, F::Stops, "FrameLabel"},
    /* 44 */ {nullptr, F::Skip, nullptr},
    /* 45 */ {VqTagSoundStreamHead, F::Ignored, "SoundStreamHead2"},
    /* 46 */ {VqTagDefineMorphShape, F::Dropped, "DefineMorphShape"},
    /* 47 */ {nullptr, F::Skip, nullptr},
    /* 48 */ {VqTagDefineFont2, F::Dropped, "DefineFont2"},
    /* 49 */ {nullptr, F::Skip, nullptr},
    /* 50 */ {nullptr, F::Skip, nullptr},
    /* 51 */ {nullptr, F::Skip, nullptr},
    /* 52 */ {nullptr, F::Skip, nullptr},
    /* 53 */ {nullptr, F::Skip, nullptr},
    /* 54 */ {nullptr, F::Skip, nullptr},
    /* 55 */ {nullptr, F::Skip, nullptr},
    /* 56 */ {VqTagExportAssets, F::Ignored, "ExportAssets"},
    /* 57 */ {VqTagImportAssets, F::Ignored, "ImportAssets"},
    /* 58 */ {nullptr, F::Skip, nullptr},
    /* 59 */ {VqTagDoInitAction, F::Ignored, "DoInitAction"},
    /* 60 */ {nullptr, F::Skip, "DefineVideoStream"},
    /* 61 */ {nullptr, F::Skip, "VideoFrame"},
    /* 62 */ {VqTagDefineFontInfo, F::Dropped, "DefineFontInfo2"},
    /* 63 */ {nullptr, F::Skip, nullptr},
    /* 64 */ {nullptr, F::Skip, "EnableDebugger2"},
    /* 65 */ {VqTagScriptLimits, F::Ignored, "ScriptLimits"},
    /* 66 */ {nullptr, F::Skip, "SetTabIndex"},
    /* 67 */ {nullptr, F::Skip, nullptr},
    /* 68 */ {nullptr, F::Skip, nullptr},
    /* 69 */ {nullptr, F::Skip, "FileAttributes"},
    /* 70 */ {nullptr, F::Skip, "PlaceObject3"},
    /* 71 */ {nullptr, F::Skip, "ImportAssets2"},
    /* 72 */ {nullptr, F::Skip, nullptr},
    /* 73 */ {VqTagDefineFontAlignZones, F::Ignored, "DefineFontAlignZones"},
    /* 74 */ {VqTagCsmTextSettings, F::Ignored, "CSMTextSettings"},
    /* 75 */ {VqTagDefineFont2, F::Dropped, "DefineFont3"},
    /* 76 */ {nullptr, F::Skip, "SymbolClass"},
    /* 77 */ {nullptr, F::Skip, "Metadata"},
    /* 78 */ {nullptr, F::Skip, "DefineScalingGrid"},
    /* 79 */ {nullptr, F::Skip, nullptr},
    /* 80 */ {nullptr, F::Skip, nullptr},
    /* 81 */ {nullptr, F::Skip, nullptr},
    /* 82 */ {nullptr, F::Skip, "DoABC"},
    /* 83 */ {VqTagDefineShape, F::Dropped, "DefineShape4"},
    /* 84 */ {VqTagDefineMorphShape, F::Dropped, "DefineMorphShape2"},
    /* 85 */ {nullptr, F::Skip, nullptr},
    /* 86 */ {nullptr, F::Skip, "DefineSceneAndFrameLabelData"},
    /* 87 */ {nullptr, F::Skip, "DefineBinaryData"},
    /* 88 */ {VqTagDefineFontName, F::Ignored, "DefineFontName"},
    /* 89 */ {nullptr, F::Skip, "StartSound2"},
    /* 90 */ {VqTagDefineBitsJpeg4, F::Dropped, "DefineBitsJPEG4"},
    /* 91 */ {nullptr, F::Skip, "DefineFont4"},
    /* every higher code */ {nullptr, F::Skip, nullptr},
};

// Answers from a fixed list and never consults the table. The failure column cannot stand in for
// it: 56, 57 and 59 are F::Ignored there yet give true here, next to F::Stops codes such as 4 and
// 12. Any 16-bit code may be passed, including one beyond the table.
bool VqTagOnlyAddsRecords(uint16_t code) {
    switch (code) {
        // Placement counts under both codes 4 and 26, which have separate handlers. Code 70
        // (PlaceObject3) has no handler in the table and no case here, so it gives false.
        case 4:   // PlaceObject
        case 5:   // RemoveObject
        // 12 and 59 give the same answer although their failures differ: a failed 12 ends the
        // walk, a failed 59 is ignored.
        case 12:  // DoAction
        case 59:  // DoInitAction
        case 26:  // PlaceObject2
        case 28:  // RemoveObject2
        case 41:  // ProductInfo
        case 43:  // FrameLabel
        case 56:  // ExportAssets
        // Code 71 (ImportAssets2) is skipped by the table and is not grouped with 57 here.
        case 57:  // ImportAssets
            return true;
        default:
            return false;
    }
}

// A second fixed list, with no code in common with the one above; a code such as 9 is in neither.
// It does not follow F::Dropped either: 14 is F::Ignored but gives true, while 8 is F::Dropped but
// gives false.
bool VqTagDefinesCharacter(uint16_t code) {
    switch (code) {
        case 2: case 3: case 6: case 7: case 10: case 11: case 14: case 20: case 21: case 22:
        // Sharing a handler does not carry an answer over, since the switch compares numbers only.
        // 2, 22, 32 and 83 all lead to VqTagDefineShape and each needs its own case.
        case 32: case 33: case 34: case 35: case 36: case 39: case 46: case 48: case 83: case 84: case 90:
            return true;
        default:
            return false;
    }
}

// Callers must expect nullptr, which comes back both for a code above kMaxHandledTag and for a row
// without a name, such as 16. A name does not mean the tag is handled: 82 gives "DoABC" though its
// handler is null. The result points to a string literal, so it stays valid and must not be freed.
const char* VqTagName(uint16_t code) {
    // The comparison has to come before the index, because a uint16_t can reach 65535, far past
    // the last row.
    return code <= kMaxHandledTag ? kVqTagTable[code].name : nullptr;
}
