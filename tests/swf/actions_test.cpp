#include <gtest/gtest.h>

#include <vector>

#include "swf/actions.h"
#include "swf/reader.h"

namespace {

struct Decoded {
    std::vector<const VqAction*> list;
    VqAction* first = nullptr;
    ~Decoded() { VqReleaseActionChain(first); }
};

// Decodes a block placed after a few bytes of other data, with trailing
// bytes after it, so that reads outside the block would show.
void Decode(const std::vector<uint8_t>& block, Decoded& out, int32_t blockLength = -1) {
    std::vector<uint8_t> body = {0xEE, 0xEE};
    body.insert(body.end(), block.begin(), block.end());
    body.insert(body.end(), {0x07, 0x00});
    VqSwfReader r;
    r.SetBody(body.data(), uint32_t(body.size()));
    r.SetPosition(2);
    out.first = DecodeActionList(r, blockLength < 0 ? int32_t(block.size()) : blockLength);
    for (const VqAction* a = out.first; a; a = a->next) out.list.push_back(a);
}

template <typename T>
const T& As(const VqAction* a) {
    return *static_cast<const T*>(a);
}

}  // namespace

TEST(ActionRecords, PlainCodesAndGotoFrame) {
    Decoded d;
    Decode({0x06, 0x00}, d);
    ASSERT_EQ(d.list.size(), 1u);
    EXPECT_EQ(d.list[0]->code, 0x06);
    EXPECT_EQ(d.list[0]->refCount, 1);

    Decoded g;
    Decode({0x81, 0x02, 0x00, 0x05, 0x00, 0x07, 0x00}, g);
    ASSERT_EQ(g.list.size(), 2u);
    EXPECT_EQ(As<VqAction_GotoFrame>(g.list[0]).frame, 5);
    EXPECT_EQ(g.list[1]->code, 0x07);
}

TEST(ActionRecords, StringsAndPayloadLengths) {
    Decoded label;
    Decode({0x8C, 0x04, 0x00, 'a', 'b', 'c', 0x00, 0x06, 0x00}, label);
    ASSERT_EQ(label.list.size(), 2u);
    EXPECT_STREQ(As<VqAction_GotoLabel>(label.list[0]).label.text, "abc");
    EXPECT_EQ(As<VqAction_GotoLabel>(label.list[0]).label.length, 3);
    EXPECT_EQ(label.list[1]->code, 0x06);

    Decoded push;  // a float value: the next record starts after the 5 declared bytes
    Decode({0x96, 0x05, 0x00, 0x01, 0x00, 0x00, 0x80, 0x3F, 0x07, 0x00}, push);
    ASSERT_EQ(push.list.size(), 2u);
    EXPECT_EQ(As<VqAction_Push>(push.list[0]).valueType, 1);
    EXPECT_EQ(push.list[1]->code, 0x07);

    Decoded two;  // two strings: the first is kept
    Decode({0x96, 0x06, 0x00, 0x00, 'a', 0x00, 0x00, 'b', 0x00, 0x06, 0x00}, two);
    ASSERT_EQ(two.list.size(), 2u);
    EXPECT_STREQ(As<VqAction_Push>(two.list[0]).stringValue.text, "a");
    EXPECT_EQ(two.list[1]->code, 0x06);

    Decoded url;
    Decode({0x83, 0x08, 0x00, 'h', ':', '/', 0x00, '_', 't', 'p', 0x00, 0x00}, url);
    ASSERT_EQ(url.list.size(), 1u);
    EXPECT_STREQ(As<VqAction_GetURL>(url.list[0]).url.text, "h:/");
    EXPECT_STREQ(As<VqAction_GetURL>(url.list[0]).window.text, "_tp");
}

