// behaviour: a plain Win32 program that tries a list of window-manager,
// control, dialog, menu and graphics calls whose results programs rely on,
// and keeps one "name: value" line for each result. Built for the device
// and, with mingw, for Windows, it runs without input on both, so that the
// two reports can be set side by side (tests/win32/probe_compare.py).
//
// The report goes where both systems can keep it with the same calls: the
// string value "Report" of HKEY_CURRENT_USER\Software\Trelo Probe, lines
// joined by "; ". The program exits with 0 once it is written.
//
// Not tried: minimising a top-level window. Windows CE for Pocket PC hides
// it behind the shell's desktop, a desktop Win32 iconises it; they differ by
// design.
#include "winapi.h"

// Static storage starts zeroed, so the report begins as an empty string. The probes add to it
// through Line, and Save writes it out once at the end.
static WCHAR report[4096];

static void Line(LPCWSTR name, LPCWSTR value)
{
    // The 8 covers the two separators, two characters each, and the terminating null, with three
    // to spare. A result that would not fit is dropped whole, never cut: with 4000 characters
    // held, a name of 60 and a value of 28 come to 4096 and are left out. A shorter line after it
    // may still be kept.
    if (lstrlenW(report) + lstrlenW(name) + lstrlenW(value) + 8 >= (int)(sizeof(report) / sizeof(report[0])))
        return;
    // Only an empty report skips the separator, so the text neither starts nor ends with "; ".
    if (report[0])
        lstrcatW(report, TEXT("; "));
    lstrcatW(report, name);
    lstrcatW(report, TEXT(": "));
    lstrcatW(report, value);
}

// The longest 32-bit value, -2147483648, takes 11 characters, so the buffer has ample room. Line
// copies the text, so a local buffer will do.
static void Number(LPCWSTR name, long value)
{
    WCHAR text[32];
    wsprintfW(text, TEXT("%ld"), value);
    Line(name, text);
}

// Used where a result packs flags or two halves. The eight padded digits keep reports aligned for
// comparison, and a result of -1 reads 0xffffffff.
static void Hex(LPCWSTR name, unsigned long value)
{
    WCHAR text[32];
    wsprintfW(text, TEXT("0x%08lx"), value);
    Line(name, text);
}

// ---------------------------------------------------------------- windows

// A plain window class whose procedure counts WM_SHOWWINDOW.
static int showCount;
// The parameters of the latest WM_SHOWWINDOW. Resetting showCount does not clear them, so they
// count as fresh only while showCount is not zero.
static WPARAM lastShowW;
static LPARAM lastShowL;

