// The bar as a person meets it: faces whole in either order, a face that
// follows the pen as a push button, one pen stroke at a time, taps where no
// face shows, the bar's own windows spared, and the task menu's rows.
#include <cstdlib>
#include <string>
#include <vector>

#include "appearance/appearance.h"
#include "bar_with_programs.h"
#include "core/bar.h"
#include "harness/trelo.h"
#include "registry/registry.h"
#include "tasks/tasks.h"

using namespace sim;
using namespace sim::testing;

namespace {

struct Look {
    bool meter = false;
    bool swapped = false;
    bool tapHoldClose = false;
};

// Saved settings with the three built-in buttons.
std::string Settings(const Look& look) {
    trelo::SettingsText text;
    text.Dword("DisplayItems", look.meter ? trelo::kDisplaySaved | trelo::kDisplayMeter : trelo::kDisplaySaved)
        .Dword("TapHoldClose", look.tapHoldClose);
    if (look.swapped) text.Binary("Order", {1, 0});
    return text.Buttons().Text();
}

class PersonTest : public BarWithProgramsTest {
protected:
    DWORD StartBar(const Look& look, int dpi = 96) {
        pid_ = BootWithBar({.dpi = dpi, .registryText = Settings(look)});
        return pid_;
    }

    // A program in front. Commands are only counted, so that a confirmed
    // window stays to be looked at.
    TestProgram& Front(const std::u16string& className, const std::u16string& title, DWORD exStyle = 0) {
        return BarWithProgramsTest::Front(className, title, exStyle, Ignoring(WM_COMMAND));
    }