TEST(ActionRecords, PoolsWaitsTargetsAndBranches) {
    Decoded pool;  // a count of 200 keeps the pool empty and skips its payload
    Decode({0x88, 0x04, 0x00, 0xC8, 0x00, 'x', 0x00, 0x06, 0x00}, pool);
    ASSERT_EQ(pool.list.size(), 2u);
    EXPECT_EQ(As<VqAction_ConstantPool>(pool.list[0]).constants.Count(), 0);
    EXPECT_EQ(pool.list[1]->code, 0x06);

    Decoded small;
    Decode({0x88, 0x06, 0x00, 0x02, 0x00, 'x', 0x00, 'y', 0x00, 0x00}, small);
    ASSERT_EQ(small.list.size(), 1u);
    ASSERT_EQ(As<VqAction_ConstantPool>(small.list[0]).constants.Count(), 2);
    EXPECT_STREQ(As<VqAction_ConstantPool>(small.list[0]).constants[1]->text, "y");

    Decoded rest;
    Decode({0x8A, 0x03, 0x00, 0x0A, 0x00, 0x02, 0x8B, 0x03, 0x00, '/', 'a', 0x00, 0x99, 0x02, 0x00, 0xFE,
            0xFF, 0x9D, 0x02, 0x00, 0x05, 0x00, 0x00},
           rest);
    ASSERT_EQ(rest.list.size(), 4u);
    EXPECT_EQ(As<VqAction_WaitForFrame>(rest.list[0]).frame, 10);
    EXPECT_EQ(As<VqAction_WaitForFrame>(rest.list[0]).skipCount, 2);
    EXPECT_EQ(As<VqAction_WaitForFrame>(rest.list[0]).firstRunTime, 0.0);
    EXPECT_STREQ(As<VqAction_SetTarget>(rest.list[1]).targetName.text, "/a");
    EXPECT_EQ(As<VqAction_SetTarget>(rest.list[1]).targetClip, nullptr);
    EXPECT_EQ(As<VqAction_Jump>(rest.list[2]).offset, 0xFFFE);
    EXPECT_EQ(As<VqAction_If>(rest.list[3]).offset, 5);
}

TEST(ActionRecords, GotoFrame2AndUnmodelledCodes) {
    Decoded g2;  // flags 2 (scene bias only) and a 2-byte bias
    Decode({0x9F, 0x03, 0x00, 0x02, 0x01, 0x00, 0x07, 0x00}, g2);
    ASSERT_EQ(g2.list.size(), 2u);
    EXPECT_TRUE(As<VqAction_GotoFrame2>(g2.list[0]).play);
    EXPECT_EQ(g2.list[1]->code, 0x07);

    Decoded other;
    Decode({0x2A, 0xC0, 0x03, 0x00, 0x01, 0x02, 0x03, 0x9B, 0x00, 0x00, 0x06, 0x00}, other);
    ASSERT_EQ(other.list.size(), 4u);
    EXPECT_EQ(other.list[0]->code, 0x2A);
    EXPECT_EQ(other.list[1]->code, 0xC0);
    EXPECT_EQ(other.list[2]->code, 0x9B);  // a function body decodes as further records
    EXPECT_EQ(other.list[3]->code, 0x06);
}

TEST(ActionRecords, BlockBoundsAreRespected) {
    Decoded empty;
    Decode({0x00, 0x06}, empty);
    EXPECT_TRUE(empty.list.empty());

    // A length past the block is cut to end one byte before the block's end.
    Decoded cut;
    Decode({0x8C, 0x40, 0x00, 'a', 'b', 0x00, 0x00}, cut);
    ASSERT_EQ(cut.list.size(), 1u);
    EXPECT_STREQ(As<VqAction_GotoLabel>(cut.list[0]).label.text, "ab");

    // No end code: the list stops at the block's length, before the bytes
    // that follow the block (a Stop).
    Decoded open;
    Decode({0x06, 0x04}, open);
    ASSERT_EQ(open.list.size(), 2u);
    EXPECT_EQ(open.list[1]->code, 0x04);

    // A record header longer than what is left of the block.
    Decoded tail;
    Decode({0x06, 0x81, 0x02}, tail);
    ASSERT_GE(tail.list.size(), 1u);
    EXPECT_LE(tail.list.size(), 2u);
}
