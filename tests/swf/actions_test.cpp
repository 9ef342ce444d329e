#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/actions.h"
#include "swf/reader.h"

namespace {

struct Decoded {
    VqActionBlock* block = nullptr;
    ~Decoded() { VqReleaseRef(block); }
    int32_t Count() const { return block ? block->Count() : 0; }
    const VqActionRecord& operator[](int32_t i) const { return block->records[i]; }
    std::string Text(uint32_t s) const { return std::string(block->Text(s), block->TextLength(s)); }
};

// Decodes a block placed after a few bytes of other data, with trailing
// bytes after it, so that reads outside the block would show.
void Decode(const std::vector<uint8_t>& bytes, Decoded& out, int32_t blockLength = -1) {
    std::vector<uint8_t> body = {0xEE, 0xEE};
    body.insert(body.end(), bytes.begin(), bytes.end());
    body.insert(body.end(), {0x07, 0x00});
    VqSwfReader r;
    r.SetBody(body.data(), uint32_t(body.size()));
    r.SetPosition(2);
    out.block = VqDecodeActionBlock(r, blockLength < 0 ? int32_t(bytes.size()) : blockLength);
    ASSERT_NE(out.block, nullptr);
    EXPECT_EQ(r.Position(), 2u + uint32_t(blockLength < 0 ? bytes.size() : size_t(blockLength)));
}

std::vector<int> Codes(const Decoded& d) {
    std::vector<int> codes;
    for (int32_t i = 0; i < d.Count(); ++i) codes.push_back(d[i].code);
    return codes;
}

}  // namespace

TEST(ActionRecords, RecordsKeepTheirCodesAndByteOffsets) {
    Decoded d;  // GotoFrame 5, Stop, End
    Decode({0x81, 0x02, 0x00, 0x05, 0x00, 0x07, 0x00}, d);
    ASSERT_EQ(Codes(d), (std::vector<int>{0x81, 0x07, 0x00}));
    EXPECT_EQ(d[0].a, 5u);
    EXPECT_EQ(d[1].offset, 5u);
    EXPECT_EQ(d[2].offset, 6u);

    Decoded label;
    Decode({0x8C, 0x04, 0x00, 'a', 'b', 'c', 0x00, 0x06, 0x00}, label);
    ASSERT_EQ(Codes(label), (std::vector<int>{0x8C, 0x06, 0x00}));
    EXPECT_EQ(label.Text(label[0].a), "abc");

    Decoded url;
    Decode({0x83, 0x08, 0x00, 'h', ':', '/', 0x00, '_', 't', 'p', 0x00, 0x00}, url);
    EXPECT_EQ(url.Text(url[0].a), "h:/");
    EXPECT_EQ(url.Text(url[0].b), "_tp");
}

TEST(ActionRecords, PushKeepsEveryValueOfEveryType) {
    Decoded d;
    Decode({0x96, 0x22, 0x00,
            0x00, 'h', 'i', 0x00,                     // string
            0x01, 0x00, 0x00, 0x80, 0x3F,             // float 1.0
            0x02, 0x03,                               // null, undefined
            0x04, 0x02,                               // register 2
            0x05, 0x01,                               // true
            0x06, 0x00, 0x00, 0xF8, 0x3F, 0x00, 0x00, 0x00, 0x00,  // double 1.5, high word first
            0x07, 0xFE, 0xFF, 0xFF, 0xFF,             // integer -2
            0x08, 0x07,                               // constant 7
            0x09, 0x01, 0x01,                         // constant 257
            0x07, 0x00},
           d);
    ASSERT_EQ(Codes(d), (std::vector<int>{0x96, 0x07, 0x00}));
    ASSERT_EQ(d[0].b, 10u);
    const VqPushValue* v = d.block->values.Data() + d[0].a;
    EXPECT_EQ(v[0].type, kPushString);
    EXPECT_EQ(d.Text(v[0].index), "hi");
    EXPECT_EQ(v[1].number, 1.0);
    EXPECT_EQ(v[2].type, kPushNull);
    EXPECT_EQ(v[3].type, kPushUndefined);
    EXPECT_EQ(v[4].index, 2u);
    EXPECT_EQ(v[5].number, 1.0);
    EXPECT_EQ(v[6].number, 1.5);
    EXPECT_EQ(v[7].number, -2.0);
    EXPECT_EQ(v[8].index, 7u);
    EXPECT_EQ(v[9].index, 257u);

    Decoded cut;  // a float cut short by the payload's end is not kept
    Decode({0x96, 0x04, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00}, cut);
    EXPECT_EQ(cut[0].b, 0u);
}

TEST(ActionRecords, ConstantPoolsKeepEveryStringInPlace) {
    Decoded d;  // "x", "", "y": the empty constant keeps its place
    Decode({0x88, 0x07, 0x00, 0x03, 0x00, 'x', 0x00, 0x00, 'y', 0x00, 0x00}, d);
    ASSERT_EQ(d[0].b, 3u);
    EXPECT_EQ(d.Text(d[0].a), "x");
    EXPECT_EQ(d.Text(d[0].a + 1), "");
    EXPECT_EQ(d.Text(d[0].a + 2), "y");

    Decoded lying;  // a count of 200 with one string: the pool holds what is there
    Decode({0x88, 0x04, 0x00, 0xC8, 0x00, 'x', 0x00, 0x06, 0x00}, lying);
    ASSERT_EQ(Codes(lying), (std::vector<int>{0x88, 0x06, 0x00}));
    EXPECT_EQ(lying[0].b, 1u);
}