    // A slot's rectangle on the screen.
    RECT OnScreen(int slot) {
        RECT r = Slots()[slot].rect;
        RECT bar = ScreenRect(BarWindow());
        OffsetRect(&r, bar.left, bar.top);
        return r;
    }
    POINT Middle(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // What the screen shows in a rectangle, row by row.
    std::vector<uint32_t> Pixels(const RECT& r) {
        std::vector<uint32_t> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(device().ScreenPixel(x, y));
        return out;
    }

    // Every pixel the slot's image draws (all but the bar's colour its key
    // became) shows on the bar, at its place: nothing is cut by the bar's edge.
    void ExpectWholeOnTheBar(int slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        BITMAP bm{};
        ASSERT_TRUE(GetObjectW(Slots()[slot].bitmap, sizeof(bm), &bm));
        const BYTE* bits = static_cast<const BYTE*>(bm.bmBits);
        int stride = (bm.bmWidthBytes + 3) & ~3;
        RECT bar = ScreenRect(BarWindow());
        RECT at = OnScreen(slot);
        int drawn = 0, cut = 0, wrong = 0;
        for (int y = 0; y < bm.bmHeight; ++y)
            for (int x = 0; x < bm.bmWidth; ++x) {
                const BYTE* px = bits + (bm.bmHeight - 1 - y) * stride + 3 * x;
                uint32_t colour = (uint32_t{px[2]} << 16) | (uint32_t{px[1]} << 8) | px[0];
                if (colour == kTaskbarBlue) continue;
                drawn++;
                int sx = at.left + x, sy = at.top + y;
                if (sx < bar.left || sx >= bar.right) {
                    cut++;
                    continue;
                }
                wrong += device().ScreenPixel(sx, sy) != colour;
            }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(cut, 0) << "of " << drawn << " drawn pixels, beyond the bar's left end at " << bar.left;
        EXPECT_EQ(wrong, 0);
    }
};

// --- faces whole in either order ----------------------------------------------------------

struct OrderCase {
    int dpi;
    bool meter;
    bool swapped;
    int barWidth;
};

class FacesWholeTest : public PersonTest, public ::testing::WithParamInterface<OrderCase> {};

// Swapped, the ok/close face comes to the bar's left end; where it would be
// cut the bar grows to the left, its right end staying at the taskbar's.
// The usual order keeps its width: only the menu button's blank margin
// overhangs there.
TEST_P(FacesWholeTest, EveryFaceShowsWholeAndAnswersThePen) {
    const OrderCase& c = GetParam();
    StartBar({.meter = c.meter, .swapped = c.swapped}, c.dpi);
    RECT bar = ScreenRect(BarWindow());
    RECT taskbar = ScreenRect(Taskbar());
    EXPECT_EQ(bar, (RECT{taskbar.right - c.barWidth, taskbar.top, taskbar.right, taskbar.bottom}));
    device().RunFor(1000);  // the meter has ticked

    TestProgram& sheet = Front(u"Sheet", u"Sheet", WS_EX_CAPTIONOKBTN);
    ASSERT_EQ(Bar<int>("okCloseSlot"), SLOT_OK);
    ExpectWholeOnTheBar(SLOT_OK);
    ExpectWholeOnTheBar(SLOT_MENU);
    // The ok face answers at its leftmost column, through the shell's own
    // button under the bar's right end.
    RECT ok = OnScreen(SLOT_OK);
    device().Tap(ok.left, Middle(ok).y);
    device().RunFor(200);
    EXPECT_EQ(Count(sheet.hwnd, WM_COMMAND, IDOK), 1);

    TestProgram& notes = Front(u"Notes", u"Notes");
    ASSERT_EQ(Bar<int>("okCloseSlot"), SLOT_CLOSE);
    ExpectWholeOnTheBar(SLOT_CLOSE);
    RECT close = OnScreen(SLOT_CLOSE);
    device().Tap(close.left, Middle(close).y);
    device().RunFor(200);
    EXPECT_TRUE(Closed(notes));
}

INSTANTIATE_TEST_SUITE_P(
    Densities, FacesWholeTest,
    ::testing::Values(OrderCase{96, false, false, 29}, OrderCase{96, true, false, 29}, OrderCase{96, false, true, 32},
                      OrderCase{96, true, true, 36}, OrderCase{144, false, false, 44},
                      OrderCase{144, true, false, 44}, OrderCase{144, false, true, 44},
                      OrderCase{144, true, true, 44}, OrderCase{192, false, false, 58},
                      OrderCase{192, true, false, 58}, OrderCase{192, false, true, 64},
                      OrderCase{192, true, true, 72}),
    [](const auto& info) {
        const OrderCase& c = info.param;
        return std::to_string(c.dpi) + (c.swapped ? "Swapped" : "Usual") + (c.meter ? "Meter" : "Menu");
    });

TEST_F(PersonTest, TheGrownBarKeepsItsWidthThroughARotationAndNarrowsWhenTheOrderComesBack) {
    StartBar({.meter = true, .swapped = true});
    EXPECT_EQ(ScreenRect(BarWindow()), (RECT{204, 0, 240, 26}));
    device().Rotate();
    device().RunUntilIdle();
    EXPECT_EQ(ScreenRect(BarWindow()), (RECT{284, 0, 320, 26}));
    ExpectWholeOnTheBar(SLOT_MENU);

    // The settings tool saves the usual order and tells the bar.
    device().Registry().SetBinary("HKEY_CURRENT_USER\\Software\\Trelo", "Order", {0, 1});
    Send(BarWindow(), device().Eval([] { return RegisterWindowMessageW(u"nuvik_UpdateNotify"); }));
    device().RunUntilIdle();
    EXPECT_EQ(ScreenRect(BarWindow()), (RECT{291, 0, 320, 26}));
    EXPECT_EQ(Slots()[SLOT_OK].rect, (RECT{13, 5, 29, 21}));
}

TEST_F(PersonTest, OnTheNewerShellTheBuiltInStripFillsTheGrownBar) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        pid_ = BootWithBar({.dpi = dpi, .shellVersion = 5, .registryText = Settings({.meter = true, .swapped = true})});
        Front(u"Notes", u"Notes");
        RECT bar = ScreenRect(BarWindow());
        ASSERT_GT(bar.right - bar.left, (dpi * 29 + 48) / 96) << "grown for its faces";
        // Above and below the faces, the strip's gradient across the whole
        // bar: no column of the taskbar's plain colour at either end.
        for (int y : {bar.top, bar.bottom - 1})
            for (int x = bar.left; x < bar.right; ++x) ASSERT_NE(device().ScreenPixel(x, y), kTaskbarBlue) << x << "," << y;
        ExpectWholeOnTheBar(SLOT_CLOSE);
        ExpectWholeOnTheBar(SLOT_MENU);
    }
}

// --- the face as a push button ----------------------------------------------------------

TEST_F(PersonTest, TheFaceIsSunkenWhileThePenIsOverItAndRaisedOnceItLeavesOrLifts) {
    for (bool tapHold : {false, true}) {
        SCOPED_TRACE(tapHold ? "tap-and-hold closing" : "tap closing");
        StartBar({.tapHoldClose = tapHold});
        TestProgram& notes = Front(u"Notes", u"Notes");
        RECT face = OnScreen(SLOT_CLOSE);
        POINT over = Middle(face);
        POINT away{120, 200};
        const std::vector<uint32_t> raised = Pixels(face);

        device().PenDown(over.x, over.y);
        device().RunFor(50);
        const std::vector<uint32_t> sunken = Pixels(face);
        EXPECT_NE(sunken, raised);
        device().PenMove(away.x, away.y);
        device().RunFor(50);
        EXPECT_EQ(Pixels(face), raised) << "the pen left the face";
        device().PenMove(over.x, over.y);
        device().RunFor(50);
        EXPECT_EQ(Pixels(face), sunken) << "the pen came back";
        device().PenMove(away.x, away.y);
        device().PenUp(away.x, away.y, 50);
        device().RunFor(200);
        EXPECT_EQ(Pixels(face), raised) << "lifted elsewhere";
        EXPECT_FALSE(Closed(notes));
        EXPECT_TRUE(Shown(notes.hwnd));
        EXPECT_EQ(Bar<int>("pressedSlot"), -1);

        // Pressed again and lifted outside without a move first.
        device().PenDown(over.x, over.y);
        device().PenUp(away.x, away.y, 100);
        device().RunFor(200);
        EXPECT_EQ(Pixels(face), raised);
        EXPECT_FALSE(Closed(notes));
    }
}

