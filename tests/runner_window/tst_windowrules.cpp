/*
 * Tables of worked pixel and language examples pin down how the runner window is placed, resized
 * and titled. Placement, minimum size and the drag lock share one ratio of width to height, about
 * 1.618, so a changed rounding step shows up here as a difference of one pixel. Rectangles hold
 * edges while sizes hold width and height, and a small helper builds the monitor and work areas
 * from an origin and a size. The fixtures carry no state, so the rows do not depend on their
 * order.
 */
#include "windowrules.h"

#include <gtest/gtest.h>

using namespace windowrules;

namespace {

struct PlacementCase
{
    const char *name;
    std::optional<Rect> monitor;
    std::optional<Rect> work;
    double scale;
    Placement expected;
};

// Rect stores the right and bottom edges, so area(0, 40, 1280, 720) has its bottom at 760.
Rect area(int left, int top, int width, int height)
{
    return Rect{left, top, left + width, top + height};
}

class InitialPlacement : public testing::TestWithParam<PlacementCase>
{};

TEST_P(InitialPlacement, OpensAtGoldenThirdOrMinimumCentredInWorkArea)
{
    const auto &c = GetParam();
    // Origin 10, 10 and size 1165 x 720 count only when no monitor is known. Both are then scaled:
    // 1.5 gives 15, 15 and 1747 x 1080, with the half pixel of 1747.5 dropped.
    EXPECT_EQ(initialPlacement(c.monitor, c.work, c.scale, 10, 10, Size{1165, 720}), c.expected);
}

// In fullHd, 1058 x 654 covers about a third of the whole monitor but is centred in the work area:
// (1920 - 1058) / 2 = 431 and (1040 - 654) / 2 = 193.
INSTANTIATE_TEST_SUITE_P(
    Monitors, InitialPlacement,
    testing::Values(
        PlacementCase{"fullHd", area(0, 0, 1920, 1080), area(0, 0, 1920, 1040), 1.0, {431, 193, {1058, 654}}},
        // The golden third is narrower than 720 px: the minimum wins.
        PlacementCase{"smallMonitor", area(0, 0, 1024, 768), area(0, 0, 1024, 728), 1.0, {152, 141, {720, 445}}},
        PlacementCase{"scale150", area(0, 0, 2560, 1440), area(0, 0, 2560, 1400), 1.5, {575, 264, {1409, 871}}},
        PlacementCase{"smallWorkAreaAtScale150", area(0, 0, 1280, 800), area(0, 40, 1280, 720), 1.5,
                      {100, 66, {1080, 667}}},
        PlacementCase{"monitorLeftOfPrimary", area(-3840, 0, 3840, 2160), area(-3840, 0, 3840, 2100), 2.0,
                      {-2978, 396, {2115, 1307}}},
        // A minimum wider than the work area is capped, and the window never starts left of it.
        PlacementCase{"tinyWorkArea", area(0, 0, 800, 600), area(0, 0, 800, 500), 1.5, {0, 3, {800, 494}}},
        PlacementCase{"noMonitorInfo", std::nullopt, std::nullopt, 1.5, {15, 15, {1747, 1080}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MinimumTrackSize, FollowsWorkAreaOrFallsBackToScaledMinimum)
{
    // Half the work area's width is 960, and 960 / 1.618 gives the height 593.
    EXPECT_EQ(minimumTrackSize(area(0, 0, 1920, 1040), 1.0), (Size{960, 593}));
    EXPECT_EQ(minimumTrackSize(std::nullopt, 1.0), (Size{720, 445}));
    EXPECT_EQ(minimumTrackSize(std::nullopt, 1.25), (Size{900, 556}));
    // A work area without width counts as none, so the scaled minimum applies.
    EXPECT_EQ(minimumTrackSize(area(0, 0, 0, 1040), 1.0), (Size{720, 445}));
}

TEST(GoldenSize, HeightCappedByWorkArea)
{
    // A wide, short work area: width/phi would exceed the height, so height = H, width = H*phi.
    EXPECT_EQ(goldenSizeForWorkArea(area(0, 0, 3000, 500), 2000), (Size{809, 500}));
    // Without any height no size can be derived, and the answer is empty instead of 0 x 0.
    EXPECT_EQ(goldenSizeForWorkArea(area(0, 0, 100, 0), 0), std::nullopt);
}

struct LockCase
{
    SizingEdge edge;
    Rect proposed;
    Rect expected;
};

class SizingLock : public testing::TestWithParam<LockCase>
{};

TEST_P(SizingLock, KeepsGoldenRatio)
{
    EXPECT_EQ(lockGoldenRatio(GetParam().edge, GetParam().proposed), GetParam().expected);
}

// Side edges and corners keep the width and derive the height: 1000 / 1.618 = 618. Top and Bottom
// keep the height and move the right edge: 600 x 1.618 = 971. At the top corners the bottom stays
// put, so the top becomes 900 - 618 = 282.
INSTANTIATE_TEST_SUITE_P(Edges, SizingLock,
                         testing::Values(LockCase{SizingEdge::Right, {0, 0, 1000, 500}, {0, 0, 1000, 618}},
                                         LockCase{SizingEdge::Left, {10, 20, 1010, 500}, {10, 20, 1010, 638}},
                                         LockCase{SizingEdge::BottomRight, {0, 0, 1001, 1}, {0, 0, 1001, 619}},
                                         LockCase{SizingEdge::Bottom, {0, 0, 5, 600}, {0, 0, 971, 600}},
                                         LockCase{SizingEdge::Top, {0, 100, 5, 700}, {0, 100, 971, 700}},
                                         LockCase{SizingEdge::TopLeft, {0, 0, 1000, 900}, {0, 282, 1000, 900}},
                                         LockCase{SizingEdge::TopRight, {0, 0, 1000, 900}, {0, 282, 1000, 900}}));

const ProductNames kNames{"Vantorel", "HANS", "HANT"};

struct TitleCase
{
    const char *locale;
    std::uint16_t langId;
    const char *expected;
};

class Title : public testing::TestWithParam<TitleCase>
{};

TEST_P(Title, FollowsUiLanguage)
{
    const auto &c = GetParam();
    EXPECT_EQ(titleForLocaleName(c.locale, kNames), c.expected) << c.locale;
    // Zero marks a row that has no language id to test.
    if (c.langId != 0) {
        EXPECT_EQ(titleForLangId(c.langId, kNames), c.expected) << c.langId;
    }
}

// A script tag outranks the region: zh-Hans-HK is simplified although zh_HK is traditional. Plain
// zh is traditional.
INSTANTIATE_TEST_SUITE_P(
    Languages, Title,
    testing::Values(TitleCase{"zh_CN.UTF-8", 0x0804, "HANS"}, TitleCase{"zh_SG", 0x1004, "HANS"},
                    TitleCase{"zh-Hans-HK", 0, "HANS"}, TitleCase{"zh_TW", 0x0404, "HANT"},
                    TitleCase{"zh_HK", 0x0C04, "HANT"}, TitleCase{"zh_MO", 0x1404, "HANT"},
                    TitleCase{"zh", 0, "HANT"}, TitleCase{"zh-Hant-CN", 0, "HANT"},
                    TitleCase{"de_DE.UTF-8", 0x0407, "Vantorel"}, TitleCase{"ja_JP", 0x0411, "Vantorel"},
                    TitleCase{"C", 0, "Vantorel"}, TitleCase{"", 0, "Vantorel"}));

} // namespace
