// The bar on a device whose calls fail: it ends quietly when it cannot make
// its window, tells the user when it cannot load its settings, and runs on
// without what it could not make.
#include "appearance/appearance.h"
#include "core/bar.h"
#include "device_fixture.h"
#include "harness/trelo.h"

using namespace sim;
using namespace sim::testing;

namespace {

// Saved settings that show all three buttons with their built-in images.
const std::string kThreeButtons = trelo::SettingsText().Dword("DisplayItems", trelo::kDisplaySaved).Buttons().Text();

class FailureTest : public DeviceTest {
protected:
    // Boots with saved settings and the bar installed, arms the fault and starts the bar.
    DWORD StartFailing(Fault fault, int count = 1) {
        Boot({.registryText = kThreeButtons});
        InstallBar();
        device().FailNext(fault, count);
        DWORD pid = StartBar();
        device().RunUntilIdle();
        return pid;
    }
    ButtonSlot* Slots(DWORD pid) { return &ProgramGlobal<ButtonSlot>(pid, "buttonSlots"); }
};

}  // namespace

TEST_F(FailureTest, WithoutItsClassOrWindowTheBarEndsWithZeroAndShowsNothing) {
    for (Fault fault : {Fault::RegisterClass, Fault::CreateWindow}) {
        SCOPED_TRACE(FaultName(fault));
        DWORD bar = StartFailing(fault);
        EXPECT_EQ(device().PendingFaults(fault), 0) << "the bar made the call";
        EXPECT_EQ(device().ExitCode(bar), 0u);
        EXPECT_EQ(BarWindow(), nullptr);
        EXPECT_TRUE(device().MessageBoxes().empty());
    }
}

TEST_F(FailureTest, WhenItsSettingsKeyCannotBeOpenedTheBarSaysItCannotInitializeAndStillDocks) {
    DWORD bar = StartFailing(Fault::RegistryWrite);
    ASSERT_EQ(device().MessageBoxes().size(), 1u);
    MessageBoxInfo box = device().MessageBoxes()[0];
    EXPECT_EQ(box.text, u"cannot initialize");
    EXPECT_EQ(box.caption, u"error");
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONERROR));
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_TRUE(device().IsRunning(bar));
    ASSERT_NE(BarWindow(), nullptr);
    for (int slot = SLOT_MENU; slot <= SLOT_CLOSE; ++slot)
        EXPECT_EQ(Slots(bar)[slot].bitmap, nullptr) << "no settings, no buttons";
}

TEST_F(FailureTest, AButtonWhoseImageCannotBeMadeIsLeftOutAndTheOthersShow) {
    // Pixel memory for the first image (the menu button's) cannot be had.
    DWORD bar = StartFailing(Fault::CreateDIBSection);
    EXPECT_EQ(device().PendingFaults(Fault::CreateDIBSection), 0);
    EXPECT_TRUE(device().MessageBoxes().empty());
    ASSERT_NE(BarWindow(), nullptr);
    EXPECT_EQ(Slots(bar)[SLOT_MENU].bitmap, nullptr);
    EXPECT_NE(Slots(bar)[SLOT_OK].bitmap, nullptr);
    EXPECT_NE(Slots(bar)[SLOT_CLOSE].bitmap, nullptr);
}

TEST_F(FailureTest, WithoutItsMutexOrItsDrawingContextsTheBarRunsOn) {
    for (auto [fault, count] : {std::pair{Fault::CreateMutex, 1}, std::pair{Fault::CreateCompatibleDC, 3}}) {
        SCOPED_TRACE(FaultName(fault));
        DWORD bar = StartFailing(fault, count);
        EXPECT_EQ(device().PendingFaults(fault), 0);
        EXPECT_TRUE(device().IsRunning(bar));
        EXPECT_NE(BarWindow(), nullptr);
        EXPECT_TRUE(device().MessageBoxes().empty());
    }
}

TEST_F(FailureTest, WithoutItsMenuTheBarOpensNoneAndRunsOn) {
    DWORD bar = StartFailing(Fault::CreatePopupMenu);
    EXPECT_EQ(device().PendingFaults(Fault::CreatePopupMenu), 1) << "the menu is made when it opens";
    DWORD second = StartBar();  // asks the running bar to open its menu
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(second), 1u);
    EXPECT_EQ(device().PendingFaults(Fault::CreatePopupMenu), 0);
    EXPECT_EQ(device().FindWindow(u"MNU"), nullptr);
    EXPECT_TRUE(device().IsRunning(bar));
    EXPECT_EQ(ProgramGlobal<int>(bar, "pressedSlot"), -1) << "the menu button is not left pressed";

    StartBar();  // the next time it opens
    device().RunUntilIdle();
    EXPECT_NE(device().FindWindow(u"MNU"), nullptr);
}

// The "cannot initialize" box waits for the user while the bar's window is
// still being made; the bar handles its messages meanwhile.

// Found by the random runs, seeds 45 and 161: a second start's toggle reached
// the bar before it knew its own window, and the device aborted.
TEST_F(FailureTest, ASecondStartWhileTheBoxWaitsOpensTheMenuAndExitTreloEndsTheBar) {
    Boot({.registryText = kThreeButtons});
    HWND taskbar = Taskbar();
    auto taskbarProc = [&] { return device().Eval([&] { return GetWindowLongPtrW(taskbar, GWLP_WNDPROC); }); };
    const LONG_PTR shellProc = taskbarProc();
    InstallBar();
    device().FailNext(Fault::RegistryWrite);
    DWORD bar = StartBar();
    device().RunUntilIdle();
    ASSERT_EQ(device().MessageBoxes().size(), 1u);
    HWND box = device().MessageBoxes()[0].box;

    DWORD second = StartBar();
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(second), 1u);
    HWND menu = device().FindWindow(u"MNU");
    ASSERT_NE(menu, nullptr) << "the menu opens over the box";
    EXPECT_EQ(ProgramGlobal<int>(bar, "pressedSlot"), SLOT_MENU);

    // "Exit Trelo" is the last item, 20 pixels high.
    RECT r = ScreenRect(menu);
    device().Tap(r.left + 10, r.bottom - 1 - 10);
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(bar), 0u);
    EXPECT_EQ(BarWindow(), nullptr);
    EXPECT_FALSE(device().Describe(box).has_value()) << "the box went with its owner";
    EXPECT_EQ(taskbarProc(), shellProc) << "the shell's own procedure is back";
}

// Found by the random runs, seed 219: the screen turned while the box
// waited, and the bar stayed at the old right end.
TEST_F(FailureTest, TheBarFollowsARotationWhileTheBoxWaits) {
    StartFailing(Fault::RegistryWrite);
    ASSERT_EQ(device().MessageBoxes().size(), 1u);
    device().Rotate();
    device().RunUntilIdle();
    ASSERT_NE(BarWindow(), nullptr);
    EXPECT_EQ(ScreenRect(BarWindow()), (RECT{291, 0, 320, 26}));
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_EQ(ScreenRect(BarWindow()), (RECT{291, 0, 320, 26}));
}
