// Decoded action blocks. Each block of action bytes (DoAction, DoInitAction,
// button conditions, clip events) becomes one VqActionBlock at load time:
// an array of records in byte order, each knowing where it starts, with
// every branch (Jump, If, WaitForFrame skips, With, Try, function bodies)
// resolved to a record index. The interpreter runs the block whenever the
// frame or event occurs; decoding never happens at run time.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/refcount.h"

class VqSwfReader;

enum VqActionCode : uint8_t {
    kActionEnd = 0x00,
    kActionNextFrame = 0x04,
    kActionPreviousFrame = 0x05,
    kActionPlay = 0x06,
    kActionStop = 0x07,
    kActionToggleQuality = 0x08,
    kActionStopSounds = 0x09,
    kActionAdd = 0x0A,
    kActionSubtract = 0x0B,
    kActionMultiply = 0x0C,
    kActionDivide = 0x0D,
    kActionEquals = 0x0E,
    kActionLess = 0x0F,
    kActionAnd = 0x10,
    kActionOr = 0x11,
    kActionNot = 0x12,
    kActionStringEquals = 0x13,
    kActionStringLength = 0x14,
    kActionStringExtract = 0x15,
    kActionPop = 0x17,
    kActionToInteger = 0x18,
    kActionGetVariable = 0x1C,
    kActionSetVariable = 0x1D,
    kActionSetTarget2 = 0x20,
    kActionStringAdd = 0x21,
    kActionGetProperty = 0x22,
    kActionSetProperty = 0x23,
    kActionCloneSprite = 0x24,
    kActionRemoveSprite = 0x25,
    kActionTrace = 0x26,
    kActionStartDrag = 0x27,
    kActionEndDrag = 0x28,
    kActionStringLess = 0x29,
    kActionThrow = 0x2A,
    kActionCastOp = 0x2B,
    kActionImplementsOp = 0x2C,
    kActionFSCommand2 = 0x2D,
    kActionRandomNumber = 0x30,
    kActionMBStringLength = 0x31,
    kActionCharToAscii = 0x32,
    kActionAsciiToChar = 0x33,
    kActionGetTime = 0x34,
    kActionMBStringExtract = 0x35,
    kActionMBCharToAscii = 0x36,
    kActionMBAsciiToChar = 0x37,
    kActionDelete = 0x3A,
    kActionDelete2 = 0x3B,
    kActionDefineLocal = 0x3C,
    kActionCallFunction = 0x3D,
    kActionReturn = 0x3E,
    kActionModulo = 0x3F,
    kActionNewObject = 0x40,
    kActionDefineLocal2 = 0x41,
    kActionInitArray = 0x42,
    kActionInitObject = 0x43,
    kActionTypeOf = 0x44,
    kActionTargetPath = 0x45,
    kActionEnumerate = 0x46,
    kActionAdd2 = 0x47,
    kActionLess2 = 0x48,
    kActionEquals2 = 0x49,
    kActionToNumber = 0x4A,
    kActionToString = 0x4B,
    kActionPushDuplicate = 0x4C,
    kActionStackSwap = 0x4D,
    kActionGetMember = 0x4E,
    kActionSetMember = 0x4F,
    kActionIncrement = 0x50,
    kActionDecrement = 0x51,
    kActionCallMethod = 0x52,
    kActionNewMethod = 0x53,
    kActionInstanceOf = 0x54,
    kActionEnumerate2 = 0x55,
    kActionBitAnd = 0x60,
    kActionBitOr = 0x61,
    kActionBitXor = 0x62,
    kActionBitLShift = 0x63,
    kActionBitRShift = 0x64,
    kActionBitURShift = 0x65,
    kActionStrictEquals = 0x66,
    kActionGreater = 0x67,
    kActionStringGreater = 0x68,
    kActionExtends = 0x69,
    kActionGotoFrame = 0x81,
    kActionGetURL = 0x83,
    kActionStoreRegister = 0x87,
    kActionConstantPool = 0x88,
    kActionWaitForFrame = 0x8A,
    kActionSetTarget = 0x8B,
    kActionGotoLabel = 0x8C,
    kActionWaitForFrame2 = 0x8D,
    kActionDefineFunction2 = 0x8E,
    kActionTry = 0x8F,
    kActionWith = 0x94,
    kActionPush = 0x96,
    kActionJump = 0x99,
    kActionGetURL2 = 0x9A,
    kActionDefineFunction = 0x9B,
    kActionIf = 0x9D,
    kActionCall = 0x9E,
    kActionGotoFrame2 = 0x9F,
};

// The published name of an action code, or null when the format has none.
const char* VqActionName(uint8_t code);

