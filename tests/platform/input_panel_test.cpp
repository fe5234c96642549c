// The input panel: the menu bar's keyboard button shows and hides the
// shell's on-screen keyboard, its taps type into the focused window, and
// full-screen programs make room for it as Pocket PC programs do.
#include <algorithm>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>

#include "harness/sample_apps.h"
#include "test_programs.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAreArray;

// One expected message of a window: what it is and, unless the flag says
// otherwise, its parameters.
enum MatchFlags { kExact = 0, kAnyLParam = 1 };
struct Expected {
    UINT message;
    int flags;
    WPARAM wParam;
    LPARAM lParam;
};

// The window's messages of the kinds the table names, checked against it in order.
void ExpectSequence(const std::vector<MessageRecord>& got, const std::vector<Expected>& expected) {
    std::vector<UINT> kinds;
    for (const Expected& e : expected) kinds.push_back(e.message);
    std::vector<MessageRecord> seen;
    for (const MessageRecord& r : got)
        if (std::find(kinds.begin(), kinds.end(), r.message) != kinds.end()) seen.push_back(r);
    ASSERT_EQ(seen.size(), expected.size()) << "messages seen: " << ::testing::PrintToString(seen);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].message, expected[i].message);
        EXPECT_EQ(seen[i].wParam, expected[i].wParam);
        if (!(expected[i].flags & kAnyLParam)) {
            EXPECT_EQ(seen[i].lParam, expected[i].lParam);
        }
    }
}

RECT Rect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

class InputPanelTest : public PlatformTest {
protected:
    // A program as Pocket PC programs are written: a full-screen window with
    // a menu bar and an edit that has the focus; it follows the panel with
    // SHHandleWMSettingChange and SHHandleWMActivate.
    TestProgram& Writer(const std::u16string& name, SHACTIVATEINFO* sai, HWND* edit) {
        TestProgram& p = Program(name);
        p.handler = [sai](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            switch (m) {
                case WM_CREATE:
                    *sai = {};
                    sai->cbSize = sizeof(*sai);
                    return 0;
                case WM_ACTIVATE:
                    SHHandleWMActivate(h, w, l, sai, 0);
                    return 0;
                case WM_SETTINGCHANGE:
                    SHHandleWMSettingChange(h, w, l, sai);
                    return 0;
                default:
                    return DefWindowProcW(h, m, w, l);
            }
        };
        p.started = [edit](HWND h) {
            SHMENUBARINFO mbi{};
            mbi.cbSize = sizeof(mbi);
            mbi.hwndParent = h;
            mbi.dwFlags = SHCMBF_EMPTYBAR;
            SHCreateMenuBar(&mbi);
            *edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 4, 4, 200,
                                    20, h, nullptr, nullptr, nullptr);
            SetFocus(*edit);
        };
        return p;
    }

    SIPINFO Info() {
        return device().Eval([] {
            SIPINFO info{};
            info.cbSize = sizeof(info);
            EXPECT_TRUE(SipGetInfo(&info));
            return info;
        });
    }

    // The menu bar's keyboard button, at the bottom right of the screen.
    void TapKeyboardButton() {
        int scale = device().Config().dpi / 96;
        device().Tap(device().ScreenWidth() - 12 * scale, device().ScreenHeight() - 13 * scale);
        device().RunUntilIdle();
    }

    // Taps a key of the panel (four rows of twenty units): the key starting
    // at `unit` of `row`.
    void TapKey(int row, int unit) {
        RECT panel = Info().rcSipRect;
        int w = panel.right - panel.left, h = panel.bottom - panel.top;
        device().Tap(panel.left + unit * w / 20 + w / 40, panel.top + row * h / 4 + h / 8);
        device().RunUntilIdle();
    }
};

