// The standard controls worked by the pen and keys: buttons, edit fields,
// statics, combo boxes, list boxes and the up-down control.
#include "dialog_templates.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

// A program whose main window holds the controls a test makes in it; the
// window records every WM_COMMAND and WM_NOTIFY it gets.
class ControlsTest : public PlatformTest {
protected:
    void Start(const std::function<void(HWND)>& make) {
        TestProgram& p = Program(u"Controls");
        p.handler = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_COMMAND) commands.push_back({LOWORD(w), HIWORD(w)});
            if (m == WM_NOTIFY) {
                auto* n = reinterpret_cast<NMUPDOWN*>(l);
                notifications.push_back({static_cast<int>(n->hdr.code), n->iPos, n->iDelta});
                return notifyAnswer;
            }
            if (m == WM_VSCROLL) scrolls.push_back({LOWORD(w), static_cast<short>(HIWORD(w))});
            return DefWindowProcW(h, m, w, l);
        };
        p.started = make;
        Launch(p);
        main = p.hwnd;
    }
    HWND Make(const char16_t* cls, const char16_t* text, DWORD style, RECT r, int id) {
        return CreateWindowExW(0, cls, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, main, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                               nullptr);
    }
    void TapOn(HWND hwnd, int dx = -1, int dy = -1) {
        RECT r = device().Describe(hwnd)->rect;
        int x = dx < 0 ? (r.left + r.right) / 2 : r.left + dx;
        int y = dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy;
        device().Tap(x, y);
        device().RunUntilIdle();
    }
    std::u16string TextOf(HWND hwnd) {
        WCHAR buffer[256] = {0};
        Send(hwnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    void Type(HWND hwnd, const std::u16string& text) {
        for (char16_t c : text) Post(hwnd, WM_CHAR, c, 0);
        device().RunUntilIdle();
    }

    HWND main = nullptr;
    std::vector<std::pair<int, int>> commands;
    struct Note {
        int code, pos, delta;
        bool operator==(const Note&) const = default;
    };
    std::vector<Note> notifications;
    std::vector<std::pair<int, int>> scrolls;
    LRESULT notifyAnswer = 0;
};

TEST_F(ControlsTest, ButtonsClickCheckAndUncheckTheirGroup) {
    Boot();
    HWND push, check, r1, r2, r3;
    Start([&](HWND m) {
        main = m;
        push = Make(u"BUTTON", u"Apply", BS_PUSHBUTTON, {10, 10, 80, 30}, 1);
        check = Make(u"BUTTON", u"Meter", BS_AUTOCHECKBOX, {10, 40, 120, 55}, 2);
        r1 = Make(u"BUTTON", u"One", BS_AUTORADIOBUTTON | WS_GROUP, {10, 60, 120, 75}, 3);
        r2 = Make(u"BUTTON", u"Two", BS_AUTORADIOBUTTON, {10, 80, 120, 95}, 4);
        r3 = Make(u"BUTTON", u"Three", BS_AUTORADIOBUTTON, {10, 100, 120, 115}, 5);
    });
    TapOn(push);
    TapOn(check);
    EXPECT_EQ(Send(check, BM_GETCHECK), BST_CHECKED);
    TapOn(check);
    EXPECT_EQ(Send(check, BM_GETCHECK), BST_UNCHECKED);
    TapOn(r1);
    TapOn(r3);
    EXPECT_EQ(Send(r1, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(Send(r2, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(Send(r3, BM_GETCHECK), BST_CHECKED);
    EXPECT_THAT(commands, ElementsAre(std::make_pair(1, 0), std::make_pair(2, 0), std::make_pair(2, 0),
                                      std::make_pair(3, 0), std::make_pair(5, 0)));
    // A program's BM_SETCHECK tells nobody; a disabled button ignores the pen.
    commands.clear();
    Send(r2, BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(Send(r3, BM_GETCHECK), BST_CHECKED);  // only a click unchecks the group
    device().Call([&] { EnableWindow(push, FALSE); });
    TapOn(push);
    EXPECT_TRUE(commands.empty());
    // Pen down then up outside the button is no click.
    RECT r = device().Describe(check)->rect;
    device().PenDown(r.left + 5, r.top + 5);
    device().PenUp(r.left + 5, r.bottom + 40, 30);
    device().RunUntilIdle();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(Send(check, BM_GETCHECK), BST_UNCHECKED);
}

TEST_F(ControlsTest, DisabledControlsAreGreyed) {
    Boot();
    HWND button, edit;
    Start([&](HWND m) {
        main = m;
        button = Make(u"BUTTON", u"WWWW", BS_PUSHBUTTON, {10, 10, 110, 40}, 1);
        edit = Make(u"EDIT", u"WWWW", WS_BORDER, {10, 50, 110, 70}, 2);
    });
    auto darkest = [&](HWND hwnd) {
        RECT r = device().Describe(hwnd)->rect;
        uint32_t dark = 0xFFFFFF;
        for (int y = r.top + 3; y < r.bottom - 3; ++y)
            for (int x = r.left + 3; x < r.right - 3; ++x) dark = std::min(dark, device().ScreenPixel(x, y) & 0xFF);
        return dark;
    };
    EXPECT_LT(darkest(button), 0x30u);
    EXPECT_LT(darkest(edit), 0x30u);
    device().Call([&] {
        EnableWindow(button, FALSE);
        EnableWindow(edit, FALSE);
    });
    device().RunUntilIdle();
    EXPECT_GE(darkest(button), 0x60u);  // grey text, no black
    EXPECT_GE(darkest(edit), 0x60u);
}

TEST_F(ControlsTest, AnEditFieldTakesTypingWithinItsLimitAndScrollsSideways) {
    Boot();
    HWND edit;
    Start([&](HWND m) {
        main = m;
        edit = Make(u"EDIT", u"", WS_BORDER | ES_AUTOHSCROLL, {10, 10, 80, 30}, 7);
    });
    TapOn(edit);
    EXPECT_EQ(device().Focus(), edit);
    commands.clear();
    Type(edit, u"ab");
    Post(edit, WM_KEYDOWN, 0x25, 0);  // left
    Type(edit, u"X");
    EXPECT_EQ(TextOf(edit), u"aXb");
    Post(edit, WM_KEYDOWN, 0x24, 0);  // home
    Post(edit, WM_KEYDOWN, 0x2E, 0);  // delete
    Type(edit, u"\b");               // backspace at the start changes nothing
    EXPECT_EQ(TextOf(edit), u"Xb");
    // Each change: EN_UPDATE then EN_CHANGE.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), std::make_pair(7, static_cast<int>(EN_CHANGE))), 4);

    Send(edit, EM_LIMITTEXT, 4);
    EXPECT_EQ(Send(edit, EM_GETLIMITTEXT), 4);
    commands.clear();
    Post(edit, WM_KEYDOWN, 0x23, 0);  // end
    Type(edit, u"cde");
    EXPECT_EQ(TextOf(edit), u"Xbcd");
    EXPECT_EQ(commands.back(), std::make_pair(7, static_cast<int>(EN_MAXTEXT)));
    // The program's text is not held to the limit, and it reports a change too.
    commands.clear();
    device().Call([&] { SetWindowTextW(edit, u"a long path that is wider than the field"); });
    EXPECT_EQ(TextOf(edit), u"a long path that is wider than the field");
    EXPECT_THAT(commands, ElementsAre(std::make_pair(7, static_cast<int>(EN_UPDATE)),
                                      std::make_pair(7, static_cast<int>(EN_CHANGE))));
    // WM_GETTEXT stops at the buffer, terminator included.
    WCHAR small[5];
    EXPECT_EQ(Send(edit, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(small)), 4);
    EXPECT_EQ(std::u16string(small), u"a lo");
    EXPECT_EQ(Send(edit, WM_GETTEXTLENGTH), 40);

    // At the end of the long text the caret's neighbourhood is shown: the
    // field's right part holds ink, and "d" of "field" is drawn there.
    Send(edit, EM_SETSEL, 40, 40);
    device().RunUntilIdle();
    RECT r = device().Describe(edit)->rect;
    auto inkIn = [&](int from, int to) {
        int ink = 0;
        for (int y = r.top + 3; y < r.bottom - 3; ++y)
            for (int x = from; x < to; ++x) ink += (device().ScreenPixel(x, y) & 0xFF) < 0x80;
        return ink;
    };
    EXPECT_GT(inkIn(r.right - 25, r.right - 4), 0);
    DWORD from = 0, to = 0;
    Send(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 40u);
    EXPECT_EQ(to, 40u);
    Send(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(Send(edit, EM_GETSEL), MAKELRESULT(0, 40));
    Type(edit, u"z");  // typing replaces the selection
    EXPECT_EQ(TextOf(edit), u"z");
}

TEST_F(ControlsTest, AMultiLineFieldBreaksAtWordsTakesReturnAndMovesByLines) {
    Boot();
    HWND edit;
    Start([&](HWND m) {
        main = m;
        edit = Make(u"EDIT", u"", WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, {10, 10, 110, 150}, 7);
    });
    TapOn(edit);
    Type(edit, u"one two three four five six seven");
    auto lines = [&] { return static_cast<int>(Send(edit, EM_GETLINECOUNT)); };
    auto lineOfCaret = [&] { return static_cast<int>(Send(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1))); };
    ASSERT_GE(lines(), 2);
    std::u16string text = TextOf(edit);
    EXPECT_EQ(text, u"one two three four five six seven");  // a wrap adds nothing to the text
    for (int i = 1; i < lines(); ++i) {
        auto start = static_cast<size_t>(Send(edit, EM_LINEINDEX, i));
        EXPECT_EQ(text[start - 1], u' ') << "line " << i << " starts inside a word";
    }
    EXPECT_EQ(lineOfCaret(), lines() - 1);

    // Return starts a line ("\r\n"); backspace takes it back whole.
    int before = lines();
    Type(edit, u"\rx");
    EXPECT_EQ(lines(), before + 1);
    EXPECT_EQ(TextOf(edit), text + u"\r\nx");
    EXPECT_EQ(Send(edit, EM_LINELENGTH, static_cast<WPARAM>(-1)), 1);
    Type(edit, u"\b\b");
    EXPECT_EQ(TextOf(edit), text);

    // Up and down keep to the lines; home and end to the line's ends.
    Post(edit, WM_KEYDOWN, VK_UP, 0);
    device().RunUntilIdle();
    EXPECT_EQ(lineOfCaret(), before - 2);
    // A line broken at a word ends before the next line starts: End stays on it.
    Post(edit, WM_KEYDOWN, VK_END, 0);
    device().RunUntilIdle();
    EXPECT_EQ(lineOfCaret(), before - 2);
    Post(edit, WM_KEYDOWN, VK_HOME, 0);
    Type(edit, u"^");
    EXPECT_EQ(TextOf(edit)[static_cast<size_t>(Send(edit, EM_LINEINDEX, before - 2))], u'^');
    Post(edit, WM_KEYDOWN, VK_DOWN, 0);
    Post(edit, WM_KEYDOWN, VK_END, 0);
    device().RunUntilIdle();
    DWORD caret = 0;
    Send(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
    EXPECT_EQ(caret, TextOf(edit).size());
    EXPECT_EQ(Send(edit, EM_LINEINDEX, lines()), -1);

    // The pen places the caret on the line it taps: the first.
    TapOn(edit, 30, 6);
    EXPECT_EQ(lineOfCaret(), 0);
}

TEST_F(ControlsTest, AMultiLineFieldScrollsToItsCaretAndItsBarScrollsByLinesAndPages) {
    Boot();
    HWND edit, fixed;
    Start([&](HWND m) {
        main = m;
        edit = Make(u"EDIT", u"", WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, {10, 10, 110, 70}, 7);
        fixed = Make(u"EDIT", u"", WS_BORDER | ES_MULTILINE, {10, 80, 110, 140}, 8);
    });
    TapOn(edit);
    for (int i = 1; i <= 12; ++i) Type(edit, (i > 1 ? u"\rL" : u"L") + Widen(std::to_string(i)));
    ASSERT_EQ(Send(edit, EM_GETLINECOUNT), 12);
    auto first = [&] { return static_cast<int>(Send(edit, EM_GETFIRSTVISIBLELINE)); };
    int shown = 12 - first();  // the caret's line, the last, is the lowest one shown
    ASSERT_GT(first(), 0);
    ASSERT_GE(shown, 2);

    // The bar: a tap on the up arrow scrolls a line, one above the thumb a page.
    RECT r = device().Describe(edit)->rect;
    int bar = r.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    int top = first();
    device().Tap(bar, r.top + 3);
    device().RunUntilIdle();
    EXPECT_EQ(first(), top - 1);
    device().Tap(bar, r.top + GetSystemMetrics(SM_CXVSCROLL) + 2);
    device().RunUntilIdle();
    EXPECT_EQ(first(), std::max(0, top - 1 - shown));
    Send(edit, WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(first(), top);
    Send(edit, WM_VSCROLL, SB_TOP);
    EXPECT_EQ(first(), 0);
    EXPECT_TRUE(Send(edit, EM_LINESCROLL, 0, 3));
    EXPECT_EQ(first(), 3);
    // Typing brings the caret back into view.
    Send(edit, EM_SETSEL, 0, 0);
    Type(edit, u"x");
    EXPECT_EQ(first(), 0);

    // Without ES_AUTOVSCROLL a field takes only the lines it has room for.
    TapOn(fixed);
    commands.clear();
    for (int i = 0; i < 12; ++i) Type(fixed, u"\rL");
    int kept = static_cast<int>(Send(fixed, EM_GETLINECOUNT));
    EXPECT_LT(kept, 12);
    EXPECT_EQ(Send(fixed, EM_GETFIRSTVISIBLELINE), 0);
    EXPECT_NE(std::find(commands.begin(), commands.end(), std::make_pair(8, static_cast<int>(EN_MAXTEXT))),
              commands.end());
}

TEST_F(ControlsTest, AStaticPictureShowsABitmapItDoesNotOwn) {
    Boot();
    HWND picture, text;
    HBITMAP first = nullptr, second = nullptr;
    Start([&](HWND m) {
        main = m;
        picture = Make(u"STATIC", u"", SS_BITMAP, {10, 10, 20, 20}, 1);
        text = Make(u"STATIC", u"Trelo 2.2", SS_LEFT, {10, 60, 200, 80}, 2);
        void* bits;
        first = Dib24(17, 17, &bits);
        std::memset(bits, 0x40, 17 * 52);  // dark grey
        second = Dib24(19, 26);
    });
    EXPECT_EQ(Send(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(first)), 0);
    EXPECT_EQ(Send(picture, STM_GETIMAGE, IMAGE_BITMAP), reinterpret_cast<LRESULT>(first));
    device().RunUntilIdle();
    RECT r = device().Describe(picture)->rect;
    EXPECT_EQ(r.right - r.left, 17);  // the control takes the picture's size
    EXPECT_EQ(device().ScreenPixel(r.left + 8, r.top + 8), 0x404040u);
    EXPECT_EQ(Send(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(second)),
              reinterpret_cast<LRESULT>(first));
    EXPECT_EQ(Send(picture, STM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(second));
    // Neither bitmap was deleted by the control.
    BITMAP bm{};
    EXPECT_TRUE(device().Eval([&] { return GetObjectW(first, sizeof(bm), &bm); }));
    EXPECT_TRUE(device().Eval([&] { return GetObjectW(second, sizeof(bm), &bm); }));
    EXPECT_EQ(Send(text, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(first)), 0);  // not a picture
    device().Call([&] {
        DeleteObject(first);
        DeleteObject(second);
    });
}

}  // namespace
}  // namespace sim::testing

namespace sim::testing {
namespace {

TEST_F(ControlsTest, AListBoxKeepsItemsWithDataAndReportsThePensChoice) {
    Boot();
    HWND list;
    Start([&](HWND m) {
        main = m;
        list = Make(u"LISTBOX", u"", WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, {10, 10, 150, 130}, 40);
    });
    auto add = [&](const char16_t* text) { return Send(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); };
    EXPECT_EQ(add(u"Menu button"), 0);
    EXPECT_EQ(add(u"OK/Close"), 1);
    EXPECT_EQ(Send(list, LB_SETITEMDATA, 0, 0), TRUE);
    EXPECT_EQ(Send(list, LB_SETITEMDATA, 1, 1), TRUE);
    EXPECT_EQ(Send(list, LB_SETITEMDATA, 2, 1), LB_ERR);
    EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(Send(list, LB_SETCURSEL, 0), 0);
    EXPECT_EQ(Send(list, LB_SETCURSEL, 5), LB_ERR);
    EXPECT_EQ(Send(list, LB_GETCURSEL), 0);
    EXPECT_TRUE(commands.empty());  // the program's choices are not reported

    // Moving the selected item down, as the Order page does.
    WCHAR text[32];
    EXPECT_EQ(Send(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text)), 11);
    LRESULT data = Send(list, LB_GETITEMDATA, 0);
    EXPECT_EQ(Send(list, LB_DELETESTRING, 0), 1);
    EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);  // the selected item went
    EXPECT_EQ(Send(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(text)), 1);
    Send(list, LB_SETITEMDATA, 1, data);
    Send(list, LB_SETCURSEL, 1);
    EXPECT_EQ(Send(list, LB_GETCOUNT), 2);
    EXPECT_EQ(Send(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text)), 8);
    EXPECT_EQ(std::u16string(text), u"OK/Close");
    EXPECT_EQ(Send(list, LB_GETITEMDATA, 0), 1);
    EXPECT_EQ(Send(list, LB_GETITEMDATA, 1), 0);
    EXPECT_EQ(Send(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), LB_ERR);
    EXPECT_EQ(Send(list, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")), LB_ERR);
    EXPECT_EQ(Send(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"ok/close")), 0);

    // The pen chooses the row under it, and the parent hears of a change only.
    RECT item{};
    Send(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    TapOn(list, item.left + 10, (item.top + item.bottom) / 2);
    EXPECT_EQ(Send(list, LB_GETCURSEL), 0);
    TapOn(list, item.left + 10, (item.top + item.bottom) / 2);
    EXPECT_THAT(commands, ElementsAre(std::make_pair(40, static_cast<int>(LBN_SETFOCUS)),
                                      std::make_pair(40, static_cast<int>(LBN_SELCHANGE))));
    Send(list, LB_RESETCONTENT);
    EXPECT_EQ(Send(list, LB_GETCOUNT), 0);
    EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
}

TEST_F(ControlsTest, ADropDownListOpensOnATapAndReportsOnlyTheUsersChoice) {
    Boot();
    HWND combo;
    Start([&](HWND m) {
        main = m;
        combo = Make(u"COMBOBOX", u"", CBS_DROPDOWNLIST | WS_VSCROLL, {10, 10, 150, 150}, 30);
    });
    RECT face = device().Describe(combo)->rect;
    EXPECT_LT(face.bottom - face.top, 30);  // the face is one row high; the rest is the dropped list's
    for (const char16_t* t : {u"Menu", u"OK", u"Close"}) Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    EXPECT_EQ(Send(combo, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(Send(combo, CB_SETCURSEL, 0), 0);
    EXPECT_EQ(TextOf(combo), u"Menu");
    EXPECT_TRUE(commands.empty());

    TapOn(combo);
    EXPECT_EQ(Send(combo, CB_GETDROPPEDSTATE), TRUE);
    HWND dropped = device().FindWindow(u"ComboLBox");
    ASSERT_NE(dropped, nullptr);
    RECT list = device().Describe(dropped)->rect;
    EXPECT_EQ(list.top, face.bottom);
    LRESULT row = Send(combo, CB_GETITEMHEIGHT);
    commands.clear();
    device().Tap(list.left + 20, list.top + 1 + static_cast<int>(row) * 2 + static_cast<int>(row) / 2);  // "Close"
    device().RunUntilIdle();
    EXPECT_EQ(Send(combo, CB_GETCURSEL), 2);
    EXPECT_EQ(TextOf(combo), u"Close");
    EXPECT_FALSE(device().Eval([&] { return IsWindow(dropped); }));
    EXPECT_THAT(commands, ElementsAre(std::make_pair(30, static_cast<int>(CBN_SELENDOK)),
                                      std::make_pair(30, static_cast<int>(CBN_CLOSEUP)),
                                      std::make_pair(30, static_cast<int>(CBN_SELCHANGE))));
    // A tap outside the open list closes it without a choice.
    TapOn(combo);
    commands.clear();
    device().Tap(220, 300);
    device().RunUntilIdle();
    EXPECT_EQ(Send(combo, CB_GETDROPPEDSTATE), FALSE);
    EXPECT_EQ(Send(combo, CB_GETCURSEL), 2);
    EXPECT_THAT(commands, ElementsAre(std::make_pair(30, static_cast<int>(CBN_SELENDCANCEL)),
                                      std::make_pair(30, static_cast<int>(CBN_CLOSEUP))));
    // An index that is no item clears the selection.
    EXPECT_EQ(Send(combo, CB_SETCURSEL, 7), CB_ERR);
    EXPECT_EQ(Send(combo, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(TextOf(combo), u"");
}

// LB_SELECTSTRING and CB_SELECTSTRING select the first item after wParam
// (wrapping; -1 searches from the top) that begins with the text, case
// independent; a search that finds nothing keeps the selection and answers
// the error value. Neither tells the parent.
TEST_F(ControlsTest, SelectStringChoosesTheFirstItemBeginningWithTheTextAfterTheStart) {
    Boot();
    HWND list = nullptr, combo = nullptr;
    Start([&](HWND m) {
        main = m;
        list = Make(u"LISTBOX", u"", WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, {10, 10, 150, 50}, 40);
        combo = Make(u"COMBOBOX", u"", CBS_DROPDOWNLIST | WS_VSCROLL, {10, 80, 150, 200}, 30);
    });
    const char16_t* items[] = {u"Notes", u"Calculator", u"Calendar", u"Contacts", u"Reader", u"Player"};
    for (const char16_t* t : items) {
        Send(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    struct Case {
        WPARAM start;
        const char16_t* text;
        LRESULT result;  // the error value: the selection stays as it was
        int selectedAfter;
    } cases[] = {
        {static_cast<WPARAM>(-1), u"cal", 1, 1},  // from the top, any case
        {1, u"CAL", 2, 2},                        // after item 1
        {2, u"Cal", 1, 1},                        // wraps round to the top
        {static_cast<WPARAM>(-1), u"Play", 5, 5},
        {static_cast<WPARAM>(-1), u"Mail", -1, 5},  // nothing begins so
        {static_cast<WPARAM>(-1), u"Calculators", -1, 5},
        {4, u"", 5, 5},  // every item begins with nothing: the next one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.text) + " from " + std::to_string(static_cast<INT_PTR>(c.start)));
        EXPECT_EQ(Send(list, LB_SELECTSTRING, c.start, reinterpret_cast<LPARAM>(c.text)), c.result);
        EXPECT_EQ(Send(list, LB_GETCURSEL), c.selectedAfter);
        EXPECT_EQ(Send(combo, CB_SELECTSTRING, c.start, reinterpret_cast<LPARAM>(c.text)), c.result);
        EXPECT_EQ(Send(combo, CB_GETCURSEL), c.selectedAfter);
        EXPECT_EQ(TextOf(combo), items[c.selectedAfter]);  // the face shows the choice
    }
    EXPECT_TRUE(commands.empty());
    // The list scrolls to show what it selected.
    Send(list, LB_SETTOPINDEX, 0);
    EXPECT_EQ(Send(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Reader")), 4);
    LRESULT top = Send(list, LB_GETTOPINDEX);
    EXPECT_GT(top, 0);
    EXPECT_LE(top, 4);
}

TEST_F(ControlsTest, TheUpDownControlNeedsTheLibraryAndAsksItsParentBeforeEachStep) {
    Boot();
    HWND before = nullptr, spin = nullptr;
    BOOL wrongSize = TRUE;
    Start([&](HWND m) {
        main = m;
        before = Make(UPDOWN_CLASSW, u"Spin1", UDS_ARROWKEYS, {10, 10, 30, 50}, 1024);
        INITCOMMONCONTROLSEX bad{4, ICC_UPDOWN_CLASS};
        wrongSize = InitCommonControlsEx(&bad);
        INITCOMMONCONTROLSEX icc{8, 0xFF};
        InitCommonControlsEx(&icc);
        spin = Make(UPDOWN_CLASSW, u"Spin1", UDS_ARROWKEYS, {10, 10, 30, 50}, 1024);
    });
    EXPECT_EQ(before, nullptr);
    EXPECT_FALSE(wrongSize);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(Send(spin, UDM_GETRANGE), MAKELRESULT(0, 100));  // upper 0, lower 100
    // Without a buddy that shows numbers the answer carries the error flag.
    EXPECT_EQ(Send(spin, UDM_GETPOS), MAKELRESULT(0, 1));

    TapOn(spin, 10, 5);   // the upper arrow
    TapOn(spin, 10, 35);  // the lower arrow
    TapOn(spin, 10, 35);
    EXPECT_THAT(notifications, ElementsAre(Note{static_cast<int>(UDN_DELTAPOS), 0, -1},
                                           Note{static_cast<int>(UDN_DELTAPOS), 0, 1},
                                           Note{static_cast<int>(UDN_DELTAPOS), 1, 1}));
    EXPECT_EQ(LOWORD(Send(spin, UDM_GETPOS)), 2);  // the upper arrow at 0 stays within the range
    EXPECT_THAT(scrolls, ElementsAre(std::make_pair(8, 0), std::make_pair(4, 1), std::make_pair(8, 1),
                                     std::make_pair(4, 2), std::make_pair(8, 2)));
    // A non-zero answer keeps the position.
    notifyAnswer = 1;
    TapOn(spin, 10, 35);
    EXPECT_EQ(LOWORD(Send(spin, UDM_GETPOS)), 2);
    // The arrow keys step it too.
    notifyAnswer = 0;
    notifications.clear();
    Post(spin, WM_KEYDOWN, 0x26, 0);
    device().RunUntilIdle();
    EXPECT_THAT(notifications, ElementsAre(Note{static_cast<int>(UDN_DELTAPOS), 2, -1}));
}

// A new range takes the position with it: one outside the range moves to
// the range's nearer end, one inside stays.
TEST_F(ControlsTest, SettingTheRangeBringsThePositionIntoIt) {
    Boot();
    HWND spin = nullptr;
    Start([&](HWND m) {
        main = m;
        InitCommonControls();
        spin = Make(UPDOWN_CLASSW, u"", 0, {10, 10, 30, 50}, 1);
    });
    struct Case {
        int pos, lower, upper;
        bool wide;  // UDM_SETRANGE32 rather than UDM_SETRANGE
        int after;
    } cases[] = {
        {50, 0, 10, false, 10}, {50, 60, 100, false, 60}, {50, 100, 60, false, 60},
        {50, 10, 0, false, 10}, {5, 0, 10, false, 5},     {-5, 0, 10, true, 0},
        {50, 70000, 80000, true, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + " into " + std::to_string(c.lower) + ".." + std::to_string(c.upper));
        Send(spin, UDM_SETRANGE32, static_cast<WPARAM>(-100000), 100000);
        Send(spin, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(c.pos), 0));
        if (c.wide)
            Send(spin, UDM_SETRANGE32, static_cast<WPARAM>(c.lower), c.upper);
        else
            Send(spin, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(c.upper), static_cast<WORD>(c.lower)));
        int lower = 0, upper = 0;
        Send(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
        EXPECT_EQ(static_cast<short>(LOWORD(Send(spin, UDM_GETPOS))), static_cast<short>(c.after));
    }
}

// The spinner: an edit field and an up-down control that takes the field
// before it as its buddy, sits at its right edge, shows the position in it
// (with thousands separators), reads what was typed there, and steps with
// the arrow keys while the field has the focus.
TEST_F(ControlsTest, AnUpDownControlWithABuddyFieldIsASpinner) {
    Boot();
    HWND edit = nullptr, spin = nullptr, other = nullptr;
    Start([&](HWND m) {
        main = m;
        InitCommonControls();
        edit = Make(u"EDIT", u"", WS_BORDER | ES_AUTOHSCROLL, {10, 10, 110, 32}, 50);
        spin = Make(UPDOWN_CLASSW, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
                    {0, 0, 16, 10}, 51);
        other = Make(u"EDIT", u"", WS_BORDER, {10, 40, 110, 62}, 52);
    });
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(Send(spin, UDM_GETBUDDY)), edit);
    RECT e = device().Describe(edit)->rect, u = device().Describe(spin)->rect;
    EXPECT_EQ(e.right - e.left, 100 - 16);  // the field gave up the control's width
    EXPECT_EQ(u.left, e.right);
    EXPECT_EQ(u.right, e.left + 100);
    EXPECT_EQ(u.top, e.top);
    EXPECT_EQ(u.bottom, e.bottom);

    Send(spin, UDM_SETRANGE, 0, MAKELPARAM(2000, 0));
    Send(spin, UDM_SETPOS, 0, MAKELPARAM(999, 0));
    EXPECT_EQ(TextOf(edit), u"999");
    TapOn(spin, 8, 3);  // the upper arrow counts up
    EXPECT_EQ(TextOf(edit), u"1,000");
    EXPECT_EQ(Send(spin, UDM_GETPOS), MAKELRESULT(1000, 0));

    // What is typed into the field is the position; what is no number within the range is an error.
    struct Typed {
        const char16_t* text;
        LRESULT pos;
    } typed[] = {{u"1,200", MAKELRESULT(1200, 0)}, {u"42", MAKELRESULT(42, 0)}, {u"abc", MAKELRESULT(42, 1)},
                 {u"2001", MAKELRESULT(42, 1)},   {u"", MAKELRESULT(42, 1)}};
    for (const Typed& t : typed) {
        Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.text));
        EXPECT_EQ(Send(spin, UDM_GETPOS), t.pos) << Text(t.text);
    }
    Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"1,500"));
    TapOn(edit);
    notifications.clear();
    for (BYTE key : {VK_DOWN, VK_DOWN, VK_UP}) {
        device().KeyDown(key);
        device().KeyUp(key);
    }
    device().RunUntilIdle();
    EXPECT_EQ(TextOf(edit), u"1,499");
    EXPECT_THAT(notifications, ElementsAre(Note{static_cast<int>(UDN_DELTAPOS), 1500, -1},
                                           Note{static_cast<int>(UDN_DELTAPOS), 1499, -1},
                                           Note{static_cast<int>(UDN_DELTAPOS), 1498, 1}));

    // A narrower range brings the position, and the field, into it.
    Send(spin, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
    EXPECT_EQ(TextOf(edit), u"100");
    // Another buddy: the old one is answered and keeps its arrow keys to itself.
    EXPECT_EQ(reinterpret_cast<HWND>(Send(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(other))), edit);
    EXPECT_EQ(reinterpret_cast<HWND>(Send(spin, UDM_GETBUDDY)), other);
    notifications.clear();
    TapOn(edit);
    device().KeyDown(VK_UP);
    device().KeyUp(VK_UP);
    device().RunUntilIdle();
    EXPECT_TRUE(notifications.empty());
    Send(spin, UDM_SETPOS, 0, MAKELPARAM(7, 0));
    EXPECT_EQ(TextOf(other), u"7");
    EXPECT_EQ(TextOf(edit), u"100");
}

TEST_F(ControlsTest, InitCommonControlsExRegistersTheClassesItsFlagsName) {
    struct Case {
        DWORD size, classes;
        BOOL result;
        bool upDown;  // an up-down control can be made afterwards
    } cases[] = {
        {8, ICC_UPDOWN_CLASS, TRUE, true},
        {8, ICC_WIN95_CLASSES, TRUE, true},
        {8, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES, TRUE, false},  // accepted; they give nothing to make
        {4, ICC_UPDOWN_CLASS, FALSE, false},
        {12, ICC_UPDOWN_CLASS, FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.classes);
        Boot();
        BOOL result = -1;
        HWND spin = nullptr;
        Start([&](HWND m) {
            main = m;
            INITCOMMONCONTROLSEX icc{c.size, c.classes};
            result = InitCommonControlsEx(&icc);
            spin = Make(UPDOWN_CLASSW, u"", 0, {10, 10, 30, 50}, 1);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(spin != nullptr, c.upDown);
    }
}

TEST_F(ControlsTest, AnArrowHeldDownStepsAfterAFirstDelayThenSteadilyWhileThePenStaysOnIt) {
    struct Case {
        const char* what;
        uint64_t upAt;                 // ms after the pen went down on the lower arrow
        uint64_t offAt = 0, backAt = 0;  // the pen leaves the arrow and comes back
        int steps;
    } cases[] = {
        {"a tap", 0, 0, 0, 1},
        {"held less than the first delay", 450, 0, 0, 1},
        {"held past the first delay", 550, 0, 0, 2},            // 0 and 500
        {"held a second", 1050, 0, 0, 7},                       // 0, 500, then every 100 ms to 1000
        {"the pen off the arrow a while", 1050, 650, 850, 5},  // 700 and 800 are left out
        {"the pen off the control", 1050, 650, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        notifications.clear();
        HWND spin = nullptr;
        Start([&](HWND m) {
            main = m;
            INITCOMMONCONTROLSEX icc{8, ICC_UPDOWN_CLASS};
            InitCommonControlsEx(&icc);
            spin = Make(UPDOWN_CLASSW, u"Spin1", UDS_ARROWKEYS, {10, 10, 30, 50}, 1024);
        });
        RECT r = device().Describe(spin)->rect;
        int x = r.left + 10, lower = r.top + 35, upper = r.top + 5;
        device().PenDown(x, lower);
        if (c.offAt) device().PenMove(c.backAt ? x : x + 100, c.backAt ? upper : lower, c.offAt);
        if (c.backAt) device().PenMove(x, lower, c.backAt);
        device().PenUp(x, lower, c.upAt);
        device().RunFor(c.upAt + 1000);  // nothing steps after the pen is up
        std::vector<Note> expected;
        for (int i = 0; i < c.steps; ++i) expected.push_back({static_cast<int>(UDN_DELTAPOS), i, 1});
        EXPECT_EQ(notifications, expected);
        EXPECT_EQ(LOWORD(Send(spin, UDM_GETPOS)), c.steps);
    }
}

}  // namespace
}  // namespace sim::testing
