// Sharing a dock row's length among its bars.
#include <gtest/gtest.h>

#include "bars/SpaceNegotiation.h"

namespace {

RowBar Sizing(int length, int minLength = 33, int thickness = 200, bool keep = false) {
    RowBar b;
    b.sizing = true;
    b.length = length;
    b.minLength = minLength;
    b.thickness = thickness;
    b.keepSize = keep;
    return b;
}

RowBar Other(int length) {
    RowBar b;
    b.sizing = false;
    b.length = length;
    return b;
}

std::vector<int> Lengths(const NegotiationResult& r) {
    std::vector<int> v;
    for (const RowBar& b : r.row)
        v.push_back(b.length);
    return v;
}

struct NegotiationCase {
    const char* name;
    std::vector<RowBar> row;
    int self;
    int total;
    bool align;
    int breakBefore;
    std::vector<int> lengths;
};

class BarsNegotiationTable : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(BarsNegotiationTable, SharesTheRow) {
    const NegotiationCase& c = GetParam();
    const NegotiationResult r = NegotiateSpace(c.row, c.self, c.total);
    EXPECT_EQ(r.align, c.align) << c.name;
    EXPECT_EQ(r.breakBefore, c.breakBefore) << c.name;
    EXPECT_EQ(Lengths(r), c.lengths) << c.name;
}

// With one sizing bar the whole surplus or deficit goes to it; with several it is spread one
// pixel at a time; other bars keep their length; bars at their minimum give nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, BarsNegotiationTable,
    ::testing::Values(
        // Each bar overlaps the next by 2 pixels: a row of total t holds bars whose lengths
        // less 2 add up to t. Here the one sizing bar gets 402 - 198 = 204, plus its overlap.
        NegotiationCase{"single sizing bar takes surplus",
                        {Sizing(100), Other(200)},
                        0,
                        402,
                        true,
                        -1,
                        {206, 200}},
        NegotiationCase{"single sizing bar gives deficit", {Sizing(300)}, 0, 202, true, -1, {204}},
        NegotiationCase{
            "exact fit changes nothing", {Sizing(102), Sizing(102)}, 0, 200, true, -1, {102, 102}},
        // delta = 206 - (99 + 99) = 8, spread one pixel at a time from the first bar.
        NegotiationCase{
            "surplus spread evenly", {Sizing(101), Sizing(101)}, 0, 206, true, -1, {105, 105}},
        NegotiationCase{"odd surplus: first bar gets the extra pixel",
                        {Sizing(101), Sizing(101)},
                        0,
                        205,
                        true,
                        -1,
                        {105, 104}},
        // deficit 40: the bar at its minimum (40) gives nothing, the other gives all.
        NegotiationCase{"bar at minimum does not shrink",
                        {Sizing(40, 40), Sizing(200)},
                        1,
                        200,
                        true,
                        -1,
                        {40, 164}},
        // a just-shown bar keeps its size; the others absorb the change.
        NegotiationCase{"keep-size bar keeps its length",
                        {Sizing(100, 33, 200, true), Sizing(100), Sizing(100)},
                        0,
                        200,
                        true,
                        -1,
                        {100, 53, 53}},
        // minimums 100 + 100 + 100 exceed 250: the third bar moves to a new row.
        NegotiationCase{"row breaks after the bars that fit",
                        {Sizing(150, 100), Sizing(150, 100), Sizing(150, 100)},
                        0,
                        250,
                        true,
                        2,
                        {127, 127}},
        // the asking bar itself does not fit: it takes its minimum.
        NegotiationCase{"asking bar that does not fit takes its minimum",
                        {Sizing(150, 100), Sizing(150, 200)},
                        1,
                        250,
                        true,
                        -1,
                        {150, 200}},
        // a bar before the asking one does not fit: break after it, nothing aligned.
        NegotiationCase{"bar before the asking one overflows",
                        {Sizing(150, 300), Sizing(150, 100)},
                        1,
                        250,
                        false,
                        1,
                        {150}},
        NegotiationCase{
            "index out of range leaves the row", {Sizing(150)}, 3, 250, false, -1, {150}}));

TEST(BarsNegotiation, GivesEveryBarOfTheRowTheWidestThickness) {
    const NegotiationResult r =
        NegotiateSpace({Sizing(100, 33, 120), Sizing(100, 33, 180)}, 0, 300);
    ASSERT_EQ(r.row.size(), 2u);
    EXPECT_EQ(r.row[0].thickness, 180);
    EXPECT_EQ(r.row[1].thickness, 180);
}

TEST(BarsNegotiation, KeptBarsGiveWhenNoOtherBarCan) {
    // Both bars were just shown: the first pass moves nothing, so the flags are cleared and
    // the next passes take the deficit from them after all.
    const NegotiationResult r =
        NegotiateSpace({Sizing(100, 33, 200, true), Sizing(100, 33, 200, true)}, 0, 150);
    EXPECT_TRUE(r.align);
    EXPECT_EQ(Lengths(r), (std::vector<int>{77, 77}));
}

TEST(BarsNegotiation, ClearsKeepSizeFlagsAfterwards) {
    const NegotiationResult r = NegotiateSpace({Sizing(100, 33, 200, true), Sizing(100)}, 0, 220);
    for (const RowBar& b : r.row)
        EXPECT_FALSE(b.keepSize);
}

}  // namespace