TEST_F(InputPanelTest, TheKeyboardButtonRaisesThePanelTapsTypeAWordAndTheWindowMakesRoom) {
    Boot();
    SHACTIVATEINFO sai{};
    HWND edit = nullptr;
    TestProgram& p = Writer(u"Writer", &sai, &edit);
    Launch(p);
    ASSERT_EQ(Rect(p.hwnd), (RECT{0, 26, 240, 294}));  // down to its menu bar
    EXPECT_EQ(Info().fdwFlags, static_cast<DWORD>(SIPF_DOCKED));
    device().RecordMessages(p.hwnd);

    TapKeyboardButton();
    SIPINFO up = Info();
    EXPECT_EQ(up.fdwFlags, static_cast<DWORD>(SIPF_ON | SIPF_DOCKED));
    EXPECT_EQ(up.rcSipRect, (RECT{0, 214, 240, 294}));          // just above the menu bar
    EXPECT_EQ(up.rcVisibleDesktop, (RECT{0, 26, 240, 214}));    // below the taskbar, above the panel
    EXPECT_EQ(Rect(p.hwnd), up.rcVisibleDesktop);
    EXPECT_TRUE(sai.fSipUp);
    ExpectSequence(device().Messages(p.hwnd), {
                                                  {WM_SETTINGCHANGE, kExact, SPI_SETSIPINFO, 0},
                                                  {WM_WINDOWPOSCHANGED, kAnyLParam, 0, 0},
                                                  {WM_SIZE, kExact, SIZE_RESTORED, MAKELPARAM(240, 188)},
                                              });

    // "Hi 5!" and a backspace: Shift, h, i, space, the symbols page, 5, !, back, the letters again.
    TapKey(2, 0);   // Shift
    TapKey(1, 10);  // h
    TapKey(0, 14);  // i
    TapKey(3, 5);   // space
    TapKey(3, 0);   // 123
    TapKey(0, 8);   // 5
    TapKey(1, 0);   // !
    TapKey(1, 2);   // @
    TapKey(1, 18);  // backspace
    TapKey(3, 0);   // abc
    EXPECT_EQ(WindowText(edit), u"Hi 5!");
    EXPECT_EQ(device().Focus(), edit);  // the panel never takes the focus
    EXPECT_EQ(device().Foreground(), p.hwnd);

    device().RecordMessages(p.hwnd);
    TapKeyboardButton();
    EXPECT_EQ(Info().fdwFlags, static_cast<DWORD>(SIPF_DOCKED));
    EXPECT_EQ(Rect(p.hwnd), (RECT{0, 26, 240, 294}));
    EXPECT_FALSE(sai.fSipUp);
    ExpectSequence(device().Messages(p.hwnd), {
                                                  {WM_SETTINGCHANGE, kExact, SPI_SETSIPINFO, 0},
                                                  {WM_WINDOWPOSCHANGED, kAnyLParam, 0, 0},
                                                  {WM_SIZE, kExact, SIZE_RESTORED, MAKELPARAM(240, 268)},
                                              });
}

TEST_F(InputPanelTest, EachProgramGetsThePanelBackAsItLeftItAndItsFocus) {
    Boot();
    SHACTIVATEINFO saiA{}, saiB{};
    HWND editA = nullptr, editB = nullptr;
    TestProgram& a = Writer(u"A", &saiA, &editA);
    TestProgram& b = Writer(u"B", &saiB, &editB);
    Launch(a);
    TapKeyboardButton();
    ASSERT_TRUE(Info().fdwFlags & SIPF_ON);
    Launch(b);  // B comes in front with the panel as it had it: down
    EXPECT_FALSE(Info().fdwFlags & SIPF_ON);
    EXPECT_EQ(Rect(b.hwnd), (RECT{0, 26, 240, 294}));
    EXPECT_EQ(Rect(a.hwnd), (RECT{0, 26, 240, 294}));  // told too, A made its room back
    device().Call([&] { SetForegroundWindow(a.hwnd); });
    device().RunUntilIdle();
    EXPECT_TRUE(Info().fdwFlags & SIPF_ON);
    EXPECT_EQ(Rect(a.hwnd), (RECT{0, 26, 240, 214}));
    EXPECT_EQ(device().Focus(), editA);
}

TEST_F(InputPanelTest, ProgramsAskForThePanelWithTheirPreference) {
    Boot();
    TestProgram& p = Program(u"P");
    Launch(p);
    auto on = [&] { return (Info().fdwFlags & SIPF_ON) != 0; };
    auto prefer = [&](SIPSTATE st) {
        EXPECT_TRUE(device().Eval([&] { return SHSipPreference(p.hwnd, st); }));
    };
    prefer(SIP_UP);
    EXPECT_TRUE(on());
    // SIP_DOWN lowers it only after a moment; SIP_UP or SIP_UNCHANGED meanwhile keep it.
    prefer(SIP_DOWN);
    prefer(SIP_UNCHANGED);
    device().RunFor(500);
    EXPECT_TRUE(on());
    prefer(SIP_DOWN);
    EXPECT_TRUE(on());
    device().RunFor(500);
    EXPECT_FALSE(on());
    prefer(SIP_UP);
    prefer(SIP_FORCEDOWN);  // at once
    EXPECT_FALSE(on());
    // An input dialog keeps it up until the user lowers it.
    prefer(SIP_INPUTDIALOG);
    prefer(SIP_UP);
    prefer(SIP_DOWN);
    device().RunFor(500);
    EXPECT_TRUE(on());
    TapKeyboardButton();  // no menu bar: nothing there
    EXPECT_TRUE(device().Eval([] { return SipShowIM(SIPF_OFF); }));
    EXPECT_FALSE(on());
}

