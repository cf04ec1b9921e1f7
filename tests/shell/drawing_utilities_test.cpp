#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <QPainter>

#include "shell/DrawingUtilities.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

struct ArrowCase {
    int x1, y1, x2, y2, length;
    QPoint barb1, barb2;
};

TEST(DrawingUtilitiesTest, ArrowHeadPoints) {
    const ArrowCase cases[] = {
        {0, 0, 100, 0, 10, {91, -3}, {91, 3}},
        {100, 0, 0, 0, 10, {9, -3}, {9, 3}},
        {0, 0, 0, 100, 10, {-3, 91}, {3, 91}},
    };
    for (const ArrowCase& c : cases) {
        QPoint p[3];
        ArrowHeadPoints(c.x1, c.y1, c.x2, c.y2, p, c.length);
        EXPECT_EQ(p[0], QPoint(c.x2, c.y2));
        EXPECT_EQ(p[1], c.barb1) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        EXPECT_EQ(p[2], c.barb2);
    }
    QPoint p[3];
    ArrowHeadPoints(5, 5, 5, 5, p, 10);  // no direction
    EXPECT_EQ(p[1], QPoint(5, 5));
    EXPECT_EQ(p[2], QPoint(5, 5));
}

const QRgb kBack = qRgb(255, 255, 255);
const QRgb kFill = qRgb(0, 0, 255);

// Non-background pixels within a box around p.
int InkNear(const QImage& image, QPoint p, int radius) {
    int n = 0;
    for (int y = p.y() - radius; y <= p.y() + radius; ++y) {
        for (int x = p.x() - radius; x <= p.x() + radius; ++x) {
            if (image.rect().contains(x, y) && (image.pixel(x, y) & 0xFFFFFF) != (kBack & 0xFFFFFF))
                ++n;
        }
    }
    return n;
}

QImage Ends(int x1, int y1, int x2, int y2, int shape, int ends) {
    QImage image = Filled(80, 40, kBack);
    QPainter p(&image);
    DrawLineEnds(&p, x1, y1, x2, y2, shape, ends, 1, RGB(255, 0, 0), RGB(0, 0, 255));
    p.end();
    return image;
}

TEST(DrawingUtilitiesTest, LineEndsGoWhereTheEndsSay) {
    const QPoint first(10, 20), second(70, 20);
    struct Case {
        int shape, ends;
        bool atFirst, atSecond;
    };
    const Case cases[] = {
        {1, 0, true, false},  {1, 1, false, true},  {1, 2, true, true},
        {1, 3, false, false}, {2, 2, true, true},   {3, 2, true, true},
        {4, 2, true, true},   {0, 2, false, false}, {5, 2, false, false},
    };
    for (const Case& c : cases) {
        const QImage image = Ends(first.x(), first.y(), second.x(), second.y(), c.shape, c.ends);
        EXPECT_EQ(InkNear(image, first, 7) > 0, c.atFirst) << c.shape << "/" << c.ends;
        EXPECT_EQ(InkNear(image, second, 7) > 0, c.atSecond) << c.shape << "/" << c.ends;
        // Only the ends: the middle of the line stays empty.
        EXPECT_EQ(InkNear(image, QPoint(40, 20), 5), 0);
    }
}

TEST(DrawingUtilitiesTest, ArrowheadPointsAwayFromTheOtherEnd) {
    // Head at (70, 20) of a line from the left: filled to the left of the tip only.
    const QImage image = Ends(10, 20, 70, 20, 1, 1);
    EXPECT_GT(CountColour(image, kFill), 0);
    EXPECT_EQ(InkNear(image, QPoint(75, 20), 2), 0);
    EXPECT_GT(InkNear(image, QPoint(66, 20), 1), 0);
    // Size 4 x 1 + 2 = 6: nothing beyond 7 pixels back from the tip.
    EXPECT_EQ(InkNear(image, QPoint(60, 20), 2), 0);
}

TEST(DrawingUtilitiesTest, DiamondAndCircleHaveTheLineEndSize) {
    const QImage diamond = Ends(20, 20, 60, 20, 3, 0);
    EXPECT_EQ(diamond.pixel(20, 20) & 0xFFFFFF, kFill & 0xFFFFFF);
    EXPECT_NE(diamond.pixel(20, 14) & 0xFFFFFF, kBack & 0xFFFFFF);  // top corner at y - 6
    EXPECT_EQ(diamond.pixel(20, 12) & 0xFFFFFF, kBack & 0xFFFFFF);
    EXPECT_EQ(diamond.pixel(15, 15) & 0xFFFFFF, kBack & 0xFFFFFF);  // outside the diamond
    const QImage circle = Ends(20, 20, 60, 20, 4, 0);
    EXPECT_EQ(circle.pixel(20, 20) & 0xFFFFFF, kFill & 0xFFFFFF);
    EXPECT_NE(circle.pixel(15, 20) & 0xFFFFFF, kBack & 0xFFFFFF);
    EXPECT_EQ(circle.pixel(15, 15) & 0xFFFFFF, kBack & 0xFFFFFF);
}

