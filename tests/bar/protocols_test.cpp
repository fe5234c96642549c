// The bar's protocols with the programs around it, as named message tables:
// what the program in front, and the bar itself, get for a tap on the close
// face, a tap-and-hold that closes, a tap on the ok face, an update
// notification from the settings tool, a tap on the menu button, and each
// pass of closing every program.
#include <algorithm>
#include <map>
#include <optional>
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

// Closing every program, pass by pass. Passes 0 and 2 take only "Dialog" and
// "Worker" windows, passes 1 and 3 every task; each walks the windows from
// the front, handles its list, then once more each window not yet gone. A
// dialog is confirmed; any other window is brought to the front and gets the
// bar's notice and the close request, so the next pass finds the windows in
// a new order. Everything is posted: the windows of one program read it from
// their one queue in the order the bar posted it, once the bar is done, and
// a window that closes at its first request never reads the rest.
TEST_F(ProtocolTest, EachPassOfClosingEveryProgramConfirmsTheDialogsAndAsksTheOthersToClose) {
    StartBar(false);
    MessageRecorder recorder;
    auto barMessages = [](UINT m) { return m == WM_ACTIVATE || m == WM_CLOSE || m == WM_COMMAND; };
    Handler refuses = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_CLOSE || m == WM_COMMAND ? 0 : MessageRecorder::DefProc(h, m, w, l);
    };
    // An editor with its main window, a worker window, a dialog, all three
    // refusing, and a viewer that closes; made in this order, the viewer in front.
    const char* names[] = {"Editor", "Worker", "Dialog", "Viewer"};
    std::vector<Handler> spies;
    for (const char* name : names) spies.push_back(recorder.Spy(name, barMessages, name == names[3] ? Handler() : refuses));
    std::map<std::string, HWND> window;
    device().Install(u"\\Windows\\editor.exe", ProgramImage::Function([&](HINSTANCE instance, LPWSTR, int) {
        for (size_t i = 0; i < spies.size(); ++i) {
            std::u16string name = Widen(names[i]);
            window[names[i]] = MakeWindow(&spies[i], name.c_str(), name.c_str(), WS_VISIBLE, {0, 26, 240, 294}, nullptr,
                                          0, instance);
        }
        return RecordingMessageLoop();
    }));
    DWORD editor = device().Start(u"\\Windows\\editor.exe");
    ASSERT_NE(editor, 0u);
    device().RunFor(500);
    recorder.seen.clear();
    Send(BarWindow(), WM_COMMAND, IDM_CLOSEALL);
    device().RunUntilIdle();

    auto ok = [](const char* w) { return MessageEntry{WM_COMMAND, kPosted | kWParam | kLParam, IDOK, 0, w}; };
    auto notice = [&](const char* w) {
        return MessageEntry{WM_ACTIVATE, kPosted | kWParam | kLParam, WA_INACTIVE, L(window[w]), w};
    };
    auto close = [](const char* w) { return MessageEntry{WM_CLOSE, kPosted | kWParam | kLParam, 0, 0, w}; };
    const std::vector<MessageEntry> closeAll = {
        // pass 0: the dialog and the worker, as they lie from the front; then both again
        ok("Dialog"), notice("Worker"), close("Worker"), ok("Dialog"), notice("Worker"), close("Worker"),
        // pass 1: every window, the worker now in front; the viewer closes
        // at its first request and the bar's later ones to it are lost with it
        notice("Worker"), close("Worker"), notice("Viewer"), close("Viewer"), ok("Dialog"), notice("Editor"),
        close("Editor"), notice("Worker"), close("Worker"), ok("Dialog"), notice("Editor"), close("Editor"),
        // pass 2: the worker and the dialog again
        notice("Worker"), close("Worker"), ok("Dialog"), notice("Worker"), close("Worker"), ok("Dialog"),
        // pass 3: every window, the worker in front again, then the editor
        notice("Worker"), close("Worker"), notice("Editor"), close("Editor"), ok("Dialog"), notice("Worker"),
        close("Worker"), notice("Editor"), close("Editor"), ok("Dialog"),
    };
    // The system's activations, as the bar brings each window to the front,
    // name another window (or none); the bar's notice names the window itself.
    std::vector<SeenMessage> fromTheBar;
    for (const SeenMessage& m : recorder.seen)
        if (m.message != WM_ACTIVATE || m.lParam == L(window[m.window])) fromTheBar.push_back(m);
    EXPECT_TRUE(MatchesSequence(fromTheBar, closeAll));
    EXPECT_EQ(device().Describe(window["Viewer"]), std::nullopt);

    // The editor ends while the handlers of its windows are still here.
    Post(window["Editor"], WM_QUIT);
    device().RunUntilIdle();
    EXPECT_FALSE(device().IsRunning(editor));
}

}  // namespace
}  // namespace sim::testing
