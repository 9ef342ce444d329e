// Decoded action records. Each block of action bytes (DoAction, button
// conditions) becomes a chain of records once, at load time; the
// interpreter runs the chain whenever the frame or button event occurs.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/refcount.h"
#include "core/string.h"

class VqSwfReader;

enum VqActionCode : uint8_t {
    kActionEnd = 0x00,
    kActionNextFrame = 0x04,
    kActionPreviousFrame = 0x05,
    kActionPlay = 0x06,
    kActionStop = 0x07,
    kActionToggleQuality = 0x08,
    kActionStopSounds = 0x09,
    kActionGotoFrame = 0x81,
    kActionGetURL = 0x83,
    kActionConstantPool = 0x88,
    kActionWaitForFrame = 0x8A,
    kActionSetTarget = 0x8B,
    kActionGotoLabel = 0x8C,
    kActionPush = 0x96,
    kActionJump = 0x99,
    kActionDefineFunction = 0x9B,
    kActionIf = 0x9D,
    kActionGotoFrame2 = 0x9F,
};

class VqAction : public VqRefCounted {
public:
    explicit VqAction(uint8_t code) : code(code) {}
    uint8_t code;
    VqAction* next = nullptr;
};

class VqAction_GotoFrame : public VqAction {
public:
    VqAction_GotoFrame() : VqAction(kActionGotoFrame) {}
    uint16_t frame = 0;
};

class VqAction_GetURL : public VqAction {
public:
    VqAction_GetURL() : VqAction(kActionGetURL) {}
    VqString url;
    VqString window;
};

class VqAction_ConstantPool : public VqAction {
public:
    VqAction_ConstantPool() : VqAction(kActionConstantPool) {}
    ~VqAction_ConstantPool() override;
    VqTArray<VqString*> constants;  // owned
};

class VqAction_WaitForFrame : public VqAction {
public:
    VqAction_WaitForFrame() : VqAction(kActionWaitForFrame) {}
    uint16_t frame = 0;
    uint8_t skipCount = 0;
    double firstRunTime = 0;  // seconds; 0 until first executed
};

class VqAction_SetTarget : public VqAction {
public:
    VqAction_SetTarget() : VqAction(kActionSetTarget) {}
    ~VqAction_SetTarget() override { VqReleaseRef(targetClip); }
    VqString targetName;
    // A counted reference to the clip, set only on records the player makes.
    VqRefCounted* targetClip = nullptr;
};

class VqAction_GotoLabel : public VqAction {
public:
    VqAction_GotoLabel() : VqAction(kActionGotoLabel) {}
    VqString label;
};

class VqAction_Push : public VqAction {
public:
    VqAction_Push() : VqAction(kActionPush) {}
    uint8_t valueType = 0;  // type byte of the first value
    VqString stringValue;   // the first value when it is a string
};

class VqAction_Jump : public VqAction {
public:
    VqAction_Jump() : VqAction(kActionJump) {}
    uint16_t offset = 0;
};

class VqAction_If : public VqAction {
public:
    VqAction_If() : VqAction(kActionIf) {}
    uint16_t offset = 0;
};

class VqAction_GotoFrame2 : public VqAction {
public:
    VqAction_GotoFrame2() : VqAction(kActionGotoFrame2) {}
    bool play = false;
};

// Decodes one record from the reader's position. remaining is what is left
// of the block before the record; consumed tells how many bytes it took.
// Null at the end code (endFlag set) or on failure.
VqAction* DecodeAction(VqSwfReader& reader, int32_t remaining, bool& endFlag, int32_t& consumed);
// Decodes a whole block into a chain holding one reference per record.
VqAction* DecodeActionList(VqSwfReader& reader, int32_t blockLength);
// Drops the chain's references, deleting records that reach 0.
void VqReleaseActionChain(VqAction*& first);