// The main window and the "ProbePlain" children share this procedure and its counters, so a probe
// must zero showCount just before the call it measures. Every message still goes on to
// DefWindowProcW, so counting changes no behaviour.
static LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SHOWWINDOW) {
        ++showCount;
        lastShowW = wParam;
        lastShowL = lParam;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// For a WS_CHILD window the menu argument carries the control id, hence the cast. The child stays
// hidden unless the style includes WS_VISIBLE, which the show probes depend on.
static HWND Child(HWND parent, LPCWSTR className, LPCWSTR text, DWORD style, int id, int y)
{
    return CreateWindowExW(0, className, text, WS_CHILD | style, 4, y, 100, 20, parent, (HMENU)(UINT_PTR)id,
                           GetModuleHandleW(NULL), NULL);
}

// Which of the named siblings `window` is, for the report.
static LPCWSTR Which(HWND window, HWND a, HWND b, HWND c)
{
    // Tested first because GetWindow answers NULL at either end of the sibling chain. A sibling
    // that could not be created would be NULL too and must not be matched as A, B or C.
    if (!window)
        return TEXT("none");
    if (window == a)
        return TEXT("A");
    if (window == b)
        return TEXT("B");
    if (window == c)
        return TEXT("C");
    return TEXT("other");
}

// LB_SELECTSTRING and CB_SELECTSTRING: the item found, the selection after.
static void SelectString(HWND main)
{
    // Two items start with "b", at 1 and 2, so the start index decides which is found. The
    // lower-case search text also shows that case is ignored.
    static const WCHAR* const items[] = {TEXT("Alpha"), TEXT("Beta"), TEXT("Bravo"), TEXT("Charlie")};
    HWND list = Child(main, TEXT("LISTBOX"), TEXT(""), WS_VISIBLE | WS_BORDER | LBS_NOTIFY, 10, 4);
    HWND combo = Child(main, TEXT("COMBOBOX"), TEXT(""), WS_VISIBLE | CBS_DROPDOWNLIST, 11, 30);
    for (int i = 0; i < 4; ++i) {
        SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)items[i]);
        SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)items[i]);
    }
    // The search begins after the index given, and -1 means from the top, so "b" should find Beta
    // at 1.
    Number(TEXT("lb_selectstring(-1,b)"), (long)SendMessageW(list, LB_SELECTSTRING, (WPARAM)-1, (LPARAM)TEXT("b")));
    Number(TEXT("lb_cursel_after(-1,b)"), (long)SendMessageW(list, LB_GETCURSEL, 0, 0));
    // Starting after 1, the search should reach Bravo at 2.
    Number(TEXT("lb_selectstring(1,b)"), (long)SendMessageW(list, LB_SELECTSTRING, 1, (LPARAM)TEXT("b")));
    Number(TEXT("lb_cursel_after(1,b)"), (long)SendMessageW(list, LB_GETCURSEL, 0, 0));
    // Nothing after 2 starts with "b", so the search has to wrap round to the top and come back to
    // Beta at 1.
    Number(TEXT("lb_selectstring(2,b)"), (long)SendMessageW(list, LB_SELECTSTRING, 2, (LPARAM)TEXT("b")));
    Number(TEXT("lb_cursel_after(2,b)"), (long)SendMessageW(list, LB_GETCURSEL, 0, 0));
    // No item matches, so the answer should be LB_ERR, -1. The next line shows whether a miss
    // leaves the earlier selection alone.
    Number(TEXT("lb_selectstring(-1,zed)"), (long)SendMessageW(list, LB_SELECTSTRING, (WPARAM)-1, (LPARAM)TEXT("zed")));
    Number(TEXT("lb_cursel_after(-1,zed)"), (long)SendMessageW(list, LB_GETCURSEL, 0, 0));
    Number(TEXT("cb_selectstring(-1,ch)"), (long)SendMessageW(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)TEXT("ch")));
    Number(TEXT("cb_cursel_after(-1,ch)"), (long)SendMessageW(combo, CB_GETCURSEL, 0, 0));
    // Item 3 is the last one, so this search also has to wrap, to Alpha at 0.
    Number(TEXT("cb_selectstring(3,a)"), (long)SendMessageW(combo, CB_SELECTSTRING, 3, (LPARAM)TEXT("a")));
    Number(TEXT("cb_cursel_after(3,a)"), (long)SendMessageW(combo, CB_GETCURSEL, 0, 0));
    Number(TEXT("cb_selectstring(-1,zed)"), (long)SendMessageW(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)TEXT("zed")));
    Number(TEXT("cb_cursel_after(-1,zed)"), (long)SendMessageW(combo, CB_GETCURSEL, 0, 0));
    DestroyWindow(list);
    DestroyWindow(combo);
}

// ShowWindow(SW_SHOW) on a hidden child at the bottom of its siblings.
static void ShowKeepsZOrder(HWND main)
{
    HWND a = Child(main, TEXT("ProbePlain"), TEXT("A"), WS_VISIBLE, 0, 60);
    HWND b = Child(main, TEXT("ProbePlain"), TEXT("B"), WS_VISIBLE, 0, 90);
    HWND c = Child(main, TEXT("ProbePlain"), TEXT("C"), 0, 0, 120);
    // Raising A and lowering C fixes the order as A, B, C, wherever the system puts newly created
    // siblings.
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Line(TEXT("zorder_before_prev_of_C"), Which(GetWindow(c, GW_HWNDPREV), a, b, c));
    // If showing keeps the order, C still has B before it and nothing after it, and the first
    // child is A. If showing raised C, the lines would read none, A and C instead.
    ShowWindow(c, SW_SHOW);
    Line(TEXT("zorder_after_show_prev_of_C"), Which(GetWindow(c, GW_HWNDPREV), a, b, c));
    Line(TEXT("zorder_after_show_next_of_C"), Which(GetWindow(c, GW_HWNDNEXT), a, b, c));
    Line(TEXT("zorder_after_show_first_child"), Which(GetWindow(main, GW_CHILD), a, b, c));
    DestroyWindow(a);
    DestroyWindow(b);
    DestroyWindow(c);
}

