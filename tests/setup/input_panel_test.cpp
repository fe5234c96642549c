// The settings tool with the input panel up: the sheet ends above the panel,
// a page that no longer fits scrolls, and what the panel would cover stays
// within reach of the pen.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "resource.h"
#include "setup_fixture.h"

namespace sim::testing {
namespace {

class SetupInputPanelTest : public SetupTest {
protected:
    // The menu bar's keyboard button at the screen's bottom right (96 dpi).
    void TapKeyboardButton() {
        device().Tap(240 - 12, 320 - 13);
        device().RunUntilIdle();
    }
};

TEST_F(SetupInputPanelTest, TheSheetEndsAboveThePanelAndTheButtonsPageScrollsToItsLastChoice) {
    BootWithSetup();
    ShowPage(1);  // Buttons
    HWND tapHold = Control(IDC_TAP_HOLD);
    ASSERT_NE(tapHold, nullptr);
    const RECT unscrolled = ScreenRect(tapHold);

    TapKeyboardButton();
    EXPECT_EQ(ScreenRect(Sheet()), (RECT{0, 26, 240, 214}));
    // The page ends at the tabs, 22 pixels above the panel: "Tap and Hold
    // Closes" lies below that, out of sight, until the page scrolls with the
    // down arrow at its right edge.
    const int pageBottom = 214 - 22;
    ASSERT_GT(ScreenRect(tapHold).bottom, pageBottom);
    for (int taps = 0; taps < 8 && ScreenRect(tapHold).bottom > pageBottom; ++taps) {
        device().Tap(240 - 6, pageBottom - 6);
        device().RunUntilIdle();
    }
    if (const char* folder = std::getenv("TRELO_SCREENSHOTS")) {  // the README's picture
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(device().Screenshot(std::string(folder) + "/setup-buttons-panel-96.png"));
    }
    RECT shown = ScreenRect(tapHold);
    EXPECT_LE(shown.bottom, pageBottom);
    EXPECT_GE(shown.top, 26);
    LRESULT before = Send(tapHold, BM_GETCHECK, 0, 0);
    device().Tap((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
    device().RunUntilIdle();
    EXPECT_NE(Send(tapHold, BM_GETCHECK, 0, 0), before);  // reached and ticked with the pen

    TapKeyboardButton();  // down again: the whole page fits and stands where it was
    EXPECT_EQ(ScreenRect(Sheet()), (RECT{0, 26, 240, 294}));
    EXPECT_EQ(ScreenRect(tapHold), unscrolled);
}

TEST_F(SetupInputPanelTest, TheFocusedEditStaysInViewAndTakesWhatThePanelTypes) {
    BootWithSetup();
    HWND red = Control(IDC_RED);
    ASSERT_NE(red, nullptr);
    Send(Control(IDC_BACKGROUND_COLOR), BM_CLICK, 0, 0);
    device().RunUntilIdle();
    TapWindow(red);  // the pen puts the caret in the field
    TapKeyboardButton();
    RECT r = ScreenRect(red);
    EXPECT_GE(r.top, 26);
    EXPECT_LE(r.bottom, 214 - 22);
    // The panel is four rows of 20 pixels from 214, each twenty units of 12:
    // "123" opens the symbols page, whose first row is the digits.
    device().Tap(18, 214 + 60 + 10);  // 123
    device().RunUntilIdle();
    device().Tap(156, 214 + 10);  // 7, the seventh key
    device().RunUntilIdle();
    EXPECT_NE(WindowText(red).find(u'7'), std::u16string::npos) << Text(WindowText(red));
}

}  // namespace
}  // namespace sim::testing
