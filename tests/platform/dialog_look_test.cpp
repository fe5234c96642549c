// What a person sees of dialogs: the dotted focus rectangle on a check
// box's label, and the common dialogs laid out full screen above a menu bar
// of their own, at every density, in portrait and in landscape.
#include <functional>

#include "dialog_templates.h"

namespace sim::testing {
namespace {

class DialogLookTest : public PlatformTest {
protected:
    void Run(std::function<void(HINSTANCE)> body) {
        program = std::move(body);
        device().Install(u"\\Windows\\look.exe", ProgramImage::Function([this](HINSTANCE instance, LPWSTR, int) {
            program(instance);
            return 0;
        }));
        device().Start(u"\\Windows\\look.exe");
        device().RunUntilIdle();
    }
    static INT_PTR CALLBACK Quiet(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }
    uint32_t At(int x, int y) {
        std::vector<uint32_t> screen = device().ScreenPixels();
        return screen[static_cast<size_t>(y * width + x)] & 0xFFFFFF;
    }

    std::function<void(HINSTANCE)> program;
    int width = 240;
};

TEST_F(DialogLookTest, AFocusedCheckBoxShowsTheDottedFocusRectangleRoundItsLabel) {
    Boot();
    DialogTemplate t(WS_POPUP | WS_VISIBLE, {0, 0, 139, 60}, u"Look", 9);
    t.Add(u"BUTTON", u"Tap and Hold Closes", 1001, BS_AUTOCHECKBOX | WS_TABSTOP, {8, 8, 107, 10});
    t.Add(u"BUTTON", u"Standard image", 1002, BS_AUTOCHECKBOX | WS_TABSTOP, {8, 24, 107, 10});
    HWND dialog = nullptr;
    Run([&](HINSTANCE instance) {
        dialog = CreateDialogIndirectParamW(instance, t.Get(), nullptr, Quiet, 0);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0))
            if (!IsDialogMessageW(dialog, &msg)) DispatchMessageW(&msg);
    });
    HWND focused = device().Eval([&] { return GetDlgItem(dialog, 1001); });
    HWND other = device().Eval([&] { return GetDlgItem(dialog, 1002); });
    ASSERT_EQ(device().Focus(), focused);
    // Along the top edge of the frame round the label, dots and gaps take turns.
    RECT f = device().Describe(focused)->rect;
    int label = f.left + 17;  // the mark and its gap at 96 dpi
    bool sawDotted = false;
    for (LONG y = f.top; y < f.bottom && !sawDotted; ++y) {
        int changes = 0;
        for (int x = label + 4; x < label + 40; ++x) changes += At(x, static_cast<int>(y)) != At(x + 1, static_cast<int>(y));
        sawDotted = changes >= 30;
    }
    EXPECT_TRUE(sawDotted) << "a dotted line above or below the label";
    // No light grey box round it, as there was: at most a stray pixel of
    // the text's smoothing has that colour.
    RECT r = device().Describe(focused)->rect;
    int grey = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) grey += At(static_cast<int>(x), static_cast<int>(y)) == 0xC0C0C0u;
    EXPECT_LT(grey, 10);
    // Tab moves the focus, and the dots with it.
    device().KeyDown(VK_TAB);
    device().KeyUp(VK_TAB);
    device().RunUntilIdle();
    EXPECT_EQ(device().Focus(), other);
}

// Both common dialogs, at each density, in portrait and in landscape:
// every control lies on the screen, inside the dialog and above the menu
// bars, and the dialog has a menu bar of its own.
struct Screen {
    int dpi;
    bool landscape;
};

class CommonDialogLayout : public DialogLookTest, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override {
        DeviceConfig config;
        config.dpi = GetParam().dpi;
        int shortSide = 240 * config.dpi / 96, longSide = 320 * config.dpi / 96;
        config.width = GetParam().landscape ? longSide : shortSide;
        config.height = GetParam().landscape ? shortSide : longSide;
        width = config.width;
        Boot(config);
    }
    // The dialog's controls all lie above every menu bar on the screen.
    void ExpectAllReachable(HWND dialog) {
        RECT d = device().Describe(dialog)->rect;
        std::vector<RECT> bars;
        for (const WindowInfo& w : device().Windows())
            if (w.depth == 0 && w.visible && w.className == u"menu_worker") bars.push_back(w.rect);
        EXPECT_FALSE(bars.empty()) << "a menu bar of its own";
        int controls = 0;
        for (const WindowInfo& w : device().Windows()) {
            if (w.parent != dialog || !w.visible) continue;
            ++controls;
            SCOPED_TRACE(Text(w.className) + " \"" + Text(w.title) + "\"");
            EXPECT_GE(w.rect.left, d.left);
            EXPECT_LE(w.rect.right, d.right);
            EXPECT_GE(w.rect.top, d.top);
            EXPECT_LE(w.rect.bottom, d.bottom);
            for (const RECT& bar : bars) EXPECT_LE(w.rect.bottom, bar.top) << "under a menu bar";
        }
        EXPECT_GE(controls, 3);
        for (const RECT& bar : bars) EXPECT_LE(d.bottom, bar.top);
    }
};

TEST_P(CommonDialogLayout, TheColourChooserOpenOrInFullIsWhollyAboveTheMenuBar) {
    static COLORREF custom[16];
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "in full" : "basic");
        Run([full](HINSTANCE) {
            CHOOSECOLORW cc{};
            cc.lStructSize = sizeof(cc);
            cc.lpCustColors = custom;
            cc.Flags = CC_ANYCOLOR | (full ? CC_FULLOPEN : 0);
            ChooseColorW(&cc);
        });
        HWND chooser = device().CommonDialogs().back().window;
        ExpectAllReachable(chooser);
        // Its ok stands in the taskbar, as on every full-screen dialog.
        EXPECT_TRUE(device().Describe(chooser)->exStyle & WS_EX_CAPTIONOKBTN);
        device().CancelCommonDialog();
        device().RunUntilIdle();
    }
}

TEST_P(CommonDialogLayout, TheFileDialogIsWhollyAboveTheMenuBarAndATapOnAFileChoosesIt) {
    for (const char16_t* f : {u"\\My Documents\\sea.bmp", u"\\My Documents\\sky.bmp"}) device().WriteFile(f, "BM");
    static WCHAR file[MAX_PATH];
    static BOOL chosen = -1;
    file[0] = 0;
    Run([](HINSTANCE) {
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.lpstrFilter = u"Bitmap(*.bmp)\0*.bmp\0\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.Flags = OFN_FILEMUSTEXIST;
        chosen = GetOpenFileNameW(&ofn);
    });
    HWND opener = device().CommonDialogs().back().window;
    ExpectAllReachable(opener);
    // One tap with the pen on the second file ("[..]" comes first) chooses it.
    HWND list = device().Eval([&] { return GetDlgItem(opener, 1120); });
    RECT item{};
    device().Eval([&] { return SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item)); });
    RECT l = device().Describe(list)->rect;
    device().Tap(l.left + item.left + 10, l.top + (item.top + item.bottom) / 2);
    device().RunUntilIdle();
    EXPECT_EQ(chosen, TRUE);
    EXPECT_EQ(std::u16string(file), u"\\My Documents\\sky.bmp");
}

INSTANTIATE_TEST_SUITE_P(Screens, CommonDialogLayout,
                         ::testing::Values(Screen{96, false}, Screen{96, true}, Screen{144, false}, Screen{144, true},
                                           Screen{192, false}, Screen{192, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::to_string(info.param.dpi) + (info.param.landscape ? "Landscape" : "Portrait");
                         });

}  // namespace
}  // namespace sim::testing
