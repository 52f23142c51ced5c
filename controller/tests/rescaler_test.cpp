/*
 * Checks highdpi::Rescaler, which converts ints, sizes, rects, margins and pens from an old
 * percentage scale to a new one. It also checks scaleOfDpi, which turns a screen's DPI into such a
 * scale.
 */
#include "controller/u_Rescaler.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace {

using highdpi::Rescaler;

struct IntCase {
    highdpi::Scale scale;
    highdpi::Scale oldScale;
    int value;
    int expected;
};

TEST(RescalerTest, ConvertsIntegersByTheRoundingRule) {
    // These cases expect nearest rounding with halves toward zero, as 10 at 125/100 is 12.5 and
    // gives 12, and -6 gives -7.5 and then -7. A nonzero value never shrinks to zero, so 1 at
    // 50/100, which is 0.5, stays 1.
    const IntCase cases[] = {
        {125, 100, 10, 12}, {125, 100, 11, 14}, {125, 100, 1, 1},   {125, 100, 0, 0},
        {125, 100, -6, -7}, {150, 100, 3, 4},   {150, 100, 5, 7},   {50, 100, 1, 1},
        {50, 100, 3, 1},    {50, 100, 5, 2},    {50, 100, -1, -1},  {100, 100, 7, 7},
        {200, 150, 30, 40}, {100, 100, 1, 1},   {100, 150, 15, 10},
    };
    for (const IntCase& c : cases) {
        EXPECT_EQ(Rescaler(c.scale, c.oldScale).convert(c.value), c.expected)
            << c.value << " at " << c.scale << "/" << c.oldScale;
    }
}

// At 400/100 the product of INT_MAX would overflow, so it is expected to clamp at INT_MAX, and
// INT_MIN+1 at -INT_MAX.
TEST(RescalerTest, KeepsHugeProductsWithinIntRange) {
    const Rescaler r(400, 100);
    EXPECT_EQ(r.convert(std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
    EXPECT_EQ(r.convert(std::numeric_limits<int>::min() + 1), -std::numeric_limits<int>::max());
}

TEST(RescalerTest, CoefficientAndStaticRescaler) {
    const Rescaler r(200, 150);
    EXPECT_EQ(r.scale(), 200u);
    EXPECT_EQ(r.oldScale(), 150u);
    EXPECT_DOUBLE_EQ(r.resizeCoeff(), 200.0 / 150.0);
    EXPECT_TRUE(r.needRescale());
    // The static rescaler keeps the scale of 200 but measures from 100, so its coefficient is 2.0,
    // not 4/3.
    const Rescaler g = r.getStaticRescaler();
    EXPECT_EQ(g.scale(), 200u);
    EXPECT_EQ(g.oldScale(), 100u);
    EXPECT_DOUBLE_EQ(g.resizeCoeff(), 2.0);
    EXPECT_FALSE(highdpi::DEFAULT_RESCALER.needRescale());
    EXPECT_DOUBLE_EQ(highdpi::DEFAULT_RESCALER.resizeCoeff(), 1.0);
}

// An old scale of 0 is taken as 100, giving 150/100.
TEST(RescalerTest, ZeroOldScaleDoesNotDivideByZero) {
    EXPECT_DOUBLE_EQ(Rescaler(150, 0).resizeCoeff(), 1.5);
}

// Each side is clamped to the widget size maximum of 16777215 and to no less than 0, so -6 becomes
// 0 while 10 becomes 12.
TEST(RescalerTest, SizesStayWithinWidgetBounds) {
    EXPECT_EQ(Rescaler(200, 100).convert(QSize(16777215, 16777215)), QSize(16777215, 16777215));
    EXPECT_EQ(Rescaler(125, 100).convert(QSize(-1, -1)), QSize(0, 0));
    EXPECT_EQ(Rescaler(125, 100).convert(QSize(-6, 10)), QSize(0, 12));
    EXPECT_EQ(Rescaler(150, 100).convert(QSize(0, 3)), QSize(0, 4));
}

// Only width and height scale; the corner at (10,20) stays.
TEST(RescalerTest, RectKeepsItsCorner) {
    EXPECT_EQ(Rescaler(150, 100).convert(QRect(10, 20, 100, 50)), QRect(10, 20, 150, 75));
}

// Each margin goes through the int rule on its own, so -6 becomes -7 and 11 becomes 14.
TEST(RescalerTest, MarginsKeepTheirSign) {
    EXPECT_EQ(Rescaler(125, 100).convert(QMargins(-6, 10, 0, 11)), QMargins(-7, 12, 0, 14));
}

// A pen width is multiplied exactly, so 1.0 at 125/100 gives 1.25.
TEST(RescalerTest, PenWidthIsMultipliedWithoutRounding) {
    QPen pen;
    pen.setWidthF(1.5);
    EXPECT_DOUBLE_EQ(Rescaler(200, 100).convert(pen).widthF(), 3.0);
    pen.setWidthF(0.0);
    EXPECT_DOUBLE_EQ(Rescaler(200, 100).convert(pen).widthF(), 0.0);
    pen.setWidthF(1.0);
    EXPECT_DOUBLE_EQ(Rescaler(125, 100).convert(pen).widthF(), 1.25);
}

// The scale is dpi/96*100 with the fraction dropped, so 110 gives 114.58 and is told as 114.
TEST(RescalerTest, ScaleOfScreenDpi) {
    const std::pair<double, highdpi::Scale> cases[] = {
        {96, 100}, {120, 125}, {144, 150}, {168, 175}, {192, 200}, {110, 114}, {72, 75},
    };
    for (const auto& [dpi, scale] : cases) {
        EXPECT_EQ(highdpi::scaleOfDpi(dpi), scale) << dpi;
    }
}

// Zero, negative or NaN DPI gives the design scale of 100.
TEST(RescalerTest, ScreenWithoutUsableDpiCountsAsDesignScale) {
    EXPECT_EQ(highdpi::scaleOfDpi(0.0), 100u);
    EXPECT_EQ(highdpi::scaleOfDpi(-10.0), 100u);
    EXPECT_EQ(highdpi::scaleOfDpi(std::nan("")), 100u);
}

} // namespace
