// What the dialogs, controls and common dialogs of the device do not do is
// refused loudly (the device stops and says what), never half done.
#include "dialog_templates.h"

namespace sim::testing {
namespace {

class UnsupportedFormsTest : public PlatformTest {
protected:
    static HWND Control(const char16_t* cls, DWORD style) {
        return CreateWindowExW(0, cls, u"", WS_POPUP | style, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
    }
    static INT_PTR Sheet(DWORD flags) {
        static DialogTemplate page(WS_CHILD | WS_CAPTION, {0, 0, 139, 163}, u"Page", 9);
        PROPSHEETPAGEW psp{};
        psp.dwSize = sizeof(psp);
        psp.dwFlags = PSP_DLGINDIRECT;
        psp.pResource = page.Get();
        PROPSHEETHEADERW psh{};
        psh.dwSize = sizeof(psh);
        psh.dwFlags = PSH_PROPSHEETPAGE | flags;
        psh.pszCaption = u"Sheet";
        psh.nPages = 1;
        psh.ppsp = &psp;
        return PropertySheetW(&psh);
    }
    static BOOL Colour(DWORD flags) {
        static COLORREF custom[16];
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof(cc);
        cc.lpCustColors = custom;
        cc.Flags = flags;
        return ChooseColorW(&cc);
    }
};

TEST_F(UnsupportedFormsTest, EachIsRefusedWithWhatItIs) {
    // The device runs on one host thread, so the dying child can be forked.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* what;  // the device's own words
        std::function<void()> attempt;
    } cases[] = {
        {"modeless, wizard, help or icon property sheets", [] { Sheet(PSH_MODELESS); }},
        {"modeless, wizard, help or icon property sheets", [] { Sheet(PSH_WIZARD); }},
        {"multi-line edit fields that scroll sideways", [] { Control(u"EDIT", ES_MULTILINE | ES_AUTOHSCROLL); }},
        {"list boxes with several selections", [] { Control(u"LISTBOX", LBS_MULTIPLESEL); }},
        {"combo boxes other than drop-down lists", [] { Control(u"COMBOBOX", CBS_DROPDOWN); }},
        {"colour choosers with templates of their own or help", [] { Colour(CC_ENABLETEMPLATE); }},
        {"ChooseColorW with flags it does not know", [] { Colour(0x8000); }},
        {"file dialogs with hooks, templates, several files or help",
         [] {
             WCHAR file[MAX_PATH] = {0};
             OPENFILENAMEW ofn{};
             ofn.lStructSize = sizeof(ofn);
             ofn.lpstrFile = file;
             ofn.nMaxFile = MAX_PATH;
             ofn.Flags = OFN_ALLOWMULTISELECT;
             GetOpenFileNameW(&ofn);
         }},
        {"LoadStringW with a null buffer", [] { LoadStringW(nullptr, 1, nullptr, 0); }},
    };
    Boot();
    for (const Case& c : cases) EXPECT_DEATH(device().Call(c.attempt), c.what) << c.what;
}

// A control message the control does not handle stops the device by name,
// rather than answering 0 as if it had worked.
TEST_F(UnsupportedFormsTest, AControlMessageTheControlDoesNotHandleStopsTheDeviceByName) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char16_t* cls;
        DWORD style;
        UINT message;
        const char* name;
    } cases[] = {
        {u"LISTBOX", 0, LB_SETSEL, "unsupported: LB_SETSEL"},
        {u"LISTBOX", 0, 0x01A9, "unsupported: LB_ITEMFROMPOINT"},
        {u"COMBOBOX", CBS_DROPDOWNLIST, CB_GETDROPPEDCONTROLRECT, "unsupported: CB_GETDROPPEDCONTROLRECT"},
        {u"COMBOBOX", CBS_DROPDOWNLIST, CB_LIMITTEXT, "unsupported: CB_LIMITTEXT"},
        {u"EDIT", 0, 0x00C6, "unsupported: EM_CANUNDO"},
        {u"EDIT", 0, 0x00CC, "unsupported: EM_SETPASSWORDCHAR"},
        {u"BUTTON", BS_PUSHBUTTON, 0x00F7, "unsupported: BM_SETIMAGE"},
        {u"STATIC", 0, LB_GETCOUNT, "unsupported: LB_GETCOUNT"},  // a message of another control
        {UPDOWN_CLASSW, 0, WM_USER + 107, "unsupported: UDM_SETACCEL"},
        {UPDOWN_CLASSW, 0, WM_USER + 109, "unsupported: UDM_SETBASE"},
        {u"Dialog", 0, WM_USER + 2, "unsupported: DM_REPOSITION"},
    };
    Boot();
    for (const Case& c : cases)
        EXPECT_DEATH(device().Call([&c] {
            InitCommonControls();
            if (lstrcmpiW(c.cls, u"Dialog") == 0) {
                static DialogTemplate t(WS_POPUP, {0, 0, 80, 40}, u"Dialog");
                HWND dialog = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, nullptr, 0);
                SendMessageW(dialog, c.message, 0, 0);
                return;
            }
            SendMessageW(Control(c.cls, c.style), c.message, 0, 0);
        }),
                     c.name)
            << c.name;
    // A property sheet refuses the PSM_ messages it does not handle.
    EXPECT_DEATH(device().Call([] {
        static DialogTemplate page(WS_CHILD | WS_CAPTION, {0, 0, 139, 163}, u"Page", 9);
        PROPSHEETPAGEW psp{};
        psp.dwSize = sizeof(psp);
        psp.dwFlags = PSP_DLGINDIRECT;
        psp.pResource = page.Get();
        psp.pfnDlgProc = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
            if (m == WM_INITDIALOG) PostMessageW(GetParent(h), PSM_QUERYSIBLINGS, 0, 0);
            return FALSE;
        };
        PROPSHEETHEADERW psh{};
        psh.dwSize = sizeof(psh);
        psh.dwFlags = PSH_PROPSHEETPAGE;
        psh.pszCaption = u"Sheet";
        psh.nPages = 1;
        psh.ppsp = &psp;
        PropertySheetW(&psh);
    }),
                 "unsupported: PSM_QUERYSIBLINGS");
}

}  // namespace
}  // namespace sim::testing
