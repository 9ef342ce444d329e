// Writes DefineButton and DefineButton2 bodies for fixtures.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/swf_writer.h"

struct SwfButtonRecord {
    uint8_t states;  // 0x01 up, 0x02 over, 0x04 down, 0x08 hit test
    uint16_t character;
    uint16_t depth;
    int32_t tx = 0, ty = 0;
};

struct SwfButtonCondition {
    uint16_t mask;
    Bytes actions;  // with their end code
};

inline void WriteButtonRecords(SwfBits& b, const std::vector<SwfButtonRecord>& records, bool withCxform) {
    for (const SwfButtonRecord& r : records) {
        b.U8(r.states);
        b.U16(r.character);
        b.U16(r.depth);
        b.Translate(r.tx, r.ty);
        if (withCxform) b.Cxform(true, false, nullptr, false, nullptr);
    }
    b.U8(0);
}

// DefineButton (code 7): records, then one action block.
inline Bytes DefineButtonBody(uint16_t id, const std::vector<SwfButtonRecord>& records, const Bytes& actions) {
    SwfBits b;
    b.U16(id);
    WriteButtonRecords(b, records, false);
    b.Append(actions);
    return b.Data();
}

// DefineButton2 (code 34): the last condition gets CondActionSize 0.
inline Bytes DefineButton2Body(uint16_t id, bool trackAsMenu, const std::vector<SwfButtonRecord>& records,
                               const std::vector<SwfButtonCondition>& conditions) {
    SwfBits head;
    head.U16(id);
    head.U8(trackAsMenu ? 1 : 0);
    SwfBits rest;
    WriteButtonRecords(rest, records, true);
    const Bytes& recordBytes = rest.Data();
    head.U16(conditions.empty() ? 0 : uint16_t(2 + recordBytes.size()));
    head.Append(recordBytes);
    for (size_t i = 0; i < conditions.size(); ++i) {
        const SwfButtonCondition& c = conditions[i];
        const bool last = i + 1 == conditions.size();
        head.U16(last ? 0 : uint16_t(4 + c.actions.size()));
        head.U16(c.mask);
        head.Append(c.actions);
    }
    return head.Data();
}