// WM_SHOWWINDOW as a child is shown, shown again and hidden.
static void ShowWindowMessages(HWND main)
{
    HWND child = Child(main, TEXT("ProbePlain"), TEXT("shown"), 0, 0, 60);
    // Zeroed after the child is created, so that messages from creation or from earlier probes are
    // not counted.
    showCount = 0;
    ShowWindow(child, SW_SHOW);
    Number(TEXT("wm_showwindow_on_show_count"), showCount);
    // -1 stands for "no message came". Without the test, the parameters of some earlier message
    // would be reported as if they belonged to this call.
    Number(TEXT("wm_showwindow_on_show_wparam"), showCount ? (long)lastShowW : -1);
    Number(TEXT("wm_showwindow_on_show_lparam"), showCount ? (long)lastShowL : -1);
    showCount = 0;
    // The child is already visible here, so the count tells whether a show that changes nothing
    // still sends the message.
    ShowWindow(child, SW_SHOW);
    Number(TEXT("wm_showwindow_on_show_again_count"), showCount);
    showCount = 0;
    ShowWindow(child, SW_HIDE);
    Number(TEXT("wm_showwindow_on_hide_count"), showCount);
    Number(TEXT("wm_showwindow_on_hide_wparam"), showCount ? (long)lastShowW : -1);
    Number(TEXT("wm_showwindow_on_hide_lparam"), showCount ? (long)lastShowL : -1);
    DestroyWindow(child);
}

// Where the focus goes when the focused child is destroyed.
static void FocusAfterDestroy(HWND main)
{
    HWND first = Child(main, TEXT("EDIT"), TEXT("one"), WS_VISIBLE | WS_BORDER | WS_TABSTOP, 20, 60);
    HWND second = Child(main, TEXT("EDIT"), TEXT("two"), WS_VISIBLE | WS_BORDER | WS_TABSTOP, 21, 90);
    SetFocus(first);
    // Records the starting condition: the focus result below only means something when this line
    // reads 1.
    Number(TEXT("focus_before_destroy_is_child"), GetFocus() == first);
    DestroyWindow(first);
    // Read straight after the destruction, while the second edit still exists and can be told
    // apart as the sibling.
    HWND focus = GetFocus();
    Line(TEXT("focus_after_destroying_focused_child"),
         focus == main ? TEXT("parent") : focus == second ? TEXT("sibling") : focus ? TEXT("other") : TEXT("none"));
    DestroyWindow(second);
}

// ---------------------------------------------------------------- dialogs

// A dialog template built in memory: WORDs, each item DWORD-aligned.
struct Template {
    // Item aligns by index, which works only because this array comes first and the int members
    // align the struct to a DWORD. MakeDialog's template fills 80 of the words.
    WORD words[512];
    int used;
    int count;  // items
};

static void Put(Template& t, WORD w) { t.words[t.used++] = w; }
// Low word first, the order in which a little-endian DWORD lies in memory: 0x00010002 is stored as
// 0x0002, 0x0001.
static void PutLong(Template& t, DWORD d)
{
    Put(t, LOWORD(d));
    Put(t, HIWORD(d));
}
// The terminator is written even for an empty text, which thus takes one WORD.
static void PutText(Template& t, LPCWSTR text)
{
    for (; *text; ++text)
        Put(t, (WORD)*text);
    Put(t, 0);
}

// Writes the fixed header in the order the dialog manager reads it, and resets the counters
// because MakeDialog uses the same Template again. Call it before any Item.
static void Begin(Template& t, DWORD style, LPCWSTR title)
{
    t.used = 0;
    t.count = 0;
    PutLong(t, style);
    PutLong(t, 0);  // extended style
    Put(t, 0);      // items, set as they are added
    Put(t, 0);      // x, y, cx, cy in dialog units
    Put(t, 0);
    Put(t, 140);
    Put(t, 100);
    Put(t, 0);  // no menu
    Put(t, 0);  // the dialog class
    // The items follow the title directly because the style has no DS_SETFONT. With that style, a
    // point size and a face name would have to come between them.
    PutText(t, title);
}

static void Item(Template& t, DWORD style, short y, WORD id, WORD atom, LPCWSTR text)
{
    // Pads to an even index, which is a DWORD boundary. After the header and the title "Probe" 17
    // words are used, so one zero goes in and the first item starts at 18.
    if (t.used % 2)
        Put(t, 0);
    PutLong(t, WS_CHILD | WS_VISIBLE | style);
    PutLong(t, 0);
    Put(t, 4);
    Put(t, (WORD)y);
    Put(t, 60);
    Put(t, 14);
    Put(t, id);
    // 0xFFFF announces that a predefined class atom follows instead of a class name.
    Put(t, 0xFFFF);
    Put(t, atom);
    PutText(t, text);
    Put(t, 0);  // no creation data
    // Word 4 is the header's item count, after two DWORDs of styles. Updating it here keeps the
    // template valid after each item.
    t.words[4] = (WORD)++t.count;
}

