// The battery and memory meter: start the bar with the meter on, set the
// device's battery and free memory, and after the next tick the menu
// button's image shows exactly the cells of those levels, on both faces.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "appearance/appearance.h"
#include "core/bar.h"
#include "device_fixture.h"
#include "harness/trelo.h"
#include "gdi/image_decode.h"
#include "registry/registry.h"

using namespace sim;
using namespace sim::testing;

namespace {

// Saved settings with the meter on and the three buttons built in; `icon0File`
// gives the menu button an image file of the user's own.
std::string MeterSettings(const std::string& icon0File = "", DWORD displayItems = 0x1080, bool icon0Display = true) {
    return trelo::SettingsText().Dword("DisplayItems", displayItems).Button(0, icon0Display, icon0File).Button(1).Button(2).Text();
}

// The geometry of the two faces, as the cells are painted: rows from the
// bottom, columns from the left.
struct Face {
    std::vector<int> rows;  // row of each step
    int memoryLeft, memoryRight, batteryLeft, batteryRight;
    int capBottom, capTop, capLeft, capRight;
};

const Face kSmall{{3, 4, 6, 7, 9, 10, 12, 13, 15, 16}, 8, 10, 14, 16, 16, 16, 15, 15};
const Face kLarge{{5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33},
                  16, 22, 28, 34, 32, 33, 30, 32};

const uint32_t kGreen = 0x00FF80;  // red 0, green 255, blue 128 as 0x00RRGGBB
const uint32_t kRed = 0xFF0000;
const uint32_t kBarBlue = 0x1257B1;  // the taskbar's colour, which takes the key colour's place

// Every pixel the meter paints, with the colour it gets at these levels.
std::map<std::pair<int, int>, uint32_t> Cells(const Face& face, int memory, int battery) {
    std::map<std::pair<int, int>, uint32_t> cells;
    for (int i = 0; i < static_cast<int>(face.rows.size()); ++i) {
        int row = face.rows[static_cast<size_t>(i)];
        for (int x = face.memoryLeft; x <= face.memoryRight; ++x) cells[{x, row}] = i <= memory ? kGreen : kRed;
        bool cap = row >= face.capBottom && row <= face.capTop;
        for (int x = cap ? face.capLeft : face.batteryLeft; x <= (cap ? face.capRight : face.batteryRight); ++x)
            cells[{x, row}] = i <= battery ? kGreen : kRed;
    }
    return cells;
}

// A 24-bit bitmap's pixels by column and row from the bottom, 0x00RRGGBB.
struct Dib {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // bottom-up
    uint32_t At(int x, int row) const { return rgb[static_cast<size_t>(row * width + x)]; }
};

class MeterTest : public DeviceTest {
protected:
    DWORD StartBar(int dpi, const std::string& settings = MeterSettings()) {
        pid_ = BootWithBar({.dpi = dpi, .registryText = settings});
        return pid_;
    }
    ButtonSlot& Menu() { return (&ProgramGlobal<ButtonSlot>(pid_, "buttonSlots"))[SLOT_MENU]; }

    Dib MenuImage() {
        Dib d;
        BITMAP bm{};
        EXPECT_TRUE(GetObjectW(Menu().bitmap, sizeof(bm), &bm));
        d.width = bm.bmWidth;
        d.height = bm.bmHeight;
        const BYTE* bits = static_cast<const BYTE*>(bm.bmBits);
        int stride = (bm.bmWidthBytes + 3) & ~3;
        for (int row = 0; row < d.height; ++row)
            for (int x = 0; x < d.width; ++x) {
                const BYTE* px = bits + row * stride + 3 * x;
                d.rgb.push_back((uint32_t{px[2]} << 16) | (uint32_t{px[1]} << 8) | px[0]);
            }
        return d;
    }

    // The next tick of the meter's timer.
    void Tick() { device().RunFor(1000); }

