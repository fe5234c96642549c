// Property sheets in the Pocket PC form, and the menu bar below them.
#include "dialog_templates.h"
#include "sim/resource_table.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

// Runs a two-page property sheet as a program on the simulated device and checks its layout, the
// notifications its pages receive and what PropertySheetW returns. ShowSheet installs and starts
// the program; the sheet then calls PageProc and SheetCallback, which append events to log and
// record window handles. Both are static functions, so they reach the fixture through self, which
// SetUp sets. Members such as refuseLeave, refuseApply and menuBar are the test's inputs to those
// callbacks. A test boots a device before ShowSheet, and clears log before a step so that only
// that step's events are compared.
class PropertySheetTest : public PlatformTest {
protected:
    // No device is booted here: each test calls Boot itself, so it can choose a configuration or
    // boot once per case in a loop.
    void SetUp() override { self = this; }

    static INT_PTR CALLBACK PageProc(HWND h, UINT m, WPARAM, LPARAM l) {
        if (m == WM_INITDIALOG) {
            // The lParam of WM_INITDIALOG points to the page's PROPSHEETPAGEW, whose own lParam
            // holds the index ShowSheet stored. That is how one procedure serves both pages.
            auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(l);
            int index = static_cast<int>(psp->lParam);
            self->pages[index] = h;
            self->log.push_back("init " + std::to_string(index));
            return TRUE;
        }
        if (m != WM_NOTIFY) return FALSE;
        // Any handle other than pages[0] counts as page 1, so pages[0] must already belong to the
        // current sheet. WM_INITDIALOG sees to that, as it comes before the page's first
        // notification.
        int index = h == self->pages[0] ? 0 : 1;
        auto* n = reinterpret_cast<PSHNOTIFY*>(l);
        LRESULT answer = 0;
        switch (n->hdr.code) {
            case PSN_SETACTIVE:
                self->log.push_back("setactive " + std::to_string(index));
                break;
            case PSN_KILLACTIVE:
                self->log.push_back("killactive " + std::to_string(index));
                answer = self->refuseLeave[index];
                break;
            case PSN_APPLY:
                self->log.push_back("apply " + std::to_string(index) + (n->lParam ? " closing" : ""));
                answer = self->refuseApply[index] ? PSNRET_INVALID_NOCHANGEPAGE : PSNRET_NOERROR;
                break;
            case PSN_RESET:
                self->log.push_back("reset " + std::to_string(index));
                break;
            default:
                return FALSE;
        }
        // The return value TRUE only says that the message was handled; the sheet reads the real
        // answer from DWLP_MSGRESULT. Storing it even when it is 0 replaces the answer left by an
        // earlier refusal.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, answer);
        return TRUE;
    }

    static int CALLBACK SheetCallback(HWND h, UINT m, LPARAM) {
        if (m == PSCB_INITIALIZED) {
            self->sheet = h;
            self->log.push_back("initialized");
            if (self->menuBar) {
                SHMENUBARINFO mbi{};
                // The test chooses this size, to check which structure sizes SHCreateMenuBar
                // accepts.
                mbi.cbSize = self->menuBarSize;
                mbi.hwndParent = h;
                mbi.dwFlags = SHCMBF_EMPTYBAR;
                self->menuBarMade = SHCreateMenuBar(&mbi);
                self->bar = mbi.hwndMB;
            }
        }
        return 0;
    }

