// The pen on the bar: taps and holds on the menu button and the ok/close
// position, tap-and-hold closing, and the watch that decides twice a second
// which face the position shows.
#include <algorithm>
#include <string>
#include <vector>

#include "appearance/appearance.h"
#include "bar_with_programs.h"
#include "core/bar.h"
#include "harness/trelo.h"

using namespace sim;
using namespace sim::testing;

namespace {

// Saved settings with the three built-in buttons; tap-and-hold closing on or off.
std::string PenSettings(bool tapHoldClose, DWORD displayItems = 0x1000) {
    // With DisplayItems at 0x1000 the meter's timer does not run, as meter_test.cpp checks, so no
    // meter repaint gets into the repaint counts taken below.
    return trelo::SettingsText().Dword("DisplayItems", displayItems).Dword("TapHoldClose", tapHoldClose).Buttons().Text();
}

// Tests give positions in bar coordinates and Point turns them into screen coordinates. Simulated
// time moves only when a test or helper runs the device on, so each check sees the state at a
// chosen moment.
class PenTest : public BarWithProgramsTest {
protected:
    DWORD StartBar(bool tapHoldClose, int dpi = 96) {
        pid_ = BootWithBar({.dpi = dpi, .registryText = PenSettings(tapHoldClose)});
        return pid_;
    }

    // A program in front; it ignores WM_CLOSE when asked to.
    TestProgram& Front(const std::u16string& className, const std::u16string& title, DWORD exStyle = 0,
                       bool ignoresClose = false) {
        // A program that ignores WM_CLOSE stays in front after a close request, so a test can go
        // on to check its face and its further messages.
        return BarWithProgramsTest::Front(className, title, exStyle, ignoresClose ? Ignoring(WM_CLOSE) : Handler());
    }

    // Where on the screen the buttons are: the ok/close position at the bar's
    // right end and the menu button beside it (at 96 dpi, classic images).
    POINT OkClose() { return Point(21, 13); }
    POINT MenuButton() { return Point(5, 13); }
    // The same column as the menu button but above it: at 96 dpi the button's image starts at the
    // bar's y 3, so y 1 hits bare bar.
    POINT Background() { return Point(5, 1); }
    // The bar's rectangle is read at each call, so the bar must already be running when a position
    // is asked for.
    POINT Point(int barX, int barY) {
        RECT bar = ScreenRect(BarWindow());
        return {bar.left + barX, bar.top + barY};
    }

