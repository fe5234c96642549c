// The dialog manager: dialogs from templates, dialog units, the controls of
// a dialog, modal runs, focus, tab order and keys.
#include <fstream>
#include <iterator>

#include "dialog_templates.h"
#include "sim/resource_table.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

class DialogTest : public PlatformTest {
protected:
    void SetUp() override { self = this; }

    static INT_PTR CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        self->calls.push_back({h, m, w, l});
        if (m == WM_INITDIALOG) self->dialog = h;
        if (self->onMessage) return self->onMessage(h, m, w, l);
        return m == WM_INITDIALOG;
    }

    // A program with an owner window that shows `t` modally and records the result.
    DWORD ShowModal(const DialogTemplate& t, const SimResourceEntry* resources = nullptr) {
        tmpl = &t;
        ProgramImage image = ProgramImage::Function([this](HINSTANCE instance, LPWSTR, int) {
            owner = MakeWindow(&ownerHandler, u"Owner", u"Owner", WS_VISIBLE, {0, 26, 240, 320}, nullptr, 0, instance);
            result = DialogBoxIndirectParamW(instance, tmpl->Get(), owner, Proc, 1234);
            ownerEnabledAfter = IsWindowEnabled(owner);
            finished = true;
            DestroyWindow(owner);
            return 0;
        });
        image.resources = resources;
        device().Install(u"\\Windows\\dialogs.exe", image);
        DWORD pid = device().Start(u"\\Windows\\dialogs.exe");
        device().RunUntilIdle();
        return pid;
    }

    HWND Item(int id) { return device().Eval([&] { return GetDlgItem(dialog, id); }); }
    RECT Rect(HWND hwnd) { return device().Describe(hwnd)->rect; }
    HWND Focus() { return device().Focus(); }
    // Notifications the dialog got as WM_COMMAND: (id, code).
    std::vector<std::pair<int, int>> Commands() {
        std::vector<std::pair<int, int>> out;
        for (const DialogCall& c : calls)
            if (c.message == WM_COMMAND) out.push_back({LOWORD(c.wParam), HIWORD(c.wParam)});
        return out;
    }

    static inline DialogTest* self = nullptr;
    const DialogTemplate* tmpl = nullptr;
    Handler ownerHandler;
    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> onMessage;
    std::vector<DialogCall> calls;
    HWND dialog = nullptr;
    HWND owner = nullptr;
    INT_PTR result = -2;
    bool finished = false;
    BOOL ownerEnabledAfter = FALSE;
};

DialogTemplate SampleDialog() {
    DialogTemplate t(WS_POPUP | WS_VISIBLE, {10, 8, 120, 100}, u"Sample", 9);
    t.Add(u"STATIC", u"Name:", 100, SS_LEFT, {4, 4, 30, 8});
    t.Add(u"EDIT", u"abc", 101, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, {36, 2, 80, 12});
    t.Add(u"BUTTON", u"One", 102, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, {4, 20, 50, 10});
    t.Add(u"BUTTON", u"Two", 103, BS_AUTORADIOBUTTON, {4, 32, 50, 10});
    t.Add(u"BUTTON", u"Three", 104, BS_AUTORADIOBUTTON, {4, 44, 50, 10});
    t.Add(u"BUTTON", u"Check", 105, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, {4, 58, 60, 10});
    t.Add(u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, {10, 80, 40, 14});
    t.Add(u"BUTTON", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, {60, 80, 40, 14});
    return t;
}

