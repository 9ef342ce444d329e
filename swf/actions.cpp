/*
 * Turns a block of action bytes into a singly linked chain of records and releases such chains.
 * DecodeActionList walks the block through DecodeAction, which reads the code and length and
 * leaves the type-specific fields to DecodePayload. The reader is shared by all three, and
 * DecodeAction puts it at the payload's end after each long record, so the payload cases may read
 * less than the length says. Chains are given back through VqReleaseActionChain.
 */
#include "swf/actions.h"

#include <new>

#include "swf/reader.h"

VqAction_ConstantPool::~VqAction_ConstantPool() {
    for (VqString* s : constants) delete s;
}

namespace {

VqAction* DecodePayload(VqSwfReader& r, uint8_t code) {
    switch (code) {
        case kActionGotoFrame: {
            auto* a = new (std::nothrow) VqAction_GotoFrame;
            if (a) a->frame = r.ReadU16();
            return a;
        }
        case kActionGetURL: {
            auto* a = new (std::nothrow) VqAction_GetURL;
            if (a && (!r.ReadString(a->url) || !r.ReadString(a->window))) {
                delete a;
                return nullptr;
            }
            return a;
        }
        case kActionConstantPool: {
            auto* a = new (std::nothrow) VqAction_ConstantPool;
            if (!a) return nullptr;
            uint16_t count = r.ReadU16();
            // Returning here leaves the strings unread; DecodeAction then moves the reader past
            // them by the record's length.
            if (count >= 128) return a;  // too large a pool is kept empty
            for (uint16_t i = 0; i < count; ++i) {
                auto* s = new (std::nothrow) VqString;
                // Whichever step fails, s is not in the pool yet, so it is deleted apart from a,
                // whose destructor frees only the strings already added.
                if (!s || !r.ReadString(*s) || !a->constants.Add(s)) {
                    delete s;
                    delete a;
                    return nullptr;
                }
            }
            return a;
        }
        case kActionWaitForFrame: {
            auto* a = new (std::nothrow) VqAction_WaitForFrame;
            if (!a) return nullptr;
            a->frame = r.ReadU16();
            a->skipCount = r.ReadU8();
            return a;
        }
        case kActionSetTarget: {
            auto* a = new (std::nothrow) VqAction_SetTarget;
            if (a && !r.ReadString(a->targetName)) {
                delete a;
                return nullptr;
            }
            return a;
        }
        case kActionGotoLabel: {
            auto* a = new (std::nothrow) VqAction_GotoLabel;
            if (a && !r.ReadString(a->label)) {
                delete a;
                return nullptr;
            }
            return a;
        }
        case kActionPush: {
            auto* a = new (std::nothrow) VqAction_Push;
            if (!a) return nullptr;
            a->valueType = r.ReadU8();
            // Type 0 is a string. For other types only the type byte is kept, and any further
            // values in the payload are skipped.
            if (a->valueType == 0 && !r.ReadString(a->stringValue)) {
                delete a;
                return nullptr;
            }
            return a;
        }
        case kActionJump: {
            auto* a = new (std::nothrow) VqAction_Jump;
            if (a) a->offset = r.ReadU16();
            return a;
        }
        case kActionIf: {
            auto* a = new (std::nothrow) VqAction_If;
            if (a) a->offset = r.ReadU16();
            return a;
        }
        case kActionGotoFrame2: {
            auto* a = new (std::nothrow) VqAction_GotoFrame2;
            if (a) a->play = r.ReadU8() != 0;
            return a;
        }
        default:
            // Codes without a case, such as kActionDefineFunction, keep only their code; their
            // payload is passed over unread.
            return new (std::nothrow) VqAction(code);
    }
}

}  // namespace

VqAction* DecodeAction(VqSwfReader& reader, int32_t remaining, bool& endFlag, int32_t& consumed) {
    endFlag = false;
    uint32_t start = reader.Position();
    uint8_t code = reader.ReadU8();
    consumed = 1;
    if (code == kActionEnd) {
        endFlag = true;
        return nullptr;
    }
    // Codes below 0x80 are a single byte with no length field, so consumed stays 1.
    if (code < 0x80) return new (std::nothrow) VqAction(code);

    int32_t length = reader.ReadU16();
    // A payload that runs past the block is cut to end one byte before the
    // block's end, leaving room for the end code. (The pool keeps its own
    // length.) A block too short even for that gets an empty payload.
    if (code != kActionConstantPool && length > remaining - 3) {
        // With remaining 10 and a stated length of 8, 8 > 7 cuts the length to 6: the record takes
        // 9 bytes and 1 is left for the end code.
        length = remaining - 4;
        if (length < 0) length = 0;
    }
    // Three bytes precede the payload: the code and the 16-bit length.
    uint32_t payloadStart = start + 3;
    VqAction* action = DecodePayload(reader, code);
    // Done even when DecodePayload returned null, so position and consumed agree whatever the
    // payload case read.
    reader.SetPosition(payloadStart + uint32_t(length));
    consumed = 3 + length;
    return action;
}

VqAction* DecodeActionList(VqSwfReader& reader, int32_t blockLength) {
    VqAction* first = nullptr;
    VqAction* last = nullptr;
    int32_t remaining = blockLength;
    // The block's length bounds the list even when its end code is missing.
    while (remaining > 0 && !reader.Overrun()) {
        bool end = false;
        int32_t consumed = 0;
        VqAction* a = DecodeAction(reader, remaining, end, consumed);
        // The end code and a failed record both stop here, and the records decoded so far are
        // still returned.
        if (!a) break;
        a->AddRef();
        if (last)
            last->next = a;
        else
            first = a;
        last = a;
        // A constant pool is not cut to the block, so this can go below zero, which also ends the
        // loop.
        remaining -= consumed;
    }
    return first;
}

void VqReleaseActionChain(VqAction*& first) {
    for (VqAction* a = first; a;) {
        // Read before Release, which may delete the record.
        VqAction* next = a->next;
        a->Release();
        a = next;
    }
    first = nullptr;
}