    // The extra 100 ms let the bar and the program in front handle what the tap sets off before
    // the test looks.
    void Tap(POINT p) {
        device().Tap(p.x, p.y);
        device().RunFor(100);
    }
    // Returns only after the lift: the default runs 1050 ms for a hold of 1000. Tests that look
    // while the pen is still down call device().Hold themselves and run the clock in parts.
    void Hold(POINT p, uint64_t ms = 1000) {
        device().Hold(p.x, p.y, ms);
        device().RunFor(ms + 50);
    }
};

// --- taps that do nothing ------------------------------------------------------------------

TEST_F(PenTest, ATapOnTheBackgroundOnlyForgetsThePressedButton) {
    StartBar(false);
    TestProgram& notes = Front(u"Notes", u"Notes");
    // Written straight into the bar's variable, as if an earlier press had been left behind.
    // Without it the -1 below would prove nothing about the tap.
    Bar<int>("pressedSlot") = SLOT_CLOSE;
    Tap(Background());
    EXPECT_EQ(Bar<int>("pressedSlot"), -1);
    EXPECT_FALSE(Closed(notes));
    EXPECT_TRUE(Shown(notes.hwnd));
    EXPECT_EQ(device().FindWindow(u"MNU"), nullptr);
}

TEST_F(PenTest, APenDownOnCloseThatLiftsElsewhereDoesNothing) {
    StartBar(false);
    TestProgram& notes = Front(u"Notes", u"Notes");
    // One lift is still on the bar but off the button; the other is a plain screen point well
    // below the taskbar, whose bottom is at y 26 at 96 dpi.
    for (POINT up : {Background(), POINT{120, 200}}) {
        device().PenDown(OkClose().x, OkClose().y);
        device().PenUp(up.x, up.y, 100);
        device().RunFor(200);
        EXPECT_FALSE(Closed(notes)) << up.x << "," << up.y;
        EXPECT_TRUE(Shown(notes.hwnd));
    }
}

// --- the close face -----------------------------------------------------------------------

TEST_F(PenTest, ATapOnTheCloseFaceClosesTheTaskInFront) {
    StartBar(false);
    TestProgram& notes = Front(u"Notes", u"Notes");
    EXPECT_EQ(Bar<int>("okCloseSlot"), SLOT_CLOSE);
    Tap(OkClose());
    // The bar's own notice, which names the window itself, comes before the close request.
    auto messages = device().Messages(notes.hwnd);
    // If the notice never came, this is the end of the list, which cannot be less than the close
    // position, so the order check below fails as well.
    auto notice = std::find(messages.begin(), messages.end(),
                            MessageRecord{WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(notes.hwnd)});
    auto close = std::find_if(messages.begin(), messages.end(), [](const MessageRecord& m) { return m.message == WM_CLOSE; });
    EXPECT_LT(notice - messages.begin(), close - messages.begin());
    // The order check alone would pass with no WM_CLOSE in the list, since the search then gives
    // the end. This count rules that out, and a second request too.
    EXPECT_EQ(Count(notes.hwnd, WM_CLOSE), 1);
    // The program has the request but may not have acted on it yet; running until idle lets it
    // close its window and exit.
    device().RunUntilIdle();
    EXPECT_FALSE(device().IsRunning(notes.pid));
    EXPECT_EQ(Bar<int>("pressedSlot"), -1) << "released by the lift";
}

TEST_F(PenTest, WithoutTapAndHoldAHoldIsATapThatActsAtTheLift) {
    StartBar(false);
    TestProgram& notes = Front(u"Notes", u"Notes");
    device().Hold(OkClose().x, OkClose().y, 1000);
    // At 900 ms of a 1000 ms hold the pen is still down. The 200 ms that follow reach 1100 and so
    // take in the lift.
    device().RunFor(900);
    EXPECT_FALSE(Closed(notes));
    device().RunFor(200);
    EXPECT_TRUE(Closed(notes));
}

TEST_F(PenTest, TheCloseFaceOverANonTaskIsBlankAndItsTapClosesNothing) {
    StartBar(false);
    TestProgram& untitled = Front(u"Scratch", u"");  // no title: not a task
    // The slot stays the chosen face and only loses its enabled flag. That is what leaves bare
    // taskbar in its place and makes the tap do nothing.
    EXPECT_EQ(Slots()[SLOT_CLOSE].shown, 1);
    EXPECT_EQ(Slots()[SLOT_CLOSE].enabled, 0);
    RECT r = Slots()[SLOT_CLOSE].rect;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ASSERT_EQ(device().ScreenPixel(Point(x, y).x, y), kTaskbarBlue);
    Tap(OkClose());
    EXPECT_FALSE(Closed(untitled));
    EXPECT_TRUE(Shown(untitled.hwnd));
}

// --- tap-and-hold closing -----------------------------------------------------------------

// Over a window that is no task the close face is blank, and a tap where no
// face shows does nothing.
TEST_F(PenTest, WithTapAndHoldATapMinimisesTheTaskInFrontAndNothingElse) {
    // The empty title makes the same window a non-task, so both outcomes are checked with one
    // setup. Calc is started first so that minimising Notes has a task to bring to the front.
    for (const char16_t* title : {u"Notes", u""}) {
        bool task = title[0] != 0;
        StartBar(true);
        TestProgram& behind = Front(u"Calc", u"Calc");
        TestProgram& front = Front(u"Notes", title);
        Tap(OkClose());
        EXPECT_EQ(Minimised(front.hwnd), task) << Text(title);
        EXPECT_TRUE(Shown(front.hwnd));  // minimised or not, it stays visible
        EXPECT_FALSE(Closed(front));
        EXPECT_TRUE(device().IsRunning(front.pid));
        EXPECT_EQ(device().Foreground(), task ? behind.hwnd : front.hwnd);
    }
}

TEST_F(PenTest, WithTapAndHoldAHoldClosesTheTaskAtOnceAndTheLiftDoesNothing) {
    StartBar(true);
    TestProgram& behind = Front(u"Calc", u"Calc");
    TestProgram& front = Front(u"Notes", u"Notes");
    device().Hold(OkClose().x, OkClose().y, 1000);
    // 450 ms into the hold the pen is still down, so the close can only come from the recognised
    // hold and not from the lift.
    device().RunFor(450);
    EXPECT_TRUE(Closed(front)) << "closed as soon as the hold is recognised";
    // The flag is set from the recognised hold until the lift. It tells the bar that this press
    // has already acted, and the lift clears it.
    EXPECT_TRUE(Bar<BOOL>("gestureClosed"));
    // Brings the total to 1150 ms, past the lift at 1000. By then Calc is in front, so a lift that
    // was not swallowed would hit the wrong program.
    device().RunFor(700);
    // The lift would have minimised the program now in front; it is swallowed.
    EXPECT_TRUE(Shown(behind.hwnd));
    EXPECT_EQ(device().Foreground(), behind.hwnd);
    EXPECT_FALSE(Bar<BOOL>("gestureClosed"));
    EXPECT_FALSE(Closed(behind));
}

TEST_F(PenTest, WithTapAndHoldAHoldOverANonTaskClosesNothingAndMinimisesNothing) {
    StartBar(true);
    TestProgram& untitled = Front(u"Scratch", u"");
    Hold(OkClose());
    EXPECT_FALSE(Closed(untitled));
    EXPECT_TRUE(Shown(untitled.hwnd));
    // Checked after the lift, because a flag left set here would swallow the next tap.
    EXPECT_FALSE(Bar<BOOL>("gestureClosed"));
}

// --- the ok face --------------------------------------------------------------------------

TEST_F(PenTest, ATapOnTheOkFaceConfirmsTheWindowInFront) {
    for (bool tapHold : {false, true}) {
        StartBar(tapHold);
        // The window ignores WM_CLOSE, so it would survive a mistaken close request and the checks
        // below still have a window to look at.
        TestProgram& options = Front(u"Worker", u"Options", WS_EX_CAPTIONOKBTN, true);
        ASSERT_EQ(Bar<int>("okCloseSlot"), SLOT_OK);
        Tap(OkClose());
        EXPECT_EQ(Count(options.hwnd, WM_COMMAND, IDOK), 1) << tapHold;
        EXPECT_FALSE(Closed(options));
        EXPECT_TRUE(Shown(options.hwnd)) << "a tap on ok never minimises";
    }
}

TEST_F(PenTest, WithTapAndHoldAHoldOnTheOkFaceClosesTheTaskAndTheLiftConfirmsNothing) {
    StartBar(true);
    // Because the program ignores the close request, the same window is still in front at the
    // lift. An IDOK sent by the lift would reach it and be counted.
    TestProgram& options = Front(u"Worker", u"Options", WS_EX_CAPTIONOKBTN, true);
    Hold(OkClose());
    EXPECT_EQ(Count(options.hwnd, WM_CLOSE), 1);
    EXPECT_EQ(Bar<int>("okCloseSlot"), SLOT_OK) << "the program stays and so does its ok face";
    EXPECT_EQ(Count(options.hwnd, WM_COMMAND, IDOK), 0);
    EXPECT_FALSE(Bar<BOOL>("gestureClosed"));
    // The next tap confirms again.
    Tap(OkClose());
    // Still one in all: the hold added none and this tap added one, so the swallowing ended with
    // the lift it was meant for.
    EXPECT_EQ(Count(options.hwnd, WM_COMMAND, IDOK), 1);
}

// --- the menu button ----------------------------------------------------------------------

struct MenuCase {
    int dpi;
    int barX, barY;  // where the pen taps the menu button
    int top;         // the menu's top: the bottom of the taskbar
};

class MenuAnchorTest : public PenTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuAnchorTest, TheMenuOpensAtThePensXBelowTheTaskbar) {
    const MenuCase& c = GetParam();
    StartBar(false, c.dpi);
    POINT pen = Point(c.barX, c.barY);
    device().Tap(pen.x, pen.y);
    device().RunFor(100);
    HWND menu = device().FindWindow(u"MNU");
    ASSERT_NE(menu, nullptr);
    RECT r = ScreenRect(menu);
    EXPECT_EQ(r.top, c.top);
    // Anchored at the pen's x; a menu that would leave the screen opens to its left.
    EXPECT_TRUE(r.left == pen.x || (r.right == pen.x && pen.x + (r.right - r.left) > device().ScreenWidth()))
        << r << " for the pen at " << pen.x;
    EXPECT_TRUE(Bar<BOOL>("menuOpen"));
    // The press is not released by the lift here: the menu button counts as pressed for as long as
    // its menu is open, and goes back to -1 when the menu closes.
    EXPECT_EQ(Bar<int>("pressedSlot"), SLOT_MENU);