TEST_F(DialogTest, AModalDialogTellsItsProcedureOfTheFontThenInitialisesWithTheFirstTabStop) {
    Boot();
    DialogTemplate t = SampleDialog();
    ShowModal(t);
    ASSERT_NE(dialog, nullptr);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, static_cast<UINT>(WM_SETFONT));
    EXPECT_EQ(calls[1].message, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(reinterpret_cast<HWND>(calls[1].wParam), Item(101));  // the first control with WS_TABSTOP
    EXPECT_EQ(calls[1].lParam, 1234);
    // The controls exist in template order, as children with their ids and classes.
    std::vector<std::u16string> classes;
    for (HWND c = device().Eval([&] { return GetWindow(dialog, GW_CHILD); }); c;
         c = device().Eval([&] { return GetWindow(c, GW_HWNDNEXT); }))
        classes.push_back(device().Describe(c)->className);
    EXPECT_THAT(classes, ElementsAre(u"STATIC", u"EDIT", u"BUTTON", u"BUTTON", u"BUTTON", u"BUTTON", u"BUTTON", u"BUTTON"));
    EXPECT_EQ(device().Describe(dialog)->className, u"Dialog");
    EXPECT_EQ(device().Describe(dialog)->title, u"Sample");
    // The focus is on the first tab stop, the owner is disabled while the dialog runs.
    EXPECT_EQ(Focus(), Item(101));
    EXPECT_FALSE(device().Eval([&] { return IsWindowEnabled(owner); }));
    EXPECT_EQ(device().Foreground(), dialog);

    Post(dialog, WM_CLOSE);  // closing is cancelling: the procedure ends the dialog itself
    device().RunUntilIdle();
    EXPECT_FALSE(finished);
    EXPECT_EQ(Commands().back(), std::make_pair(IDCANCEL, static_cast<int>(BN_CLICKED)));
    Send(dialog, WM_NULL);  // still there
    device().Call([&] { EndDialog(dialog, 77); });
    device().RunUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, 77);
    EXPECT_TRUE(ownerEnabledAfter);
    EXPECT_FALSE(device().Eval([&] { return IsWindow(dialog); }));
}

TEST_F(DialogTest, DialogUnitsFollowTheDialogFontAndScaleWithTheDensity) {
    int bx = 0, by = 0;  // the base units at 96 dpi
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        DeviceConfig config;
        config.dpi = dpi;
        Boot(config);
        calls.clear();
        DialogTemplate t = SampleDialog();
        ShowModal(t);
        HFONT font = reinterpret_cast<HFONT>(calls[0].wParam);
        LOGFONTW lf{};
        device().Call([&] { GetObjectW(font, sizeof(lf), &lf); });
        EXPECT_EQ(lf.lfHeight, -(9 * dpi + 36) / 72);  // 9 points
        if (dpi == 96) {
            // The average letter width and the cell height of the dialog's font.
            SIZE letters{};
            TEXTMETRICW tm{};
            device().Call([&] {
                HDC dc = CreateCompatibleDC(nullptr);
                HGDIOBJ old = SelectObject(dc, font);
                GetTextMetricsW(dc, &tm);
                GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
                SelectObject(dc, old);
                DeleteDC(dc);
            });
            bx = (letters.cx / 26 + 1) / 2;
            by = tm.tmHeight;
        }
        // At 192 dpi the base units are twice those at 96 dpi.
        int f = dpi / 96;
        auto mx = [&](int v) { return (v * f * bx + 2) / 4; };
        auto my = [&](int v) { return (v * f * by + 4) / 8; };
        RECT mapped{4, 58, 64, 68};
        ASSERT_TRUE(device().Eval([&] { return MapDialogRect(dialog, &mapped); }));
        EXPECT_EQ(mapped, (RECT{mx(4), my(58), mx(64), my(68)}));
        // The dialog sits at its template position from its owner's corner (0, 26).
        RECT d = Rect(dialog);
        EXPECT_EQ(d, (RECT{mx(10), 26 + my(8), mx(10) + mx(120), 26 + my(8) + my(100)}));
        RECT check = Rect(Item(105));
        EXPECT_EQ(check, (RECT{d.left + mx(4), d.top + my(58), d.left + mx(4) + mx(60), d.top + my(58) + my(10)}));
        // The system's base units come from the system font.
        LONG units = device().Eval([] { return GetDialogBaseUnits(); });
        EXPECT_GT(LOWORD(units), 0);
        EXPECT_EQ(HIWORD(units), 13 * f);
        device().Call([&] { EndDialog(dialog, 0); });
        device().RunUntilIdle();
    }
}

TEST_F(DialogTest, EndingTheDialogWhileItInitialisesNeverShowsIt) {
    Boot();
    DialogTemplate t = SampleDialog();
    onMessage = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) EndDialog(h, 5);
        return FALSE;
    };
    ShowModal(t);
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(ownerEnabledAfter);
}

TEST_F(DialogTest, ADialogThatCannotBeMadeAnswersMinusOne) {
    Boot();
    DialogTemplate t(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, u"Bad");
    t.Add(u"NoSuchClass", u"", 1, 0, {0, 0, 10, 10});
    ShowModal(t);
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, -1);
}