static const WORD kButton = 0x0080, kEdit = 0x0081;
// kDefaultId differs from IDOK so that DM_GETDEFID shows which of the two buttons the dialog took
// as its default.
static const WORD kEditId = 100, kOtherEditId = 101, kDefaultId = 102;

static int editSetFocus, editKillFocus;
// Must be set before the dialog is created, because WM_INITDIALOG arrives before the create call
// returns.
static bool focusEditInInit;

static INT_PTR CALLBACK ProbeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        if (focusEditInInit) {
            SetFocus(GetDlgItem(dialog, kEditId));
            // FALSE tells the dialog manager to leave the focus where it was just put; TRUE lets
            // it focus the first tab stop.
            return FALSE;
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_SETFOCUS)
            ++editSetFocus;
        if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_KILLFOCUS)
            ++editKillFocus;
        return TRUE;
    }
    return FALSE;
}

static HWND MakeDialog(HWND main, bool visible, bool focusInInit)
{
    static Template t;
    Begin(t, WS_POPUP | WS_CAPTION | DS_MODALFRAME | (visible ? WS_VISIBLE : 0), TEXT("Probe"));
    Item(t, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 4, kEditId, kEdit, TEXT(""));
    Item(t, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 22, kOtherEditId, kEdit, TEXT(""));
    Item(t, BS_PUSHBUTTON | WS_TABSTOP, 40, IDOK, kButton, TEXT("OK"));
    Item(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 58, kDefaultId, kButton, TEXT("Apply"));
    // Cleared before creation, because focus notifications can arrive while the dialog is still
    // being made.
    editSetFocus = editKillFocus = 0;
    focusEditInInit = focusInInit;
    return CreateDialogIndirectParamW(GetModuleHandleW(NULL), (LPCDLGTEMPLATE)t.words, main, ProbeDialogProc, 0);
}

static void Dialogs(HWND main)
{
    // Visible template, WM_INITDIALOG leaves the focus to the dialog manager.
    HWND dialog = MakeDialog(main, true, false);
    // The low word is the button's id, 102 or 0x66, and the high word is DC_HASDEFID when there is
    // a default button.
    Hex(TEXT("dm_getdefid"), (unsigned long)SendMessageW(dialog, DM_GETDEFID, 0, 0));
    Number(TEXT("dialog_focus_is_first_edit"), GetFocus() == GetDlgItem(dialog, kEditId));
    // Both counts are read before DestroyWindow, since taking down a focused edit can itself bring
    // notifications.
    Number(TEXT("dialog_visible_create_en_setfocus"), editSetFocus);
    Number(TEXT("dialog_visible_create_en_killfocus"), editKillFocus);
    DestroyWindow(dialog);

    // WM_INITDIALOG sets the focus itself.
    dialog = MakeDialog(main, true, true);
    Number(TEXT("dialog_initfocus_create_en_setfocus"), editSetFocus);
    Number(TEXT("dialog_initfocus_create_en_killfocus"), editKillFocus);
    DestroyWindow(dialog);

    // Hidden template, shown after creation.
    dialog = MakeDialog(main, false, false);
    Number(TEXT("dialog_hidden_create_en_setfocus"), editSetFocus);
    Number(TEXT("dialog_hidden_create_en_killfocus"), editKillFocus);
    // Cleared again so that the next two lines count only what showing the dialog causes, apart
    // from its creation.
    editSetFocus = editKillFocus = 0;
    ShowWindow(dialog, SW_SHOW);
    Number(TEXT("dialog_hidden_show_en_setfocus"), editSetFocus);
    Number(TEXT("dialog_hidden_show_en_killfocus"), editKillFocus);
    DestroyWindow(dialog);
}

// ---------------------------------------------------------------- graphics