    // PropertySheetW does not return until the sheet closes, so RunUntilIdle comes back with the
    // sheet open and the program still waiting inside that call. result and finished change only
    // later, when a test closes the sheet.
    void ShowSheet() {
        ProgramImage image = ProgramImage::Function([this](HINSTANCE instance, LPWSTR, int) {
            PROPSHEETPAGEW psp[2]{};
            const DialogTemplate* templates[] = {&first, &second};
            for (int i = 0; i < 2; ++i) {
                psp[i].dwSize = sizeof(PROPSHEETPAGEW);
                psp[i].dwFlags = PSP_DLGINDIRECT;
                psp[i].hInstance = instance;
                psp[i].pResource = templates[i]->Get();
                psp[i].pfnDlgProc = PageProc;
                psp[i].lParam = i;
                // Without PSP_USETITLE the tab takes the caption of its dialog template, "Images"
                // or "Order".
                if (titles[i]) {
                    psp[i].dwFlags |= PSP_USETITLE;
                    psp[i].pszTitle = titles[i];
                }
            }
            PROPSHEETHEADERW psh{};
            psh.dwSize = sizeof(psh);
            psh.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
            psh.hInstance = instance;
            psh.pszCaption = caption;
            psh.nPages = 2;
            psh.ppsp = psp;
            psh.pfnCallback = SheetCallback;
            result = PropertySheetW(&psh);
            finished = true;
            return 0;
        });
        image.resources = resources;
        device().Install(u"\\Windows\\setup.exe", image);
        device().Start(u"\\Windows\\setup.exe");
        device().RunUntilIdle();
    }

    void TapTab(int index) {
        // The tabs run along the bottom of the sheet, each as wide as its title.
        RECT r = device().Describe(sheet)->rect;
        // At 96 dpi, 20 and 70 pixels from the left fall on the first and second tab, and 10
        // pixels up from the bottom lies inside the 22-pixel strip of tabs.
        int x = r.left + Scaled(index == 0 ? 20 : 70);
        device().Tap(x, r.bottom - Scaled(10));
        device().RunUntilIdle();
    }
    // Converts a length at 96 dpi to device pixels; adding 48, half the divisor, rounds to the
    // nearest. At 192 dpi, 22 gives (4224 + 48) / 96 = 44.
    int Scaled(int k) { return (device().Config().dpi * k + 48) / 96; }

    static inline PropertySheetTest* self = nullptr;
    DialogTemplate first{WS_CHILD | WS_CAPTION, {0, 0, 139, 163}, u"Images", 9};
    DialogTemplate second{WS_CHILD | WS_CAPTION, {0, 0, 139, 163}, u"Order", 9};
    LPCWSTR caption = u"Trelo Setup";
    LPCWSTR titles[2] = {nullptr, nullptr};  // the tabs' own titles, else the templates'
    const SimResourceEntry* resources = nullptr;
    HWND pages[2] = {nullptr, nullptr};
    HWND sheet = nullptr, bar = nullptr;
    // Passed on unchanged as the answer to PSN_KILLACTIVE: nonzero keeps the page from being left.
    LRESULT refuseLeave[2] = {0, 0};
    bool refuseApply[2] = {false, false};
    bool menuBar = false;
    DWORD menuBarSize = sizeof(SHMENUBARINFO);
    BOOL menuBarMade = FALSE;
    std::vector<std::string> log;
    // Starts at a value that is neither the 1 expected after OK nor the 0 expected after a cancel,
    // so a sheet that has not returned cannot pass for either.
    INT_PTR result = -2;
    bool finished = false;
};

TEST_F(PropertySheetTest, TheSheetFillsTheScreenBelowTheTaskbarAndMakesOnlyItsFirstPage) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        DeviceConfig config;
        config.dpi = dpi;
        Boot(config);
        log.clear();
        // Both passes use the same fixture, so a handle left from the first would hide whether
        // this sheet made its second page.
        pages[0] = pages[1] = nullptr;
        ShowSheet();
        ASSERT_NE(sheet, nullptr);
        auto info = device().Describe(sheet);
        EXPECT_EQ(info->title, u"Trelo Setup");
        EXPECT_TRUE(info->exStyle & WS_EX_CAPTIONOKBTN);
        // The taskbar is 26 pixels high at 96 dpi and 52 at 192, and the sheet starts right below
        // it.
        int taskbar = (dpi * 26 + 48) / 96;
        EXPECT_EQ(info->rect, (RECT{0, taskbar, device().ScreenWidth(), device().ScreenHeight()}));
        EXPECT_EQ(device().Foreground(), sheet);
        EXPECT_THAT(log, ElementsAre("init 0", "setactive 0", "initialized"));
        EXPECT_EQ(pages[1], nullptr);
        // The page covers the sheet down to its tabs.
        RECT page = device().Describe(pages[0])->rect;
        EXPECT_EQ(page.top, info->rect.top);
        EXPECT_EQ(page.bottom, info->rect.bottom - Scaled(22));
        Post(sheet, WM_CLOSE);
        device().RunUntilIdle();
        EXPECT_TRUE(finished);
    }
}