    device().Tap(10, device().ScreenHeight() - 10);  // outside the menu
    device().RunFor(100);
    EXPECT_EQ(device().FindWindow(u"MNU"), nullptr);
    EXPECT_FALSE(Bar<BOOL>("menuOpen"));
    EXPECT_EQ(Bar<int>("pressedSlot"), -1);
}

// The second case taps the very left edge of the bar. The 192 dpi case is the first one doubled: x
// 5 to 10, y 13 to 26, menu top 26 to 52.
INSTANTIATE_TEST_SUITE_P(Densities, MenuAnchorTest,
                         ::testing::Values(MenuCase{96, 5, 13, 26}, MenuCase{96, 0, 20, 26}, MenuCase{192, 10, 26, 52}),
                         [](const auto& info) {
                             // The test names must differ within the suite. The dpi alone would
                             // repeat for the two 96 dpi cases, so the x is added: 96dpiAt5,
                             // 96dpiAt0, 192dpiAt10.
                             return std::to_string(info.param.dpi) + "dpiAt" + std::to_string(info.param.barX);
                         });

TEST_F(PenTest, TheWatchGoesOnWhileTheTaskMenuIsOpen) {
    StartBar(false);
    Front(u"Notes", u"Notes");
    Tap(MenuButton());
    ASSERT_TRUE(Bar<BOOL>("menuOpen"));
    // A dialog with an ok button comes up while the menu is open.
    TestProgram& dialog = Program(u"Dialog");
    dialog.className = u"Dialog";
    dialog.title = u"Options";
    dialog.exStyle = WS_EX_CAPTIONOKBTN;
    Launch(dialog, false);
    // The watch looks twice a second, so one second gives it two chances to see the dialog. The
    // face must change without the menu being closed.
    device().RunFor(1000);
    EXPECT_TRUE(Bar<BOOL>("menuOpen"));
    EXPECT_EQ(Bar<int>("okCloseSlot"), SLOT_OK);
}

