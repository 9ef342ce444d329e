// DefineButton, DefineButton2 and DefineButtonCxform.
#include <new>

#include "swf/actions.h"
#include "swf/button.h"
#include "swf/dictionary.h"
#include "swf/tag_handlers.h"

namespace {

// What is left of the tag from the reader's position, as an action block
// length; 0 once the reader is at or past the end.
int32_t RestOfTag(const VqTagContext& c) {
    const uint32_t at = c.reader.Position();
    return at < c.tag.End() ? int32_t(c.tag.End() - at) : 0;
}

// Reads button records up to the record whose first byte is 0, never past
// the tag's end. DefineButton2 records carry a colour transform.
bool ReadRecords(VqTagContext& c, bool withCxform, VqTArray<VqButtonRecord>& records) {
    VqSwfReader& r = c.reader;
    while (r.Position() < c.tag.End() && !r.Overrun()) {
        VqButtonRecord record;
        record.stateFlags = r.ReadU8();
        if (record.stateFlags == 0) break;
        record.characterId = r.ReadU16();
        record.depth = r.ReadU16();
        r.ReadMatrix(record.matrix);
        if (withCxform) r.ReadCxform(record.cxform, true);
        if (!records.Add(record)) return false;
    }
    return true;
}

// The button of the records read, with its state movie, or null.
VqButton* MakeButton(uint16_t id, const VqTArray<VqButtonRecord>& records) {
    auto* button = new (std::nothrow) VqButton(id);
    if (!button) return nullptr;
    if (!button->BuildStateMovie(records.Data(), records.Count())) {
        delete button;
        return nullptr;
    }
    return button;
}

bool Store(VqTagContext& c, VqButton* button) {
    if (VqTagHandlers::Dictionary(c).AddChar(button)) return true;
    delete button;
    return false;
}

}  // namespace

bool VqTagDefineButton(VqTagContext& c) {
    const uint16_t id = c.reader.ReadU16();
    VqTArray<VqButtonRecord> records;
    if (!ReadRecords(c, false, records)) return false;
    VqButton* button = MakeButton(id, records);
    if (!button) return false;
    // The actions of a version-1 button run when it is released over it.
    // They are bounded by the rest of the tag so that a block without its
    // end code cannot reach into the tags that follow.
    VqActionBlock* actions = VqDecodeActionBlock(c.reader, RestOfTag(c));
    if (!button->AddCondition(kButtonOverDownToOverUp, actions)) {
        delete button;
        return false;
    }
    return Store(c, button);
}

bool VqTagDefineButton2(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint16_t id = r.ReadU16();
    const uint8_t flags = r.ReadU8();
    const uint16_t actionOffset = r.ReadU16();
    VqTArray<VqButtonRecord> records;
    if (!ReadRecords(c, true, records)) return false;
    VqButton* button = MakeButton(id, records);
    if (!button) return false;
    button->trackAsMenu = flags & 1;
    // Condition records follow each other where the previous one's actions
    // ended; the sizes bound each block but are not used to seek. The last
    // record (size 0) holds the actions up to the end of the tag.
    bool more = actionOffset != 0;
    while (more && r.Position() < c.tag.End() && !r.Overrun()) {
        const uint16_t size = r.ReadU16();
        const uint16_t conditions = r.ReadU16();
        more = size != 0;
        int32_t block = RestOfTag(c);
        if (more && size >= 4 && int32_t(size - 4) < block) block = size - 4;
        VqActionBlock* actions = VqDecodeActionBlock(r, block);
        if (!button->AddCondition(conditions, actions)) {
            delete button;
            return false;
        }
    }
    return Store(c, button);
}

bool VqTagDefineButtonCxform(VqTagContext& c) {
    VqChar* character = VqTagHandlers::Dictionary(c).GetChar(c.reader.ReadU16());
    if (!character || character->kind != kCharButton) return false;
    VqCxform cxform;
    c.reader.ReadCxform(cxform, false);
    static_cast<VqButton*>(character)->SetCxform(cxform);
    return true;
}