static void Bitmaps()
{
    // A fresh memory DC holds a monochrome bitmap: its compatible bitmaps are
    // monochrome too. Width 17 needs 3 bytes a row (4 WORD- or DWORD-aligned);
    // width 9 needs 2, which tells WORD (2) from DWORD (4) alignment.
    static const int widths[] = {17, 9};
    HDC memory = CreateCompatibleDC(NULL);
    for (int i = 0; i < 2; ++i) {
        HBITMAP mono = CreateCompatibleBitmap(memory, widths[i], 2);
        // Zeroed, so a failed GetObjectW reports zeros and not leftover stack contents.
        BITMAP bm = {};
        WCHAR name[64];
        wsprintfW(name, TEXT("mono%d_getobject_size"), widths[i]);
        Number(name, GetObjectW(mono, sizeof bm, &bm));
        wsprintfW(name, TEXT("mono%d_bmBitsPixel"), widths[i]);
        Number(name, bm.bmBitsPixel);
        wsprintfW(name, TEXT("mono%d_bmWidthBytes"), widths[i]);
        Number(name, bm.bmWidthBytes);
        DeleteObject(mono);
    }
    DeleteDC(memory);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Three pixels of 24 bits make 9 bytes, and DIB rows are padded to a DWORD, so a width of 12
    // bytes is expected below.
    info.bmiHeader.biWidth = 3;
    // A negative height asks for a top-down bitmap. Both heights are reported below to show where
    // the sign is kept and where it is dropped.
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HBITMAP dib = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    DIBSECTION ds = {};
    // Reported as 1 or 0, not as a size, because DIBSECTION holds pointers and handles whose size
    // depends on the build.
    Number(TEXT("topdown_dib_getobject_size_is_dibsection"), GetObjectW(dib, sizeof ds, &ds) == (int)sizeof ds);
    Number(TEXT("topdown_dib_dsBmih.biHeight"), ds.dsBmih.biHeight);
    Number(TEXT("topdown_dib_dsBm.bmHeight"), ds.dsBm.bmHeight);
    Number(TEXT("topdown_dib_dsBm.bmWidthBytes"), ds.dsBm.bmWidthBytes);
    DeleteObject(dib);
}

// ---------------------------------------------------------------- controls

static void UpDown(HWND main)
{
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_UPDOWN_CLASS;
    // Registers the up-down class, so it has to come before the control is created.
    InitCommonControlsEx(&icc);
    HWND spin = Child(main, UPDOWN_CLASSW, TEXT(""), WS_VISIBLE, 30, 60);
    // The upper limit goes in the low word and the lower limit in the high word, so this means 0
    // to 100.
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(50, 0));
    // Printed in hex because the low word is the position and the high word flags an error: a
    // plain 50 reads 0x00000032.
    Hex(TEXT("updown_getpos_at_50"), (unsigned long)SendMessageW(spin, UDM_GETPOS, 0, 0));
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(20, 10));  // 50 lies above 10..20
    Hex(TEXT("updown_getpos_after_range_10_20"), (unsigned long)SendMessageW(spin, UDM_GETPOS, 0, 0));
    // Whether the position was pulled down to 20 or stayed at 50, it lies below this range, so the
    // lower limit is tested either way.
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(90, 60));  // and below 60..90
    Hex(TEXT("updown_getpos_after_range_60_90"), (unsigned long)SendMessageW(spin, UDM_GETPOS, 0, 0));
    DestroyWindow(spin);
}

// ---------------------------------------------------------------- menus

// An item's check state, read back by setting it again (CheckMenuItem
// answers the state it replaces); returns MF_CHECKED, MF_UNCHECKED or -1.
static long CheckState(HMENU menu, UINT id)
{
    DWORD before = CheckMenuItem(menu, id, MF_BYCOMMAND | MF_CHECKED);
    // -1 means the item was not found, so there is nothing to put back.
    if (before != (DWORD)-1)
        CheckMenuItem(menu, id, MF_BYCOMMAND | (before & MF_CHECKED ? MF_CHECKED : MF_UNCHECKED));
    return (long)before;
}

