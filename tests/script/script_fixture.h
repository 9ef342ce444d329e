// A machine for tests on a host that only keeps trace lines and counts
// timeline calls, and a clock for its time limit.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/vm.h"
#include "swf/actions.h"
#include "tests/support/action_writer.h"

using SteppingClock = VqSteppingClock;

// Lookups find nothing and member reads and writes are declined with false, so a script's visible
// effects here are its trace lines and the timeline call count.
class TraceHost : public VqScriptHost {
public:
    VqObject* ResolveTarget(VqObject*, const char*, int32_t) override { return nullptr; }
    bool GetHostMember(VqObject&, VqScriptString*, bool, VqValue&) override { return false; }
    bool SetHostMember(VqObject&, VqScriptString*, const VqValue&) override { return false; }
    VqValue GetClipProperty(VqObject*, int32_t) override { return VqValue(); }
    void SetClipProperty(VqObject*, int32_t, const VqValue&) override {}
    void Timeline(VqObject*, VqTimelineOp, int32_t, const char*, int32_t) override { ++timelineCalls; }
    void CallFrame(VqObject*, int32_t, const char*, int32_t) override {}
    bool FrameLoaded(VqObject*, int32_t) override { return true; }
    // The length bounds the text, so no terminator is needed: "ab" with 2 appends "ab\n", and a
    // length of 0 still adds an empty line.
    void Trace(const char* text, int32_t length) override {
        out.append(text, size_t(length));
        out.push_back('\n');
    }
    void GetUrl(VqObject*, const char*, int32_t, const char*, int32_t, int32_t) override {}
    void CloneSprite(VqObject*, const char*, int32_t, int32_t) override {}
    void RemoveSprite(VqObject*) override {}
    void StartDrag(VqObject*, bool, const double*) override {}
    void EndDrag() override {}
    bool TargetPath(VqObject*, bool, char*, int32_t, int32_t&) override { return false; }
    // Stands still until a test changes now; it is separate from the clock given to the machine.
    uint32_t MovieTime() override { return now; }

    std::string out;
    uint32_t now = 0;
    int timelineCalls = 0;
};

// A machine of a version with a plain object as its timeline.
struct ScriptRig {
    explicit ScriptRig(uint8_t version = 8, VqScriptSettings settings = {}, VqClock* clock = nullptr)
        : vm(&host, version, settings, clock), version(version) {
        ok = vm.Init();
        timeline = ok ? vm.NewObject(nullptr) : nullptr;
        // After a failed Init the timeline is null and AddRoot is skipped. Run does not look at
        // ok, so a test must check it first.
        ok = ok && vm.AddRoot(timeline);
    }
    // Runs the block and gives what it traced.
    std::string Run(const Asm& code, VqRunResult* result = nullptr) {
        // Only the text starts afresh: two runs that each trace "a" both return "a\n", while
        // timelineCalls keeps adding up.
        host.out.clear();
        const std::vector<uint8_t> bytes = code.Block();
        VqActionBlock* block = VqDecodeActionBlock(bytes.data(), uint32_t(bytes.size()), version);
        const VqRunResult r = vm.RunBlock(block, timeline);
        if (result) *result = r;
        // Released only after RunBlock is done with the block.
        VqReleaseRef(block);
        return host.out;
    }

    // Declared before vm, which takes its address, so it is built first and destroyed last.
    TraceHost host;
    VqScriptVM vm;
    uint8_t version;
    VqObject* timeline = nullptr;
    bool ok = false;
};