TEST_F(DialogTest, ItemTextAndNumbers) {
    Boot();
    DialogTemplate t = SampleDialog();
    ShowModal(t);
    WCHAR buffer[8];
    EXPECT_EQ(device().Eval([&] { return GetDlgItemTextW(dialog, 101, buffer, 8); }), 3u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(device().Eval([&] { return GetDlgItemTextW(dialog, 101, buffer, 3); }), 2u);  // cut to the buffer
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(device().Eval([&] { return GetDlgItemTextW(dialog, 999, buffer, 8); }), 0u);
    EXPECT_EQ(buffer[0], 0);

    struct Case {
        const char16_t* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    } cases[] = {
        {u"42", FALSE, 42, TRUE},        {u"  -7 ", TRUE, static_cast<UINT>(-7), TRUE},
        {u"-7", FALSE, 0, FALSE},        {u"12a", TRUE, 0, FALSE},
        {u"", TRUE, 0, FALSE},           {u"4294967295", FALSE, 4294967295u, TRUE},
        {u"4294967296", FALSE, 0, FALSE}, {u"2147483648", TRUE, 0, FALSE},
        {u"+300", TRUE, 300, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.text));
        BOOL translated = 2;
        UINT value = device().Eval([&] {
            SetDlgItemTextW(dialog, 101, c.text);
            return GetDlgItemInt(dialog, 101, &translated, c.isSigned);
        });
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(translated, c.translated);
    }
    device().Call([&] { SetDlgItemInt(dialog, 101, static_cast<UINT>(-5), TRUE); });
    EXPECT_EQ(device().Eval([&] { return GetDlgItemTextW(dialog, 101, buffer, 8); }), 2u);
    EXPECT_EQ(std::u16string(buffer), u"-5");
    device().Call([&] { SetDlgItemInt(dialog, 101, static_cast<UINT>(-5), FALSE); });
    device().Call([&] { GetDlgItemTextW(dialog, 101, buffer, 8); });
    EXPECT_EQ(std::u16string(buffer), u"4294967");  // cut to 7 characters and the terminator
}