// --- one pen stroke at a time -----------------------------------------------------------

TEST_F(PersonTest, AfterAHoldThatEndedElsewhereTheNextTapActs) {
    StartBar({.tapHoldClose = true});
    TestProgram& calc = Front(u"Calc", u"Calc");
    TestProgram& notes = Front(u"Notes", u"Notes");
    POINT face = Middle(OnScreen(SLOT_CLOSE));
    device().PenDown(face.x, face.y);
    device().RunFor(600);
    EXPECT_TRUE(Closed(notes)) << "the hold closed the task in front";
    device().PenMove(120, 200);
    device().PenUp(120, 200, 50);
    device().RunFor(500);
    ASSERT_EQ(device().Foreground(), calc.hwnd);
    Watch();

    // A new stroke: a plain tap minimises the program now in front.
    device().Tap(face.x, face.y);
    device().RunFor(200);
    EXPECT_TRUE(Minimised(calc.hwnd));  // sent behind the desktop, still running
    EXPECT_FALSE(Closed(calc));

    // The lift that ends a hold on the face itself still does nothing.
    TestProgram& again = Front(u"Notes", u"Notes again");
    device().Hold(face.x, face.y, 1000);
    device().RunFor(1100);
    EXPECT_TRUE(Closed(again));
    EXPECT_FALSE(Closed(calc));
}

// --- taps where no face shows -------------------------------------------------------------

TEST_F(PersonTest, ATapOrAHoldWhereNoFaceShowsDoesNothing) {
    for (bool tapHold : {true, false}) {
        SCOPED_TRACE(tapHold ? "tap-and-hold closing" : "tap closing");
        StartBar({.tapHoldClose = tapHold});
        Watch();
        HWND today = device().Foreground();
        ASSERT_NE(today, nullptr);
        ASSERT_EQ(Slots()[SLOT_CLOSE].enabled, 0) << "the Today screen is no task: the face is blank";
        RECT face = OnScreen(SLOT_CLOSE);
        for (int y = face.top; y < face.bottom; ++y)
            for (int x = face.left; x < face.right; ++x) ASSERT_EQ(device().ScreenPixel(x, y), kTaskbarBlue);
        const std::vector<uint32_t> screen = device().ScreenPixels();

        POINT at = Middle(face);
        device().Tap(at.x, at.y);
        device().RunFor(500);
        device().Hold(at.x, at.y, 1000);
        device().RunFor(1500);
        EXPECT_TRUE(Shown(today)) << "the desktop is not minimised";
        EXPECT_EQ(device().Foreground(), today);
        EXPECT_EQ(device().ScreenPixels(), screen);
    }
}

// --- the bar's own windows ----------------------------------------------------------------

// The "cannot initialize" box is the bar's own: the menu does not list it
// and Close All leaves it for the user to answer.
TEST_F(PersonTest, CloseAllNeitherListsNorAnswersTheBarsOwnBox) {
    Boot({.registryText = Settings({})});
    TestProgram& notes = Program(u"Notes");
    notes.className = u"Notes";
    Launch(notes);
    InstallBar();
    device().FailNext(Fault::RegistryWrite);
    pid_ = sim::testing::DeviceTest::StartBar();
    device().RunUntilIdle();
    ASSERT_EQ(device().MessageBoxes().size(), 1u);
    HWND box = device().MessageBoxes()[0].box;

    sim::testing::DeviceTest::StartBar();  // a second start opens the menu
    device().RunUntilIdle();
    HWND menu = device().FindWindow(u"MNU");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(Bar<int>("taskCount"), 1);
    EXPECT_EQ(Text(Bar<TaskEntry>("taskEntries").title), "Notes");

    // Below the one row (22 pixels) and a separator (6): "Close All".
    RECT r = ScreenRect(menu);
    device().Tap(r.left + 20, r.top + 1 + 22 + 6 + 10);
    device().RunUntilIdle();
    EXPECT_FALSE(device().IsRunning(notes.pid));
    ASSERT_TRUE(device().Describe(box).has_value()) << "the box waits for its answer";
    EXPECT_FALSE(device().MessageBoxes()[0].answered);
    EXPECT_TRUE(Shown(box));
}