TEST(ActionRecords, BranchesResolveToRecordsOrLeave) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t branch;  // the record holding the branch
        int32_t target;
    };
    // Play, Jump offset, Stop, End: Play at 0, Jump at 1 (ends at byte 6), Stop at 6, End at 7.
    auto jump = [](int16_t offset) {
        return std::vector<uint8_t>{0x06, 0x99, 0x02, 0x00, uint8_t(offset & 0xFF), uint8_t(uint16_t(offset) >> 8),
                                    0x07, 0x00};
    };
    const Case cases[] = {
        {"forward over Stop", jump(1), 1, 3},
        {"to the next record", jump(0), 1, 2},
        {"backward to the start", jump(-6), 1, 0},
        {"backward onto itself", jump(-5), 1, 1},
        {"into the middle of an action", jump(-3), 1, kActionLeave},
        {"to the block's end", jump(2), 1, kActionLeave},
        {"past the block", jump(40), 1, kActionLeave},
        {"before the block", jump(-100), 1, kActionLeave},
        {"If forward", {0x9D, 0x02, 0x00, 0x01, 0x00, 0x07, 0x06, 0x00}, 0, 2},
    };
    for (const Case& c : cases) {
        Decoded d;
        Decode(c.bytes, d);
        ASSERT_GT(d.Count(), c.branch) << c.what;
        EXPECT_EQ(d[c.branch].target, c.target) << c.what;
    }

    Decoded wait;  // WaitForFrame skipping 2: Play, Stop skipped, then End
    Decode({0x8A, 0x03, 0x00, 0x0A, 0x00, 0x02, 0x06, 0x07, 0x00}, wait);
    EXPECT_EQ(wait[0].a, 10u);
    EXPECT_EQ(wait[0].target, 3);
    Decoded far;  // a skip past the block's end leaves it
    Decode({0x8A, 0x03, 0x00, 0x0A, 0x00, 0x09, 0x06, 0x00}, far);
    EXPECT_EQ(far[0].target, kActionLeave);
}

TEST(ActionRecords, FunctionBodiesWithAndTryHaveTheirExtents) {
    Decoded d;
    // DefineFunction "f"() with a 4-byte body: Play, Jump -100 (out of the
    // body: leaves it); then Stop, End.
    Decode({0x9B, 0x06, 0x00, 'f', 0x00, 0x00, 0x00, 0x04, 0x00,  // name, 0 params, size 4... see below
            0x06, 0x99, 0x02, 0x00, 0x9C, 0xFF, 0x07, 0x00},
           d, -1);
    // The body is 4 bytes: Play (1) and the first 3 bytes of the Jump; the
    // body ends at the first record at or after that, the Jump being inside.
    ASSERT_EQ(Codes(d), (std::vector<int>{0x9B, 0x06, 0x99, 0x07, 0x00}));
    const VqActionFunction& f = d.block->functions[int32_t(d[0].a)];
    EXPECT_EQ(d.Text(f.name), "f");
    EXPECT_EQ(f.bodyStart, 1);
    EXPECT_EQ(f.bodyEnd, 3);
    EXPECT_EQ(d[0].target, 3);  // defining it skips the body
    EXPECT_EQ(d[2].target, kActionLeave);

    Decoded w;  // With over one record (Play), then Stop
    Decode({0x94, 0x02, 0x00, 0x01, 0x00, 0x06, 0x07, 0x00}, w);
    EXPECT_EQ(w[0].target, 2);

    // Try with catch in register 1: try body Play (1 byte), catch Stop (1), finally NextFrame (1).
    Decoded t;
    Decode({0x8F, 0x08, 0x00, 0x07, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x06, 0x07, 0x04, 0x00}, t);
    const VqActionTry& tr = t.block->tries[int32_t(t[0].a)];
    EXPECT_EQ(tr.catchRegister, 1);
    EXPECT_EQ(tr.tryStart, 1);
    EXPECT_EQ(tr.catchStart, 2);
    EXPECT_EQ(tr.finallyStart, 3);
    EXPECT_EQ(tr.end, 4);
}

TEST(ActionRecords, BlockBoundsAreRespected) {
    Decoded empty;  // the end code alone; the byte after it belongs to the block
    Decode({0x00, 0x06}, empty);
    EXPECT_EQ(Codes(empty), (std::vector<int>{0x00, 0x06}));

    // A length past the block is cut to end one byte before the block's end.
    Decoded cut;
    Decode({0x8C, 0x40, 0x00, 'a', 'b', 0x00, 0x00}, cut);
    ASSERT_EQ(Codes(cut), (std::vector<int>{0x8C, 0x00}));
    EXPECT_EQ(cut.Text(cut[0].a), "ab");

    // No end code: the records stop at the block's length, before the bytes
    // that follow the block (a Stop).
    Decoded open;
    Decode({0x06, 0x04}, open);
    EXPECT_EQ(Codes(open), (std::vector<int>{0x06, 0x04}));

    // A record header longer than what is left of the block is no record.
    Decoded tail;
    Decode({0x06, 0x81, 0x02}, tail);
    EXPECT_EQ(Codes(tail), (std::vector<int>{0x06}));

    // Unknown codes are records too, their payload skipped.
    Decoded other;
    Decode({0x2A, 0xC0, 0x03, 0x00, 0x01, 0x02, 0x03, 0x06, 0x00}, other);
    EXPECT_EQ(Codes(other), (std::vector<int>{0x2A, 0xC0, 0x06, 0x00}));
}