TEST(DrawingUtilitiesTest, ZeroLengthArrowDrawsNoHead) {
    for (int ends : {0, 1, 2}) {
        const QImage image = Ends(30, 20, 30, 20, 1, ends);
        EXPECT_EQ(CountColour(image, kBack), 80 * 40) << ends;
    }
    // A diamond needs no direction.
    EXPECT_GT(CountColour(Ends(30, 20, 30, 20, 3, 0), kFill), 0);
}

TEST(DrawingUtilitiesTest, CalloutOutlines) {
    const QRect rect(0, 0, 100, 50);
    const QPoint tip(20, -30);
    const int side = 1, offset = 10, width = 20;
    EXPECT_EQ(
        CalloutOutline(rect, 1, &tip, &side, &offset, &width),
        (std::vector<QPoint>{{0, 0}, {10, 0}, {20, -30}, {30, 0}, {100, 0}, {100, 50}, {0, 50}}));
    EXPECT_EQ(CalloutOutline(rect, 0, nullptr, nullptr, nullptr, nullptr),
              (std::vector<QPoint>{{0, 0}, {100, 0}, {100, 50}, {0, 50}}));
    // Two pointers, given out of order, come out clockwise; a third is not taken.
    const QPoint tips[3] = {{-20, 40}, {120, 10}, {50, 90}};
    const int sides[3] = {4, 2, 3}, offsets[3] = {5, 5, 5}, widths[3] = {10, 10, 10};
    EXPECT_EQ(CalloutOutline(rect, 3, tips, sides, offsets, widths),
              (std::vector<QPoint>{{0, 0},
                                   {100, 0},
                                   {100, 5},
                                   {120, 10},
                                   {100, 15},
                                   {100, 50},
                                   {0, 50},
                                   {0, 45},
                                   {-20, 40},
                                   {0, 35}}));
    EXPECT_EQ(CalloutSidePoint(rect, 3, 10, 20, TRUE), QPoint(90, 50));
    EXPECT_EQ(CalloutSidePoint(rect, 3, 10, 20, FALSE), QPoint(70, 50));
    EXPECT_EQ(CalloutSidePoint(rect, 9, 10, 20, FALSE), QPoint(0, 0));
    const CALLOUT_POINTER a{0, 0, 1, 5, 3}, b{0, 0, 1, 7, 3}, c{0, 0, 2, 0, 3};
    EXPECT_EQ(CompareCalloutPointers(a, b), -1);
    EXPECT_EQ(CompareCalloutPointers(c, b), 1);
    EXPECT_EQ(CompareCalloutPointers(a, a), 0);
}

TEST(DrawingUtilitiesTest, CalloutIsFilled) {
    QImage image = Filled(60, 60, kBack);
    QPainter p(&image);
    const QPoint tip(30, 2);
    const int side = 1, offset = 10, width = 10;
    DrawCallout(&p, QRect(10, 20, 40, 30), 1, &tip, &side, &offset, &width, RGB(0, 0, 0),
                RGB(0, 0, 255));
    p.end();
    EXPECT_EQ(image.pixel(30, 35) & 0xFFFFFF, kFill & 0xFFFFFF);
    EXPECT_EQ(image.pixel(27, 15) & 0xFFFFFF, kFill & 0xFFFFFF);  // inside the pointer
    EXPECT_EQ(image.pixel(12, 12) & 0xFFFFFF, kBack & 0xFFFFFF);
}

TEST(DrawingUtilitiesTest, SameLastThreeOctets) {
    EXPECT_TRUE(SameLastThreeOctets(inet_addr("10.1.2.3"), inet_addr("11.1.2.3")));
    EXPECT_FALSE(SameLastThreeOctets(inet_addr("10.1.2.3"), inet_addr("10.1.2.4")));
    EXPECT_TRUE(SameSubnet(inet_addr("192.168.7.9"), inet_addr("10.168.7.9")));
}

TEST(DrawingUtilitiesTest, CaptureAndBlit) {
    QImage face = Filled(20, 20, qRgb(0, 0, 0));
    face.setPixel(5, 6, qRgb(255, 0, 0));
    QImage captured;
    ASSERT_TRUE(CaptureBackground(face, QRect(4, 4, 4, 4), &captured));
    EXPECT_EQ(captured.size(), QSize(4, 4));
    EXPECT_EQ(captured.pixel(1, 2) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_FALSE(CaptureBackground(face, QRect(0, 0, 0, 3), &captured));
    QImage target = Filled(10, 10, qRgb(0, 0, 0));
    QPainter p(&target);
    EXPECT_TRUE(BlitBitmap(&p, QRect(0, 0, 3, 3), captured, 0, 1));
    EXPECT_FALSE(BlitBitmap(&p, QRect(0, 0, 3, 3), QImage(), 0, 0));
    p.end();
    EXPECT_EQ(target.pixel(1, 1) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
}

}  // namespace