// --- the foreground watch -----------------------------------------------------------------

struct FaceCase {
    const char* name;
    const char16_t* className;
    const char16_t* title;
    DWORD exStyle;
    int face;      // okCloseSlot
    // Compared only when the face is SLOT_CLOSE; the value in the ok rows is not looked at.
    int closeEnabled;
};

class FaceTest : public PenTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(FaceTest, TheWindowInFrontChoosesTheFace) {
    const FaceCase& c = GetParam();
    StartBar(false);
    Front(c.className, c.title, c.exStyle);
    ButtonSlot* slots = Slots();
    EXPECT_EQ(Bar<int>("okCloseSlot"), c.face);
    EXPECT_EQ(slots[SLOT_OK].shown, c.face == SLOT_OK ? 1 : 0);
    EXPECT_EQ(slots[SLOT_CLOSE].shown, c.face == SLOT_CLOSE ? 1 : 0);
    if (c.face == SLOT_CLOSE) {
        EXPECT_EQ(slots[SLOT_CLOSE].enabled, c.closeEnabled);
    }
}

// The ok style is enough by itself, even without a title. Otherwise class and title must fit as a
// pair, in either letter case: Explore with Programs gives ok, Explore with Settings does not.
// Programme also gives ok, so the title need not equal Programs in full, while the class Explorer
// does not pass for Explore.
INSTANTIATE_TEST_SUITE_P(
    Windows, FaceTest,
    ::testing::Values(FaceCase{"OkStyle", u"Notes", u"Notes", WS_EX_CAPTIONOKBTN, SLOT_OK, 1},
                      FaceCase{"OkStyleUntitled", u"Notes", u"", WS_EX_CAPTIONOKBTN, SLOT_OK, 1},
                      FaceCase{"Programs", u"Explore", u"Programs", 0, SLOT_OK, 1},
                      FaceCase{"ProgramsOtherCase", u"EXPLORE", u"programs", 0, SLOT_OK, 1},
                      FaceCase{"Settings", u"Dialog", u"Settings", 0, SLOT_OK, 1},
                      FaceCase{"SettingsOtherCase", u"dialog", u"SETTINGS", 0, SLOT_OK, 1},
                      FaceCase{"Programme", u"Explore", u"Programme", 0, SLOT_OK, 1},
                      FaceCase{"ProgramsOtherClass", u"Explorer", u"Programs", 0, SLOT_CLOSE, 1},
                      FaceCase{"ExplorerWithAnotherTitle", u"Explore", u"My Documents", 0, SLOT_CLOSE, 1},
                      FaceCase{"SettingsOtherClass", u"Explore", u"Settings", 0, SLOT_CLOSE, 1},
                      FaceCase{"AnyTask", u"Notes", u"Notes", 0, SLOT_CLOSE, 1},
                      FaceCase{"NotATask", u"Notes", u"", 0, SLOT_CLOSE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The watch keeps what a window cannot change (its class and program) while
// it stays in front; what it can change is looked at on every tick.
TEST_F(PenTest, TheWatchFollowsAWindowThatStaysInFrontAsItChanges) {
    StartBar(false);
    TestProgram& explorer = Front(u"Explore", u"My Documents");
    struct Step {
        const char16_t* title;
        DWORD exStyle;
        int face, closeEnabled;
    };
    // The order matters, as each step starts from the face the one before it left. Steps four and
    // five both show ok, first for the style and then for the title alone, and step six drops from
    // ok straight to a disabled close face.
    const Step steps[] = {
        {u"My Documents", 0, SLOT_CLOSE, 1}, {u"Programs", 0, SLOT_OK, 1},
        {u"My Documents", 0, SLOT_CLOSE, 1}, {u"My Documents", WS_EX_CAPTIONOKBTN, SLOT_OK, 1},
        {u"Programs", 0, SLOT_OK, 1},        {u"", 0, SLOT_CLOSE, 0},
        {u"Programs", 0, SLOT_OK, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(Text(step.title) + (step.exStyle ? ", ok style" : ""));
        device().Call([&] {
            SetWindowTextW(explorer.hwnd, step.title);
            // This replaces the whole extended style, so a step with 0 also takes away the ok
            // style an earlier step had set.
            SetWindowLongW(explorer.hwnd, GWL_EXSTYLE, static_cast<LONG>(step.exStyle));
        });
        Watch();
        // If another window had come to the front, the step would test a new arrival and not a
        // change in the window that stayed.
        ASSERT_EQ(device().Foreground(), explorer.hwnd);
        EXPECT_EQ(Bar<int>("okCloseSlot"), step.face);
        if (step.face == SLOT_CLOSE) {
            EXPECT_EQ(Slots()[SLOT_CLOSE].enabled, step.closeEnabled);
        }
    }
}

TEST_F(PenTest, WhileBusyTheWatchLooksAway) {
    StartBar(false);
    Front(u"Notes", u"Notes");
    // Set by hand before the ok window appears, so that the bar has no chance to look at that
    // window first.
    Bar<BOOL>("busy") = TRUE;
    Front(u"Worker", u"Options", WS_EX_CAPTIONOKBTN);
    // Four ticks of the watch pass, and the face must still be the one chosen for Notes.
    device().RunFor(2000);
    EXPECT_EQ(Bar<int>("okCloseSlot"), SLOT_CLOSE);
    Bar<BOOL>("busy") = FALSE;
    Watch();
    EXPECT_EQ(Bar<int>("okCloseSlot"), SLOT_OK);
    EXPECT_FALSE(Bar<BOOL>("busy"));
}

TEST_F(PenTest, ThePositionIsRepaintedOnlyWhenItsFaceChanges) {
    StartBar(false);
    Front(u"Notes", u"Notes");
    HWND bar = BarWindow();
    uint64_t before = 0;
    // Each call gives the pixels painted since the call before and moves the mark, so the checks
    // below depend on their order.
    auto repainted = [&] {
        uint64_t now = device().RepaintedPixels(bar);
        uint64_t since = now - before;
        before = now;
        return since;
    };
    // The result is dropped on purpose: this call only sets the mark past what starting the bar
    // and Notes painted.
    repainted();
    device().RunFor(60000);
    EXPECT_EQ(repainted(), 0u) << "a minute with nothing changing";
    TestProgram& calc = Front(u"Calc", u"Calc");
    EXPECT_EQ(repainted(), 0u) << "from task to task the face stays";
    Front(u"Worker", u"Options", WS_EX_CAPTIONOKBTN);
    EXPECT_EQ(repainted(), 16u * 16u) << "close to ok: the position alone, once";
    device().RunFor(5000);
    EXPECT_EQ(repainted(), 0u);
    // Calc is still running behind the ok window, so bringing it back changes the face without
    // starting a program, which might paint for other reasons.
    device().Call([&] { SetForegroundWindow(calc.hwnd); });
    Watch();
    EXPECT_EQ(repainted(), 16u * 16u) << "ok to close";
    Front(u"Scratch", u"");
    // The chosen slot is the close face before and after; only its enabled flag goes from 1 to 0,
    // and that too has to repaint the position.
    EXPECT_EQ(repainted(), 16u * 16u) << "the close face goes blank over a non-task";
    device().RunFor(5000);
    EXPECT_EQ(repainted(), 0u);
}

TEST_F(PenTest, TheFirstWatchAfterAReloadRepaintsThePosition) {
    StartBar(false);
    Front(u"Notes", u"Notes");
    // A registered message has the same number in each process that registers the same name, so
    // the number obtained through Eval is the one the bar knows.
    Send(BarWindow(), device().Eval([] { return RegisterWindowMessageW(u"nuvik_UpdateNotify"); }));
    // After the reload no face is chosen and both slots are marked as shown. With -1 the next tick
    // finds a difference even though the same window is still in front.
    EXPECT_EQ(Bar<int>("okCloseSlot"), -1);
    EXPECT_EQ(Slots()[SLOT_OK].shown + Slots()[SLOT_CLOSE].shown, 2);
    uint64_t before = device().RepaintedPixels(BarWindow());
    Watch();
    EXPECT_EQ(Bar<int>("okCloseSlot"), SLOT_CLOSE);
    // The count starts after the reload, so the 256 pixels are the watch's own: the 16 by 16
    // position and nothing else of the bar.
    EXPECT_EQ(device().RepaintedPixels(BarWindow()) - before, 16u * 16u);
}

}  // namespace