TEST_F(DialogTest, TabMovesThroughTheTabStopsAndArrowsThroughAGroupChoosingRadioButtons) {
    Boot();
    DialogTemplate t = SampleDialog();
    ShowModal(t);
    device().Call([&] { CheckRadioButton(dialog, 102, 104, 102); });
    auto key = [&](UINT vk) {
        Post(Focus(), WM_KEYDOWN, vk, 0);
        device().RunUntilIdle();
        return Focus();
    };
    EXPECT_EQ(Focus(), Item(101));
    EXPECT_EQ(key(0x09), Item(102));  // the checked radio button is its group's tab stop
    EXPECT_EQ(key(0x28), Item(103));  // down: the next of the group, which gets chosen
    EXPECT_EQ(device().Eval([&] { return IsDlgButtonChecked(dialog, 103); }), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(device().Eval([&] { return IsDlgButtonChecked(dialog, 102); }), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(key(0x28), Item(104));
    EXPECT_EQ(key(0x28), Item(102));  // the group wraps
    EXPECT_EQ(key(0x09), Item(105));
    device().Call([&] { EnableWindow(GetDlgItem(dialog, IDOK), FALSE); });
    EXPECT_EQ(key(0x09), Item(IDCANCEL));  // disabled controls are passed over
    EXPECT_EQ(key(0x09), Item(101));       // and the order wraps
    // The edit field wants the arrows for itself.
    EXPECT_EQ(key(0x25), Item(101));
}

TEST_F(DialogTest, ShiftTabGoesBackArrowsStayInTheGroupAndReturnPressesTheFocusedButton) {
    Boot();
    DialogTemplate t = SampleDialog();
    ShowModal(t);
    device().Call([&] { CheckRadioButton(dialog, 102, 104, 103); });
    // What the dialog's procedure is told: the moves it may take over and the buttons pressed.
    using Told = std::tuple<UINT, WPARAM, LPARAM>;
    auto next = [](bool previous) { return Told{WM_NEXTDLGCTL, previous ? 1 : 0, 0}; };
    auto moveTo = [&](int id) { return Told{WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE}; };
    auto pressed = [&](int id, int button = -1) {
        HWND from = Item(button < 0 ? id : button);
        return Told{WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(from)};
    };
    struct Step {
        const char* keys;
        int focus;         // the control with the focus afterwards
        int looksDefault;  // the push button drawn as the default one
        std::vector<Told> told;
    } steps[] = {
        // Backwards from the first tab stop wraps to the last; the focused button looks the default.
        {"shift+tab", IDCANCEL, IDCANCEL, {next(true)}},
        {"return", IDCANCEL, IDCANCEL, {pressed(IDCANCEL)}},  // the focused button, not the default one
        {"shift+tab", IDOK, IDOK, {next(true)}},
        {"shift+tab", 105, IDOK, {next(true)}},  // off the buttons the default one looks it again
        {"shift+tab", 103, IDOK, {next(true)}},  // the checked radio button is its group's tab stop
        {"up", 102, IDOK, {pressed(102)}},       // an arrow chooses the radio button it moves to
        {"up", 104, IDOK, {pressed(104)}},       // and wraps within the group
        {"shift+tab", 101, IDOK, {next(true)}},
        {"tab", 104, IDOK, {next(false)}},
        {"tab", 105, IDOK, {next(false)}},
        {"down", IDOK, IDOK, {moveTo(IDOK)}},  // the buttons belong to the check box's group
        {"down", IDCANCEL, IDCANCEL, {moveTo(IDCANCEL)}},
        {"down", 105, IDOK, {moveTo(105)}},
        {"return", 105, IDOK, {pressed(IDOK)}},  // elsewhere Return is the default button
        {"escape", 105, IDOK, {pressed(IDCANCEL)}},
    };
    auto press = [&](BYTE vk, bool shift) {
        if (shift) device().KeyDown(VK_SHIFT);
        device().KeyDown(vk);
        device().KeyUp(vk);
        if (shift) device().KeyUp(VK_SHIFT);
        device().RunUntilIdle();
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        std::string keys = step.keys;
        calls.clear();
        if (keys == "shift+tab") press(VK_TAB, true);
        if (keys == "tab") press(VK_TAB, false);
        if (keys == "up") press(VK_UP, false);
        if (keys == "down") press(VK_DOWN, false);
        if (keys == "return") press(VK_RETURN, false);
        if (keys == "escape") press(VK_ESCAPE, false);
        EXPECT_EQ(Focus(), Item(step.focus));
        for (int id : {IDOK, IDCANCEL}) {
            DWORD kind = device().Describe(Item(id))->style & BS_TYPEMASK;
            EXPECT_EQ(kind, static_cast<DWORD>(id == step.looksDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)) << id;
        }
        std::vector<Told> told;
        for (const DialogCall& c : calls)
            if (c.message == WM_NEXTDLGCTL || (c.message == WM_COMMAND && HIWORD(c.wParam) == BN_CLICKED))
                told.push_back({c.message, c.wParam, c.lParam});  // the edit field's focus news aside
        EXPECT_EQ(told, step.told);
    }
    EXPECT_EQ(device().Eval([&] { return IsDlgButtonChecked(dialog, 104); }), static_cast<UINT>(BST_CHECKED));
}

TEST_F(DialogTest, ReturnAndEscapeAreTheDefaultButtonAndCancel) {
    Boot();
    DialogTemplate t = SampleDialog();
    ShowModal(t);
    calls.clear();
    Post(Item(105), WM_KEYDOWN, 0x0D, 0);
    device().RunUntilIdle();
    Post(Item(105), WM_KEYDOWN, 0x1B, 0);
    device().RunUntilIdle();
    EXPECT_THAT(Commands(), ElementsAre(std::make_pair(IDOK, 0), std::make_pair(IDCANCEL, 0)));
    EXPECT_EQ(Send(dialog, DM_GETDEFID), MAKELRESULT(IDOK, DC_HASDEFID));
}

// The template's BS_DEFPUSHBUTTON is the dialog's default: DM_GETDEFID names
// it, Return presses it; a template without one has no default (DM_GETDEFID
// answers 0) and Return sends IDOK; DM_SETDEFID names another.
TEST_F(DialogTest, TheTemplatesDefaultPushButtonIsTheDialogsDefault) {
    struct Case {
        const char* what;
        DWORD applyStyle, okStyle;
        LRESULT defId;  // DM_GETDEFID
        int returnSends;
    } cases[] = {
        {"Apply is the default", BS_DEFPUSHBUTTON, BS_PUSHBUTTON, MAKELRESULT(200, DC_HASDEFID), 200},
        {"no default button", BS_PUSHBUTTON, BS_PUSHBUTTON, 0, IDOK},
        {"the first of two", BS_DEFPUSHBUTTON, BS_DEFPUSHBUTTON, MAKELRESULT(200, DC_HASDEFID), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        calls.clear();
        DialogTemplate t(WS_POPUP | WS_VISIBLE, {10, 8, 120, 60}, u"Default", 9);
        t.Add(u"EDIT", u"", 101, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, {4, 4, 100, 12});
        t.Add(u"BUTTON", u"Apply", 200, c.applyStyle | WS_TABSTOP, {4, 40, 30, 14});
        t.Add(u"BUTTON", u"OK", IDOK, c.okStyle | WS_TABSTOP, {40, 40, 30, 14});
        t.Add(u"BUTTON", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, {76, 40, 30, 14});
        ShowModal(t);
        EXPECT_EQ(Send(dialog, DM_GETDEFID), c.defId);
        Post(Item(101), WM_KEYDOWN, VK_RETURN, 0);
        device().RunUntilIdle();
        ASSERT_FALSE(Commands().empty());
        EXPECT_EQ(Commands().back(), std::make_pair(c.returnSends, static_cast<int>(BN_CLICKED)));
    }
    // DM_SETDEFID moves the default, and the looks follow it.
    EXPECT_EQ(Send(dialog, DM_SETDEFID, IDCANCEL), TRUE);
    EXPECT_EQ(Send(dialog, DM_GETDEFID), MAKELRESULT(IDCANCEL, DC_HASDEFID));
    EXPECT_EQ(device().Describe(Item(IDCANCEL))->style & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
    EXPECT_EQ(device().Describe(Item(200))->style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
    Post(Item(101), WM_KEYDOWN, VK_RETURN, 0);
    device().RunUntilIdle();
    EXPECT_EQ(Commands().back(), std::make_pair(IDCANCEL, static_cast<int>(BN_CLICKED)));
}

// The focus news among the notifications the dialog got.
std::vector<std::pair<int, int>> FocusNews(const std::vector<std::pair<int, int>>& commands) {
    std::vector<std::pair<int, int>> out;
    for (const auto& c : commands)
        if (c.second == EN_SETFOCUS || c.second == EN_KILLFOCUS) out.push_back(c);
    return out;
}

// An edit field hears EN_SETFOCUS and EN_KILLFOCUS only when the focus really
// comes or goes: none while the dialog is made and shown, whoever places the
// first focus, and one pair when Tab moves it on.
TEST_F(DialogTest, FocusNewsOnlyForRealChangesOfTheFocus) {
    struct Case {
        const char* what;
        int focusedByProcedure;  // 0: the procedure returns TRUE and the dialog manager focuses
        int focusAfter;
    } cases[] = {
        {"the dialog manager focuses the first tab stop", 0, 101},
        {"WM_INITDIALOG focuses the second field itself", 102, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        calls.clear();
        onMessage = [&c](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
            if (m != WM_INITDIALOG) return FALSE;
            if (!c.focusedByProcedure) return TRUE;
            SetFocus(GetDlgItem(h, c.focusedByProcedure));
            return FALSE;
        };
        DialogTemplate t(WS_POPUP | WS_VISIBLE, {10, 8, 120, 60}, u"Focus", 9);
        t.Add(u"EDIT", u"", 101, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, {4, 4, 100, 12});
        t.Add(u"EDIT", u"", 102, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, {4, 20, 100, 12});
        t.Add(u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, {40, 40, 30, 14});
        ShowModal(t);
        EXPECT_EQ(Focus(), Item(c.focusAfter));
        EXPECT_THAT(FocusNews(Commands()), ElementsAre(std::make_pair(c.focusAfter, static_cast<int>(EN_SETFOCUS))));
        calls.clear();
        // A real move: one pair, the field losing it first.
        Send(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(c.focusAfter == 101 ? 102 : 101)), TRUE);
        device().RunUntilIdle();
        int other = c.focusAfter == 101 ? 102 : 101;
        EXPECT_THAT(FocusNews(Commands()), ElementsAre(std::make_pair(c.focusAfter, static_cast<int>(EN_KILLFOCUS)),
                                                       std::make_pair(other, static_cast<int>(EN_SETFOCUS))));
        onMessage = nullptr;
    }
}

TEST_F(DialogTest, AModelessDialogLivesUntilItIsDestroyed) {
    Boot();
    DialogTemplate t(WS_POPUP, {0, 0, 80, 40}, u"Tool");
    t.Add(u"BUTTON", u"Go", 7, BS_PUSHBUTTON | WS_TABSTOP, {4, 4, 30, 14});
    TestProgram& p = Program(u"Modeless");
    p.started = [&](HWND main) {
        dialog = CreateDialogIndirectParamW(nullptr, t.Get(), main, Proc, 9);
    };
    Launch(p);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(device().Describe(dialog)->visible);  // the template has no WS_VISIBLE
    EXPECT_TRUE(device().Eval([&] { return IsWindowEnabled(p.hwnd); }));
    EXPECT_EQ(device().Eval([&] { return GetParent(dialog); }), p.hwnd);  // owned by the main window
    device().Call([&] { ShowWindow(dialog, SW_SHOW); });
    TapWindow(Item(7));
    EXPECT_THAT(Commands(), ElementsAre(std::make_pair(7, static_cast<int>(BN_CLICKED))));
    // EndDialog does not destroy a modeless dialog.
    device().Call([&] { EndDialog(dialog, 1); });
    EXPECT_TRUE(device().Eval([&] { return IsWindow(dialog); }));
    Post(p.hwnd, WM_CLOSE);
    device().RunUntilIdle();
    EXPECT_FALSE(device().Eval([&] { return IsWindow(dialog); }));
}

TEST_F(DialogTest, ATemplateFromTheProgramsResourcesAndItsIconControl) {
    Boot();
    std::ifstream in(std::string(TRELO_SOURCE_DIR) + "/bar/resources/trelo.ico", std::ios::binary);
    std::vector<unsigned char> ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(ico.empty());
    DialogTemplate t(WS_POPUP | WS_VISIBLE, {0, 0, 100, 60}, u"About", 9);
    t.Add(u"STATIC", u"", 0xFFFF, SS_ICON, {4, 4, 20, 20}, 135);
    t.Add(u"STATIC", u"Trelo", 0xFFFF, SS_LEFT, {30, 4, 60, 10});
    std::vector<unsigned char> bytes(t.Bytes().begin(), t.Bytes().end());
    SimResourceEntry table[] = {{nullptr, 5, nullptr, 131, bytes.data(), static_cast<unsigned>(bytes.size())},
                                {nullptr, 14, nullptr, 135, ico.data(), static_cast<unsigned>(ico.size())},
                                {nullptr, 0, nullptr, 0, nullptr, 0}};
    ObjectCounts before = device().LiveObjects();
    ProgramImage image = ProgramImage::Function([this](HINSTANCE instance, LPWSTR, int) {
        result = DialogBoxParamW(instance, MAKEINTRESOURCEW(131), nullptr, Proc, 0);
        INT_PTR missing = DialogBoxParamW(instance, MAKEINTRESOURCEW(132), nullptr, Proc, 0);
        finished = missing == -1;
        return 0;
    });
    image.resources = table;
    device().Install(u"\\Windows\\about.exe", image);
    device().Start(u"\\Windows\\about.exe");
    device().RunUntilIdle();
    ASSERT_NE(dialog, nullptr);
    HWND icon = device().Eval([&] { return GetWindow(dialog, GW_CHILD); });
    EXPECT_NE(Send(icon, STM_GETICON), 0);
    EXPECT_EQ(device().LiveObjects().icons, before.icons + 1);
    device().Call([&] { EndDialog(dialog, 3); });
    device().RunUntilIdle();
    EXPECT_EQ(result, 3);
    EXPECT_TRUE(finished);
    // The icon the dialog loaded went with its control, and the font with the dialog.
    EXPECT_EQ(device().LiveObjects(), before);
}

}  // namespace
}  // namespace sim::testing