TEST_F(PropertySheetTest, ATabMakesItsPageWhenFirstShownAndTheShownPageMayRefuseToLeave) {
    Boot();
    ShowSheet();
    refuseLeave[0] = TRUE;
    TapTab(1);
    EXPECT_EQ(pages[1], nullptr);
    refuseLeave[0] = FALSE;
    log.clear();
    TapTab(1);
    // The shown page is asked first and the new page is made only after it agrees, which is why
    // the refused tap above left pages[1] null.
    EXPECT_THAT(log, ElementsAre("killactive 0", "init 1", "setactive 1"));
    EXPECT_TRUE(device().Describe(pages[1])->visible);
    EXPECT_FALSE(device().Describe(pages[0])->visible);
    EXPECT_EQ(Send(sheet, PSM_GETCURRENTPAGEHWND), reinterpret_cast<LRESULT>(pages[1]));
    log.clear();
    TapTab(0);
    EXPECT_THAT(log, ElementsAre("killactive 1", "setactive 0"));  // made once only
}

TEST_F(PropertySheetTest, OkAsksTheShownPageToLeaveThenEveryMadePageToApply) {
    Boot();
    ShowSheet();
    // With one page made, only that page applies.
    refuseApply[0] = true;
    log.clear();
    Post(sheet, WM_COMMAND, IDOK);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("killactive 0", "apply 0 closing"));
    EXPECT_FALSE(finished);  // a refusal keeps the sheet open

    TapTab(1);
    refuseApply[0] = false;
    refuseLeave[1] = TRUE;
    log.clear();
    Post(sheet, WM_COMMAND, IDOK);
    device().RunUntilIdle();
    // A refusal to leave ends the attempt at once: neither page is asked to apply.
    EXPECT_THAT(log, ElementsAre("killactive 1"));
    EXPECT_FALSE(finished);

    refuseLeave[1] = FALSE;
    refuseApply[1] = true;
    log.clear();
    Post(sheet, WM_COMMAND, IDOK);
    device().RunUntilIdle();
    // Page 0 has already applied when page 1 refuses, and the next OK asks it again. A page must
    // therefore expect more than one PSN_APPLY before the sheet closes.
    EXPECT_THAT(log, ElementsAre("killactive 1", "apply 0 closing", "apply 1 closing"));
    EXPECT_FALSE(finished);

    refuseApply[1] = false;
    log.clear();
    Post(sheet, WM_COMMAND, IDOK);
    device().RunUntilIdle();
    EXPECT_THAT(log, ElementsAre("killactive 1", "apply 0 closing", "apply 1 closing"));
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(device().Eval([&] { return IsWindow(sheet); }));
}

TEST_F(PropertySheetTest, ReturnInAPageConfirmsTheSheetAndEscapeCancelsIt) {
    // The edit control takes the focus, so the keys go to a control inside the page and not to the
    // sheet itself. It has to be added before ShowSheet, which hands the template to the sheet.
    first.Add(u"EDIT", u"", 1005, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, {10, 40, 100, 14});
    for (BYTE key : {BYTE{VK_RETURN}, BYTE{VK_ESCAPE}}) {
        SCOPED_TRACE(key);
        Boot();
        finished = false;
        ShowSheet();
        HWND edit = device().Eval([&] { return GetDlgItem(pages[0], 1005); });
        ASSERT_EQ(device().Focus(), edit);
        log.clear();
        device().KeyDown(key);
        device().KeyUp(key);
        device().RunUntilIdle();
        EXPECT_TRUE(finished);
        if (key == VK_RETURN) {
            EXPECT_THAT(log, ElementsAre("killactive 0", "apply 0 closing"));
            EXPECT_EQ(result, 1);
        } else {
            // Cancelling sends no PSN_KILLACTIVE, so a page has no chance to refuse it.
            EXPECT_THAT(log, ElementsAre("reset 0"));
            EXPECT_EQ(result, 0);
        }
    }
}