    // Checks the image against the cells of these levels; every other pixel
    // must be what `before` had.
    void ExpectCells(const Dib& before, const Face& face, int memory, int battery) {
        Dib after = MenuImage();
        auto cells = Cells(face, memory, battery);
        for (int row = 0; row < after.height; ++row)
            for (int x = 0; x < after.width; ++x) {
                auto it = cells.find({x, row});
                uint32_t expected = it != cells.end() ? it->second : before.At(x, row);
                ASSERT_EQ(after.At(x, row), expected) << "column " << x << ", row " << row << " from the bottom";
            }
    }

    DWORD pid_ = 0;
};

// --- the 10-step face ---------------------------------------------------------------------

struct SmallCase {
    const char* name;
    PowerStatus power;
    int memoryFree;  // percent
    int memoryLevel, batteryLevel;
};

PowerStatus Battery(uint8_t flag, uint8_t percent) {
    PowerStatus p;
    p.batteryFlag = flag;
    p.batteryPercent = percent;
    return p;
}

class SmallFaceTest : public MeterTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(SmallFaceTest, TheCellsShowTheLevels) {
    const SmallCase& c = GetParam();
    StartBar(96);
    ASSERT_EQ(MenuImage().width, 20);
    // From a reading that changes every cell, so that each one is seen painted.
    bool allGreenFirst = c.memoryLevel < 5;
    device().SetPower(Battery(BATTERY_FLAG_HIGH, allGreenFirst ? 100 : 0));
    device().SetMemoryFree(allGreenFirst ? 100 : 0);
    Tick();
    Dib before = MenuImage();
    device().SetPower(c.power);
    device().SetMemoryFree(c.memoryFree);
    Tick();
    ExpectCells(before, kSmall, c.memoryLevel, c.batteryLevel);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SmallFaceTest,
    ::testing::Values(SmallCase{"Battery55", Battery(BATTERY_FLAG_HIGH, 55), 50, 4, 4},
                      SmallCase{"Battery9", Battery(BATTERY_FLAG_LOW, 9), 50, 4, -1},
                      SmallCase{"Battery100", Battery(BATTERY_FLAG_HIGH, 100), 50, 4, 9},
                      SmallCase{"UnknownPercentFlagLow", Battery(BATTERY_FLAG_LOW, 255), 50, 4, 4},
                      SmallCase{"UnknownPercentFlagHigh", Battery(BATTERY_FLAG_HIGH, 255), 50, 4, 9},
                      SmallCase{"UnknownPercentFlagCritical", Battery(BATTERY_FLAG_CRITICAL, 255), 50, 4, 1},
                      SmallCase{"UnknownPercentNoFlag", Battery(BATTERY_FLAG_CHARGING, 255), 50, 4, 0},
                      SmallCase{"NoBattery", Battery(BATTERY_FLAG_NO_BATTERY, 80), 50, 4, 0},
                      SmallCase{"UnknownBattery", Battery(BATTERY_FLAG_UNKNOWN, 80), 50, 4, 0},
                      SmallCase{"MemoryNoneFree", Battery(BATTERY_FLAG_HIGH, 100), 0, -1, 9},
                      SmallCase{"Memory35Free", Battery(BATTERY_FLAG_HIGH, 100), 35, 2, 9},
                      SmallCase{"MemoryHalfFree", Battery(BATTERY_FLAG_HIGH, 100), 50, 4, 9},
                      SmallCase{"MemoryAllFree", Battery(BATTERY_FLAG_HIGH, 100), 100, 9, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the 25-step face ---------------------------------------------------------------------

class LargeFaceTest : public MeterTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(LargeFaceTest, TheCellsShowTheLevels) {
    const SmallCase& c = GetParam();
    StartBar(192);
    ASSERT_EQ(MenuImage().width, 40);
    bool allGreenFirst = c.memoryLevel < 12;
    device().SetPower(Battery(BATTERY_FLAG_HIGH, allGreenFirst ? 100 : 0));
    device().SetMemoryFree(allGreenFirst ? 100 : 0);
    Tick();
    Dib before = MenuImage();
    device().SetPower(c.power);
    device().SetMemoryFree(c.memoryFree);
    Tick();
    ExpectCells(before, kLarge, c.memoryLevel, c.batteryLevel);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LargeFaceTest,
    ::testing::Values(SmallCase{"Battery100", Battery(BATTERY_FLAG_HIGH, 100), 50, 12, 24},
                      SmallCase{"Battery55", Battery(BATTERY_FLAG_HIGH, 55), 50, 12, 12},
                      SmallCase{"Battery9", Battery(BATTERY_FLAG_LOW, 9), 50, 12, 1},
                      SmallCase{"Battery0", Battery(BATTERY_FLAG_CRITICAL, 0), 50, 12, -1},
                      // The flags are not consulted: an unknown charge fills the column.
                      SmallCase{"UnknownPercent", Battery(BATTERY_FLAG_NO_BATTERY, 255), 50, 12, 62},
                      SmallCase{"MemoryNoneFree", Battery(BATTERY_FLAG_HIGH, 100), 0, 0, 24},
                      SmallCase{"Memory35Free", Battery(BATTERY_FLAG_HIGH, 100), 35, 8, 24},
                      SmallCase{"MemoryAllFree", Battery(BATTERY_FLAG_HIGH, 100), 100, 25, 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeterTest, HalfTheMemoryFreeIsFiveOfTenStepsButThirteenOfTwentyFive) {
    for (auto [dpi, green] : {std::pair{96, 5}, std::pair{192, 13}}) {
        StartBar(dpi);
        device().SetMemoryFree(50);
        Tick();
        Dib image = MenuImage();
        const Face& face = dpi == 192 ? kLarge : kSmall;
        int steps = 0;
        for (int row : face.rows) steps += image.At(face.memoryLeft, row) == kGreen;
        EXPECT_EQ(steps, green) << dpi << " dpi";
    }
}

// --- on the screen ------------------------------------------------------------------------

TEST_F(MeterTest, TheMenuButtonShowsTheMeterFromStartAndFollowsTheDevice) {
    device_.reset();
    Boot({.registryText = MeterSettings()});
    device().SetBattery(55);
    device().SetMemoryFree(35);
    InstallBar();
    pid_ = sim::testing::DeviceTest::StartBar();
    device().RunUntilIdle();
    // The menu button lies at (-7, 3) of the bar, 20 x 20: column 8 is the bar's x 1,
    // row r from the bottom is the bar's y 22 - r.
    RECT bar = ScreenRect(BarWindow());
    auto screen = [&](int column, int row) { return device().ScreenPixel(bar.left + column - 7, bar.top + 22 - row); };
    EXPECT_EQ(screen(9, 6), kGreen) << "memory step 2";
    EXPECT_EQ(screen(9, 7), kRed) << "memory step 3";
    EXPECT_EQ(screen(15, 9), kGreen) << "battery step 4";
    EXPECT_EQ(screen(15, 10), kRed) << "battery step 5";

    device().SetBattery(100);
    device().RunFor(500);  // the first foreground check shows its face
    uint64_t repainted = device().RepaintedPixels(BarWindow());
    Tick();
    EXPECT_EQ(screen(15, 16), kGreen) << "the cap";
    // Only the menu button's part of the bar is repainted: 13 visible columns of 20 rows.
    EXPECT_EQ(device().RepaintedPixels(BarWindow()) - repainted, 13u * 20u);
}

TEST_F(MeterTest, AMenuButtonWithoutAnImageGetsNoMeterAndNoRepaint) {
    StartBar(96, MeterSettings("", 0x1080, false));
    EXPECT_EQ(Menu().bitmap, nullptr);
    EXPECT_NE(ProgramGlobal<UINT_PTR>(pid_, "meterTimer"), 0u);
    device().RunFor(500);  // the first foreground check shows its face
    uint64_t repainted = device().RepaintedPixels(BarWindow());
    device().RunFor(5000);
    EXPECT_EQ(device().RepaintedPixels(BarWindow()), repainted);
    EXPECT_TRUE(device().IsRunning(pid_));
}

TEST_F(MeterTest, ADeviceReportingNoMemoryTotalShowsNoFreeMemory) {
    for (auto [dpi, memoryLevel] : {std::pair{96, -1}, std::pair{192, 0}}) {
        StartBar(dpi);
        device().SetBattery(100);
        device().SetMemoryFree(100);
        Tick();
        Dib before = MenuImage();
        device().SetMemory({.totalPhys = 0, .availPhys = 0});
        Tick();
        ExpectCells(before, dpi == 192 ? kLarge : kSmall, memoryLevel, dpi == 192 ? 24 : 9);
        EXPECT_TRUE(device().IsRunning(pid_));
    }
}

TEST_F(MeterTest, AZeroedPowerReadingShowsAnEmptyBattery) {
    // A zeroed reading: percentage 0 and no flags.
    StartBar(96);
    device().SetPower(Battery(0, 0));
    device().SetMemoryFree(50);
    Tick();
    Dib image = MenuImage();
    for (int row : kSmall.rows) EXPECT_EQ(image.At(15, row), kRed) << row;
}

// --- a menu image of the user's own ---------------------------------------------------------

// The user's image keeps its place and the meter paints into it, at the
// face's own cells; in an image smaller than the face only the cells inside
// it are painted, and nothing beyond the image is touched.
TEST_F(MeterTest, AUsersSmallerMenuImageGetsTheCellsThatFitInIt) {
    for (auto [size, dpi] : {std::pair{12, 96}, std::pair{16, 96}, std::pair{24, 192}, std::pair{1, 96}}) {
        device_.reset();
        Boot({.dpi = dpi, .registryText = MeterSettings("\\My Documents\\menu.bmp")});
        gdi::DecodedImage image;
        image.width = image.height = size;
        image.sourceBitsPerPixel = 24;
        image.pixels.assign(static_cast<size_t>(size * size), 0x404040);
        image.pixels[static_cast<size_t>((size - 1) * size)] = 0x00FF00;  // the bottom-left pixel: the key colour
        std::vector<uint8_t> bytes = gdi::EncodeBmp24(image);
        device().WriteFile(u"\\My Documents\\menu.bmp", std::string(bytes.begin(), bytes.end()));
        InstallBar();
        pid_ = sim::testing::DeviceTest::StartBar();
        device().RunUntilIdle();
        ASSERT_EQ(MenuImage().width, size);

        device().SetBattery(55);
        device().SetMemoryFree(35);
        Tick();
        Dib after = MenuImage();
        const Face& face = dpi == 192 ? kLarge : kSmall;
        auto cells = dpi == 192 ? Cells(face, 8, 12) : Cells(face, 2, 4);
        for (int row = 0; row < size; ++row)
            for (int x = 0; x < size; ++x) {
                auto it = cells.find({x, row});
                uint32_t own = x == 0 && row == 0 ? kBarBlue : 0x404040u;
                EXPECT_EQ(after.At(x, row), it != cells.end() ? it->second : own)
                    << size << " px: column " << x << ", row " << row;
            }
    }
}

TEST_F(MeterTest, TheMeterTimerStopsWhenTheMeterIsTurnedOff) {
    StartBar(96);
    EXPECT_NE(ProgramGlobal<UINT_PTR>(pid_, "meterTimer"), 0u);
    device().Registry().Import(MeterSettings("", 0x1000), nullptr);
    Send(BarWindow(), device().Eval([] { return RegisterWindowMessageW(u"nuvik_UpdateNotify"); }));
    EXPECT_EQ(ProgramGlobal<UINT_PTR>(pid_, "meterTimer"), 0u);
    device().RunFor(500);  // the first foreground check after a reload shows its face
    uint64_t repainted = device().RepaintedPixels(BarWindow());
    device().RunFor(60000);
    EXPECT_EQ(device().RepaintedPixels(BarWindow()), repainted);
}

}  // namespace