// A branch to this index leaves the code being run (the block or the
// function body): its target was outside it or not the start of a record.
constexpr int32_t kActionLeave = -1;

// One decoded action. What a and b hold depends on the code:
//   GotoFrame: a frame. GetURL: a url string, b window string.
//   StoreRegister: a register. ConstantPool: a first string, b count.
//   WaitForFrame: a frame; target is the record after the skipped ones.
//   WaitForFrame2: target as for WaitForFrame.
//   SetTarget, GotoLabel: a string. Push: a first value, b count.
//   Jump, If: target. With: target is the record after the body.
//   DefineFunction(2): a the function's index; target the record after it.
//   Try: a the try's index; target the record after the whole statement.
//   GotoFrame2: a play flag, b scene bias. GetURL2: a method byte.
struct VqActionRecord {
    uint8_t code = 0;
    uint32_t offset = 0;  // byte position in the block
    int32_t target = kActionLeave;
    uint32_t a = 0;
    uint32_t b = 0;
};

enum VqPushType : uint8_t {
    kPushString = 0,
    kPushFloat = 1,
    kPushNull = 2,
    kPushUndefined = 3,
    kPushRegister = 4,
    kPushBoolean = 5,
    kPushDouble = 6,
    kPushInteger = 7,
    kPushConstant8 = 8,
    kPushConstant16 = 9,
};

// A Push value: number for floats, doubles, integers and booleans, index
// for strings (the block's string table), registers and constants.
struct VqPushValue {
    uint8_t type = kPushUndefined;
    uint32_t index = 0;
    double number = 0;
};

struct VqActionString {
    uint32_t offset = 0;  // into the block's text, NUL-terminated there
    uint32_t length = 0;
};

// DefineFunction2's flags.
enum VqFunctionFlags : uint16_t {
    kPreloadThis = 0x0001,
    kSuppressThis = 0x0002,
    kPreloadArguments = 0x0004,
    kSuppressArguments = 0x0008,
    kPreloadSuper = 0x0010,
    kSuppressSuper = 0x0020,
    kPreloadRoot = 0x0040,
    kPreloadParent = 0x0080,
    kPreloadGlobal = 0x0100,
};

struct VqActionParam {
    uint32_t name = 0;     // string
    uint8_t register_ = 0;  // 0: a named local (DefineFunction2 only)
};

struct VqActionFunction {
    uint32_t name = 0;  // string; empty for an anonymous function
    uint32_t firstParam = 0;
    uint16_t paramCount = 0;
    uint16_t flags = 0;
    uint8_t registerCount = 0;
    bool isFunction2 = false;
    int32_t bodyStart = 0;  // records [bodyStart, bodyEnd)
    int32_t bodyEnd = 0;
};

enum VqTryFlags : uint8_t {
    kTryHasCatch = 1,
    kTryHasFinally = 2,
    kTryCatchInRegister = 4,
};

struct VqActionTry {
    uint8_t flags = 0;
    uint8_t catchRegister = 0;
    uint32_t catchName = 0;  // string
    int32_t tryStart = 0;    // the record after the Try
    int32_t catchStart = 0;  // where the catch block starts (= finallyStart without one)
    int32_t finallyStart = 0;
    int32_t end = 0;
};

class VqActionBlock : public VqRefCounted {
public:
    // Strings, values and records a block may hold; a block bigger than the
    // largest tag cannot hold more, so these only bound hostile counts.
    static constexpr int32_t kMaxConstants = 65535;

    int32_t Count() const { return records.Count(); }
    const char* Text(uint32_t string) const { return text.Data() + strings[int32_t(string)].offset; }
    uint32_t TextLength(uint32_t string) const { return strings[int32_t(string)].length; }

    VqTArray<VqActionRecord> records;
    VqTArray<VqPushValue> values;
    VqTArray<VqActionString> strings;  // string 0 is the empty string
    VqTArray<char> text;
    VqTArray<VqActionFunction> functions;
    VqTArray<VqActionParam> params;
    VqTArray<VqActionTry> tries;
    uint8_t swfVersion = 0;
    uint32_t byteLength = 0;
    // Set on init-action blocks: the sprite they belong to.
    uint16_t initSprite = 0;
};

// Decodes length bytes at bytes into a block (one reference held by the
// caller). Never reads past bytes + length. Null only when memory runs out;
// a malformed block ends where its last whole record does.
VqActionBlock* VqDecodeActionBlock(const uint8_t* bytes, uint32_t length, uint8_t swfVersion);
// Decodes the block at the reader's position, bounded by blockLength bytes
// and by the bytes delivered; the reader moves past what the block used.
VqActionBlock* VqDecodeActionBlock(VqSwfReader& reader, int32_t blockLength);