TEST_F(PropertySheetTest, ClosingAnyOtherWayIsNoConfirmation) {
    Boot();
    ShowSheet();
    log.clear();
    Post(sheet, WM_CLOSE);
    device().RunUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, 0);
    EXPECT_THAT(log, ElementsAre("reset 0"));
}

TEST_F(PropertySheetTest, AnEmptyMenuBarRunsAlongTheBottomAndTheSheetEndsAboveIt) {
    struct Case {
        DWORD size;
        bool made;
    } cases[] = {{sizeof(SHMENUBARINFO), true}, {36, true}, {12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Boot();
        menuBar = true;
        menuBarSize = c.size;
        // Cleared so that a bar from the previous case cannot satisfy the check below.
        bar = nullptr;
        ShowSheet();
        EXPECT_EQ(menuBarMade, c.made ? TRUE : FALSE);
        RECT s = device().Describe(sheet)->rect;
        if (!c.made) {
            EXPECT_EQ(s.bottom, 320);
            continue;
        }
        ASSERT_NE(bar, nullptr);
        auto info = device().Describe(bar);
        // The bar takes the lowest 26 of the 320 rows, from 294 on. The sheet then ends at 294 and
        // its page at 272, above the 22 rows of tabs.
        EXPECT_EQ(info->rect, (RECT{0, 294, 240, 320}));
        EXPECT_TRUE(info->visible);
        EXPECT_EQ(s.bottom, 294);
        EXPECT_EQ(device().Describe(pages[0])->rect.bottom, 294 - 22);
        Post(sheet, WM_CLOSE);
        device().RunUntilIdle();
        EXPECT_FALSE(device().Eval([&] { return IsWindow(bar); }));  // it went with its sheet
    }
}

TEST_F(PropertySheetTest, TheCaptionAndTabTitlesMayBeIdsOfTheProgramsStringTable) {
    // Block 1 of the string table: "Trelo Setup" at id 1, "Pics" at 2, "Sort" at 3.
    std::vector<uint8_t> block;
    // A string table block holds 16 strings, each a 16-bit length followed by its UTF-16 units.
    // Unused ids still need an entry of length 0, or the later ids would shift.
    for (std::u16string t : {u"", u"Trelo Setup", u"Pics", u"Sort", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"",
                             u""}) {
        block.insert(block.end(), {static_cast<uint8_t>(t.size()), 0});
        for (char16_t c : t) block.insert(block.end(), {static_cast<uint8_t>(c), 0});
    }
    // The entry points into block, and resources points to this table, so both must stay alive and
    // unchanged while the program runs.
    const SimResourceEntry table[] = {{nullptr, 6, nullptr, 1, block.data(), static_cast<unsigned>(block.size())}, {}};
    // The tabs as drawn: the bottom rows of the sheet.
    auto tabs = [&] {
        RECT r = device().Describe(sheet)->rect;
        std::vector<uint32_t> out;
        for (int y = r.bottom - Scaled(22); y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(device().ScreenPixel(x, y));
        return out;
    };
    struct Case {
        const char* what;
        LPCWSTR caption;
        LPCWSTR titles[2];
    } cases[] = {
        {"texts", u"Trelo Setup", {u"Pics", u"Sort"}},
        {"ids", MAKEINTRESOURCEW(1), {MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(3)}},
        {"the templates' captions", u"Trelo Setup", {nullptr, nullptr}},
    };
    std::vector<std::vector<uint32_t>> drawn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        resources = table;
        caption = c.caption;
        titles[0] = c.titles[0];
        titles[1] = c.titles[1];
        ShowSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(device().Describe(sheet)->title, u"Trelo Setup");
        drawn.push_back(tabs());
        Post(sheet, WM_CLOSE);
        device().RunUntilIdle();
    }
    EXPECT_EQ(drawn[1], drawn[0]) << "the tabs read as if given the texts";
    // Different titles must give different pixels; otherwise the equality above could hold with no
    // titles drawn at all.
    EXPECT_NE(drawn[2], drawn[0]);
}

}  // namespace
}  // namespace sim::testing