TEST_F(InputPanelTest, BadArgumentsFailWithoutTouchingThePanel) {
    Boot();
    TestProgram& p = Program(u"P");
    Launch(p);
    device().Call([&] {
        SIPINFO info{};
        info.cbSize = 4;
        EXPECT_FALSE(SipGetInfo(&info));
        EXPECT_FALSE(SipGetInfo(nullptr));
        info.cbSize = sizeof(info);
        info.dwImDataSize = 16;  // input method data: this panel has none
        EXPECT_FALSE(SipGetInfo(&info));
        EXPECT_FALSE(SipShowIM(7));
        EXPECT_FALSE(SHSipPreference(nullptr, SIP_UP));
        SHACTIVATEINFO sai{};
        EXPECT_FALSE(SHHandleWMSettingChange(p.hwnd, SPI_SETSIPINFO, 0, &sai));  // cbSize unset
        EXPECT_FALSE(SHHandleWMActivate(p.hwnd, WA_ACTIVE, 0, nullptr, 0));
        sai.cbSize = sizeof(sai);
        RECT before;
        GetWindowRect(p.hwnd, &before);
        EXPECT_TRUE(SHHandleWMSettingChange(p.hwnd, SETTINGCHANGE_RESET, 0, &sai));  // not the panel's: nothing to do
        RECT after;
        GetWindowRect(p.hwnd, &after);
        EXPECT_EQ(before, after);
    });
    EXPECT_FALSE(Info().fdwFlags & SIPF_ON);
}

// Notes with the panel up, at both densities: the note's window ends above
// the panel, and what the panel types is in the note. With TRELO_SCREENSHOTS
// set, the screen goes to input-panel-notes-<dpi>.png there (the README's).
TEST_F(InputPanelTest, NotesMakesRoomForThePanelAndTakesWhatItTypes) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        DeviceConfig config;
        config.dpi = dpi;
        Boot(config);
        InstallSampleApps(device(), TRELO_APPS_DIR);
        device().Start(u"\\Windows\\notes.exe");
        device().RunUntilIdle();
        HWND notes = device().FindWindow(u"Notes");
        ASSERT_NE(notes, nullptr);
        TapKeyboardButton();
        SIPINFO info = Info();
        ASSERT_TRUE(info.fdwFlags & SIPF_ON);
        EXPECT_EQ(Rect(notes), info.rcVisibleDesktop);
        TapKey(2, 0);   // Shift
        TapKey(1, 10);  // h
        TapKey(0, 14);  // i
        TapKey(3, 0);   // 123
        TapKey(1, 0);   // !
        TapKey(3, 0);   // abc
        EXPECT_EQ(device().Foreground(), notes);
        if (const char* folder = std::getenv("TRELO_SCREENSHOTS")) {
            std::filesystem::create_directories(folder);
            std::string path = std::string(folder) + "/input-panel-notes-" + std::to_string(dpi) + ".png";
            EXPECT_TRUE(device().Screenshot(path)) << path;
        }
        TapKeyboardButton();
        EXPECT_FALSE(Info().fdwFlags & SIPF_ON);
        EXPECT_EQ(Rect(notes).bottom, device().ScreenHeight() - 26 * dpi / 96);  // down to its menu bar again
    }
}

// The organiser's tasks have their field and buttons at the bottom, where
// the panel comes up: each window ends above the panel, so they stay in view
// and take what the panel types.
TEST_F(InputPanelTest, ContactsAndCalendarKeepTheirFieldAboveThePanel) {
    const struct {
        const char16_t* args;
        const char16_t* window;
    } tasks[] = {{u"-c", u"Contacts"}, {u"-d", u"Calendar"}};
    for (const auto& task : tasks) {
        SCOPED_TRACE(Text(task.window));
        Boot();
        InstallSampleApps(device(), TRELO_APPS_DIR);
        ASSERT_NE(device().Start(u"\\Windows\\poutlook.exe", task.args), 0u);
        device().RunUntilIdle();
        HWND window = device().FindWindow(task.window);
        ASSERT_EQ(device().Foreground(), window);
        HWND field = nullptr;
        for (const WindowInfo& w : device().Windows())
            if (w.className == u"EDIT" && w.parent == window) field = w.hwnd;
        ASSERT_NE(field, nullptr);
        RECT at = ScreenRect(field);
        device().Tap((at.left + at.right) / 2, (at.top + at.bottom) / 2);
        device().RunUntilIdle();
        TapKeyboardButton();
        SIPINFO info = Info();
        ASSERT_TRUE(info.fdwFlags & SIPF_ON);
        EXPECT_EQ(Rect(window), info.rcVisibleDesktop);
        EXPECT_LE(Rect(field).bottom, info.rcSipRect.top);
        TapKey(1, 10);  // h
        EXPECT_EQ(Text(device().Describe(field)->title), "h");
    }
}

}  // namespace
}  // namespace sim::testing
