// The bar's protocols with the programs around it, as named message tables:
// what the program in front, and the bar itself, get for a tap on the close
// face, a tap-and-hold that closes, a tap on the ok face, an update
// notification from the settings tool, a tap on the menu button, and each
// pass of closing every program.
#include <algorithm>
#include <string>
#include <vector>

#include "appearance/appearance.h"
#include "core/bar.h"
#include "harness/trelo.h"
#include "message_sequence.h"
#include "test_programs.h"

namespace sim::testing {
namespace {

// The messages a window got that are among `kinds`, in order.
std::vector<SeenMessage> Only(const std::vector<SeenMessage>& seen, std::vector<UINT> kinds) {
    std::vector<SeenMessage> out;
    for (const SeenMessage& m : seen)
        if (std::find(kinds.begin(), kinds.end(), m.message) != kinds.end()) out.push_back(m);
    return out;
}

class ProtocolTest : public PlatformTest {
protected:
    DWORD StartBar(bool tapHoldClose) {
        return pid_ = BootWithBar({.registryText = trelo::SettingsText()
                                                       .Dword("DisplayItems", trelo::kDisplaySaved)
                                                       .Dword("TapHoldClose", tapHoldClose)
                                                       .Buttons()
                                                       .Text()});
    }
    // A program in front, its messages recorded; it refuses WM_CLOSE and
    // IDOK when asked to, as a program with a dialog up would.
    TestProgram& Front(const std::u16string& name, DWORD exStyle = 0, bool refuses = false) {
        TestProgram& p = Program(name);
        p.className = name;
        p.exStyle = exStyle;
        if (refuses)
            p.handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                return m == WM_CLOSE || m == WM_COMMAND ? 0 : DefWindowProcW(h, m, w, l);
            };
        Launch(p);
        device().RecordMessages(p.hwnd);
        device().RunFor(500);  // the bar's foreground watch sees it
        return p;
    }
    // The ok/close position at the bar's right end, on the screen (96 dpi).
    POINT OkClose() {
        RECT bar = ScreenRect(BarWindow());
        return {bar.left + 21, bar.top + 13};
    }
    POINT MenuButton() {
        RECT bar = ScreenRect(BarWindow());
        return {bar.left + 5, bar.top + 13};
    }
    std::vector<SeenMessage> Got(HWND hwnd, const std::string& name) { return SeenFrom(device().Messages(hwnd), name); }

    DWORD pid_ = 0;
};

LPARAM L(HWND h) { return reinterpret_cast<LPARAM>(h); }

// The bar's notice to the window it is about to close: it names the window
// itself, so that a program sees the notice for what it is.
MessageEntry Notice(HWND front) { return {WM_ACTIVATE, kWParam | kLParam, WA_INACTIVE, L(front), "front"}; }
const MessageEntry kCloseRequest = {WM_CLOSE, kWParam | kLParam, 0, 0, "front"};
const MessageEntry kConfirm = {WM_COMMAND, kWParam | kLParam, IDOK, 0, "front"};

TEST_F(ProtocolTest, ATapOnTheCloseFaceNoticesThenAsksTheTaskInFrontToClose) {
    StartBar(false);
    TestProgram& front = Front(u"Notes");
    device().Tap(OkClose().x, OkClose().y);
    device().RunFor(100);
    // The program closes on the request; destroyed, it hears it is no longer active.
    const std::vector<MessageEntry> closeFaceTap = {Notice(front.hwnd), kCloseRequest,
                                                    {WM_ACTIVATE, kWParam | kLParam, WA_INACTIVE, 0, "front"}};
    EXPECT_TRUE(MatchesSequence(Only(Got(front.hwnd, "front"), {WM_ACTIVATE, WM_CLOSE, WM_COMMAND}), closeFaceTap));
}

TEST_F(ProtocolTest, ATapAndHoldClosesAsSoonAsTheHoldIsRecognisedAndTheLiftSendsNothing) {
    StartBar(true);
    TestProgram& front = Front(u"Notes", 0, true);  // stays, so the lift lands on it again
    device().Hold(OkClose().x, OkClose().y, 1000);
    device().RunFor(1200);
    const std::vector<MessageEntry> tapAndHold = {Notice(front.hwnd), kCloseRequest};
    EXPECT_TRUE(MatchesSequence(Only(Got(front.hwnd, "front"), {WM_ACTIVATE, WM_CLOSE, WM_COMMAND}), tapAndHold));
}

TEST_F(ProtocolTest, ATapOnTheOkFaceConfirmsTheWindowInFrontAndNothingElse) {
    StartBar(false);
    TestProgram& front = Front(u"Options", WS_EX_CAPTIONOKBTN, true);
    device().Tap(OkClose().x, OkClose().y);
    device().RunFor(100);
    const std::vector<MessageEntry> okFaceTap = {kConfirm};
    EXPECT_TRUE(MatchesSequence(Only(Got(front.hwnd, "front"), {WM_ACTIVATE, WM_CLOSE, WM_COMMAND}), okFaceTap));
}

TEST_F(ProtocolTest, AnUpdateNotificationReloadsAndRepaintsBeforeTheSenderGoesOn) {
    StartBar(false);
    UINT update = static_cast<UINT>(device().Eval([] { return RegisterWindowMessageW(u"nuvik_UpdateNotify"); }));
    NameMessage(update, "nuvik_UpdateNotify");
    device().RecordMessages(BarWindow());
    Send(BarWindow(), update);
    // The paint comes within the notification: the reload repaints at once,
    // its background erased from within the paint (BeginPaint).
    const std::vector<MessageEntry> updateNotification = {{update, kWParam | kLParam, 0, 0, "bar"},
                                                          {WM_PAINT, 0, 0, 0, "bar"},
                                                          {WM_ERASEBKGND, kOptional, 0, 0, "bar"}};
    EXPECT_TRUE(MatchesSequence(Only(Got(BarWindow(), "bar"), {update, WM_ERASEBKGND, WM_PAINT}), updateNotification));
}

TEST_F(ProtocolTest, ATapOnTheMenuButtonOpensTheTaskMenuOnThePenDown) {
    StartBar(false);
    device().RecordMessages(BarWindow());
    device().Tap(MenuButton().x, MenuButton().y);
    device().RunFor(100);
    // The menu is tracked from the pen-down; the lift ends the tracking.
    const std::vector<MessageEntry> menuTap = {{WM_LBUTTONDOWN, 0, 0, 0, "bar"},
                                               {WM_INITMENUPOPUP, 0, 0, 0, "bar"},
                                               {WM_LBUTTONUP, kOptional, 0, 0, "bar"}};
    EXPECT_TRUE(MatchesSequence(Only(Got(BarWindow(), "bar"), {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_INITMENUPOPUP}),
                                menuTap));
}

}  // namespace
}  // namespace sim::testing
