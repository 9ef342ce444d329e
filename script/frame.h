// A running piece of code: a block's records from pc to end, with its scope
// chain, registers and the with and try statements it is inside. Frames
// live on the C++ stack of the call that runs them; the machine lists them
// so that the collector sees what they hold.
#pragma once
#include <cstdint>

#include "script/vm.h"
#include "swf/actions.h"

struct VqScriptVM::Frame {
    static constexpr int32_t kMaxWith = 16;
    static constexpr int32_t kMaxTry = 16;

    enum class TryPhase : uint8_t { Try, Catch, Finally };
    struct With {
        int32_t start;
        int32_t end;
        VqScope* saved;
    };
    struct Try {
        int32_t index;
        TryPhase phase;
        bool pendingThrow;
        bool pendingReturn;
        VqValue pending;
    };

    VqActionBlock* block = nullptr;
    VqScriptString** atoms = nullptr;  // the block's strings as atoms, filled as they are met
    int32_t pc = 0;
    int32_t end = 0;
    uint8_t version = 0;
    VqValue thisValue;
    VqObject* target = nullptr;    // timeline actions and undeclared assignments go here
    VqObject* timeline = nullptr;  // the target the code started with
    VqScope* scope = nullptr;      // innermost first; the global object ends every lookup
    VqObject* activation = nullptr;
    VqConstantPool* pool = nullptr;
    VqFunction* callee = nullptr;
    VqObject* superLevel = nullptr;  // the prototype whose parent super reads
    VqObject* superObject = nullptr;
    VqValue* registers = nullptr;  // on the operand stack, below stackBase
    int32_t registerCount = 0;
    int32_t stackBase = 0;
    With withs[kMaxWith];
    int32_t withCount = 0;
    Try tries[kMaxTry];
    int32_t tryCount = 0;
    VqValue returnValue;
    bool returned = false;
    bool isFunction = false;

    void Trace(VqHeap& heap) const;
};