static void Menus()
{
    HMENU popup = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 101, TEXT("One"));
    AppendMenuW(popup, MF_STRING, 102, TEXT("Two"));
    AppendMenuW(popup, MF_STRING, 103, TEXT("Three"));
    AppendMenuW(sub, MF_STRING, 201, TEXT("Small"));
    AppendMenuW(sub, MF_STRING, 202, TEXT("Medium"));
    AppendMenuW(sub, MF_STRING, 203, TEXT("Large"));
    AppendMenuW(popup, MF_POPUP, (UINT_PTR)sub, TEXT("Size"));

    // Each call answers the state before it, so these three should read 0x00000000, then
    // 0x00000008 (MF_CHECKED) twice.
    Hex(TEXT("checkmenuitem_first"), CheckMenuItem(popup, 101, MF_BYCOMMAND | MF_CHECKED));
    Hex(TEXT("checkmenuitem_again"), CheckMenuItem(popup, 101, MF_BYCOMMAND | MF_CHECKED));
    Hex(TEXT("checkmenuitem_uncheck"), CheckMenuItem(popup, 101, MF_BYCOMMAND | MF_UNCHECKED));
    Hex(TEXT("checkmenuitem_missing"), CheckMenuItem(popup, 999, MF_BYCOMMAND | MF_CHECKED));
    // Positions count from zero, so this checks "Three", id 103, and leaves it checked for the
    // radio probe below.
    Hex(TEXT("checkmenuitem_by_position_2"), CheckMenuItem(popup, 2, MF_BYPOSITION | MF_CHECKED));
    // Asks the parent menu for an item of its submenu, to see whether a search by command goes
    // down into it. If so, 201 stays checked.
    Hex(TEXT("checkmenuitem_in_submenu_by_command"), CheckMenuItem(popup, 201, MF_BYCOMMAND | MF_CHECKED));

    // 103 was left checked above, so state_103 shows whether the call clears the rest of the group
    // as well as checking 102.
    Number(TEXT("checkmenuradioitem_101_103_check_102"), CheckMenuRadioItem(popup, 101, 103, 102, MF_BYCOMMAND));
    Hex(TEXT("state_101"), CheckState(popup, 101));
    Hex(TEXT("state_102"), CheckState(popup, 102));
    Hex(TEXT("state_103"), CheckState(popup, 103));
    // The item to check, 103, lies outside the group 101 to 102.
    Number(TEXT("checkmenuradioitem_outside_range"), CheckMenuRadioItem(popup, 101, 102, 103, MF_BYCOMMAND));
    Number(TEXT("checkmenuradioitem_submenu_201_203_check_203"),
           CheckMenuRadioItem(popup, 201, 203, 203, MF_BYCOMMAND));
    Hex(TEXT("state_201"), CheckState(popup, 201));
    Hex(TEXT("state_202"), CheckState(popup, 202));
    Hex(TEXT("state_203"), CheckState(popup, 203));
    // The same group, addressed through the menu that holds it, to set beside the call through the
    // parent. It picks 202, so a change can be told from the earlier 203.
    Number(TEXT("checkmenuradioitem_on_submenu_itself"), CheckMenuRadioItem(sub, 201, 203, 202, MF_BYCOMMAND));
    Hex(TEXT("state_201_after_sub"), CheckState(sub, 201));
    Hex(TEXT("state_202_after_sub"), CheckState(sub, 202));
    Hex(TEXT("state_203_after_sub"), CheckState(sub, 203));
    DestroyMenu(popup);  // and its submenu
}

// ---------------------------------------------------------------- main

static void Save()
{
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, TEXT("Software\\Trelo Probe"), 0, NULL, 0, KEY_SET_VALUE, NULL, &key, &disposition) !=
        ERROR_SUCCESS)
        return;
    // The size is in bytes and includes the terminating null, as REG_SZ expects. An earlier report
    // under this name is replaced.
    RegSetValueExW(key, TEXT("Report"), 0, REG_SZ, (const BYTE*)report,
                   (DWORD)((lstrlenW(report) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = instance;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = TEXT("ProbePlain");
    RegisterClassW(&wc);
    HWND main = CreateWindowExW(0, TEXT("ProbePlain"), TEXT("Behaviour probe"), WS_VISIBLE, 0, 0, 240, 300, NULL,
                                NULL, instance, NULL);
    // Gives the probes a known start, with the main window in front and holding the focus.
    SetForegroundWindow(main);
    SetFocus(main);

    // Each window probe destroys what it creates, so the next one finds the main window without
    // children. No message loop runs: the results come from return values and from messages sent
    // directly to the procedures.
    SelectString(main);
    ShowKeepsZOrder(main);
    ShowWindowMessages(main);
    FocusAfterDestroy(main);
    Dialogs(main);
    Bitmaps();
    UpDown(main);
    Menus();
    Line(TEXT("minimise"), TEXT("not probed (CE and desktop differ by design)"));

    DestroyWindow(main);
    Save();
    return 0;
}