// --- the task menu's rows -------------------------------------------------------------------

struct RowCase {
    int dpi;
    int rowHeight;  // the menu bar's height less sY(4)
    int boxSize;    // the close box's icon: 32 with the large set, else 16
};

class CloseBoxTest : public PersonTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(CloseBoxTest, TheCloseBoxSitsInTheMiddleOfItsRow) {
    const RowCase& c = GetParam();
    StartBar({}, c.dpi);
    Front(u"Notes", u"Notes");
    Post(BarWindow(), ToggleMenuMessage);
    device().RunUntilIdle();
    HWND menu = device().FindWindow(u"MNU");
    ASSERT_NE(menu, nullptr);
    RECT m = ScreenRect(menu);
    int left = m.left + Bar<int>("closeBoxLeft");
    int top = m.top + 1;  // the first row, inside the menu's border
    uint32_t row = device().ScreenPixel(left - 1, top + c.rowHeight / 2);
    int first = -1, last = -1;
    for (int y = top; y < top + c.rowHeight; ++y)
        for (int x = left; x < left + c.boxSize; ++x)
            if (device().ScreenPixel(x, y) != row) {
                if (first < 0) first = y;
                last = y;
            }
    ASSERT_GE(first, 0) << "no close box drawn";
    int above = first - top, below = top + c.rowHeight - 1 - last;
    EXPECT_LE(std::abs(above - below), 1) << above << " rows above the box, " << below << " below";
}

INSTANTIATE_TEST_SUITE_P(Densities, CloseBoxTest,
                         ::testing::Values(RowCase{96, 22, 16}, RowCase{144, 33, 16}, RowCase{192, 44, 32}),
                         [](const auto& info) { return std::to_string(info.param.dpi) + "dpi"; });

// --- the task menu on every screen -----------------------------------------------------------

struct ScreenCase {
    int dpi, width, height;
    int programs;
    int rows;  // the rows that fit above the fixed commands
};

class SmallScreenTest : public PersonTest, public ::testing::WithParamInterface<ScreenCase> {};

// The menu hangs from the taskbar and stays below it, whatever the screen:
// it lists the topmost tasks that fit, and its fixed commands stay in reach.
TEST_P(SmallScreenTest, TheMenuFitsBelowTheTaskbarWithItsFixedCommands) {
    const ScreenCase& c = GetParam();
    pid_ = BootWithBar({.dpi = c.dpi, .width = c.width, .height = c.height, .registryText = Settings({})});
    for (int i = 0; i < c.programs; ++i) {
        TestProgram& p = Program(Widen("Task" + std::to_string(i)));
        p.rect = {0, 0, 100, 100};
        Launch(p);
    }
    Watch();
    RECT taskbar = ScreenRect(Taskbar());
    // The taskbar beside the bar, as the person sees it with the menu closed.
    RECT beside{taskbar.left, taskbar.top, ScreenRect(BarWindow()).left, taskbar.bottom};
    const std::vector<uint32_t> before = Pixels(beside);
    POINT menuButton = Middle(OnScreen(SLOT_MENU));
    device().Tap(menuButton.x, menuButton.y);
    device().RunFor(100);
    HWND menu = device().FindWindow(u"MNU");
    ASSERT_NE(menu, nullptr);
    RECT m = ScreenRect(menu);
    EXPECT_EQ(m.top, taskbar.bottom) << "the menu hangs from the taskbar";
    EXPECT_LE(m.bottom, c.height);
    EXPECT_EQ(Pixels(beside), before) << "the menu covers none of the taskbar";
    EXPECT_EQ(Bar<int>("taskCount"), c.rows);
    EXPECT_EQ(Text(Bar<TaskEntry>("taskEntries").title), "Task" + std::to_string(c.programs - 1)) << "topmost first";

    // "Exit Trelo", the last item, ends the bar.
    int item = (c.dpi * 20 + 48) / 96;
    device().Tap(m.left + 10, m.bottom - 1 - item / 2);
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(pid_), 0u);
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenTest,
                         ::testing::Values(ScreenCase{96, 160, 160, 4, 1}, ScreenCase{96, 240, 320, 12, 8},
                                           ScreenCase{96, 320, 240, 12, 5}, ScreenCase{192, 480, 640, 12, 8}),
                         [](const auto& info) {
                             const ScreenCase& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "at" +
                                    std::to_string(c.dpi);
                         });

}  // namespace
