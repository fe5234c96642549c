// Pictures of the dialogs and controls, written by `make screenshots-dialogs`
// (TRELO_SCREENSHOTS names the folder); without it these tests do nothing.
#include <cstdlib>
#include <filesystem>

#include "dialog_templates.h"

namespace sim::testing {
namespace {

class DialogScreenshots : public PlatformTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        const char* folder = std::getenv("TRELO_SCREENSHOTS");
        if (!folder) GTEST_SKIP() << "TRELO_SCREENSHOTS is not set";
        out = folder;
        std::filesystem::create_directories(out);
        DeviceConfig config;
        config.dpi = GetParam();
        Boot(config);
    }
    void Shoot(const std::string& name) {
        device().RunUntilIdle();
        std::string path = out + "/" + name + "-" + std::to_string(GetParam()) + ".png";
        ASSERT_TRUE(device().Screenshot(path)) << path;
    }
    void Run(std::function<void(HINSTANCE)> body) {
        program = std::move(body);
        device().Install(u"\\Windows\\shots.exe", ProgramImage::Function([this](HINSTANCE instance, LPWSTR, int) {
            program(instance);
            return 0;
        }));
        device().Start(u"\\Windows\\shots.exe");
        device().RunUntilIdle();
    }
    static INT_PTR CALLBACK Quiet(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

    std::string out;
    std::function<void(HINSTANCE)> program;
};

TEST_P(DialogScreenshots, ASampleDialogWithEveryControlKind) {
    DialogTemplate t(WS_POPUP | WS_VISIBLE, {0, 0, 139, 150}, u"Controls", 9);
    t.Add(u"COMBOBOX", u"", 1030, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, {5, 4, 128, 79});
    t.Add(u"BUTTON", u"Details", 0xFFFF, BS_GROUPBOX, {5, 17, 127, 59});
    t.Add(u"BUTTON", u"Standard image", 1003, BS_AUTOCHECKBOX | WS_TABSTOP, {10, 27, 79, 10});
    t.Add(u"EDIT", u"\\My Documents\\a rather long name.bmp", 1005, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, {10, 40, 103, 14});
    t.Add(u"BUTTON", u"...", 1004, BS_PUSHBUTTON | WS_TABSTOP, {115, 40, 12, 14});
    t.Add(u"STATIC", u"", 1032, SS_BITMAP, {11, 58, 10, 11});
    t.Add(u"BUTTON", u"Use Battery and Memory", 1037, BS_AUTOCHECKBOX | WS_TABSTOP, {27, 57, 99, 10});
    t.Add(u"BUTTON", u"Use system background", 1050, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, {8, 80, 95, 9});
    t.Add(u"BUTTON", u"Show background color", 1051, BS_AUTORADIOBUTTON, {8, 91, 91, 9});
    t.Add(u"LISTBOX", u"", 1040, WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, {5, 103, 80, 30});
    t.Add(u"msctls_updown32", u"Spin1", 1024, UDS_ARROWKEYS, {87, 103, 10, 22});
    t.Add(u"STATIC", u"Red:", 1053, SS_LEFT, {100, 103, 30, 8});
    t.Add(u"EDIT", u"128", 1047, WS_BORDER | WS_TABSTOP, {100, 113, 22, 12});
    t.Add(u"BUTTON", u"Apply", 1016, BS_PUSHBUTTON | WS_TABSTOP, {85, 134, 44, 14});
    t.Add(u"BUTTON", u"Disabled", 1017, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, {5, 134, 74, 14});
    Run([&](HINSTANCE instance) {
        INITCOMMONCONTROLSEX icc{8, 0xFF};
        InitCommonControlsEx(&icc);
        HWND d = CreateDialogIndirectParamW(instance, t.Get(), nullptr, Quiet, 0);
        for (const char16_t* s : {u"Menu", u"OK", u"Close"}) SendDlgItemMessageW(d, 1030, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessageW(d, 1030, CB_SETCURSEL, 0, 0);
        for (const char16_t* s : {u"Menu button", u"OK/Close"}) SendDlgItemMessageW(d, 1040, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessageW(d, 1040, LB_SETCURSEL, 1, 0);
        CheckDlgButton(d, 1037, BST_CHECKED);
        CheckDlgButton(d, 1051, BST_CHECKED);
        EnableWindow(GetDlgItem(d, 1003), FALSE);
        EnableWindow(GetDlgItem(d, 1005), FALSE);
        EnableWindow(GetDlgItem(d, 1004), FALSE);
        void* bits;
        HBITMAP preview = Dib24(19, 26, &bits);
        for (int i = 0; i < 19 * 26; ++i) {
            auto* p = static_cast<uint8_t*>(bits) + (i / 19) * 60 + (i % 19) * 3;
            p[0] = 0x80, p[1] = 0x20, p[2] = static_cast<uint8_t>(i % 19 < 9 ? 0x20 : 0xD0);
        }
        SendDlgItemMessageW(d, 1032, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(preview));
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0))
            if (!IsDialogMessageW(d, &msg)) DispatchMessageW(&msg);
    });
    Shoot("dialog-controls");
    // The combo box's list, dropped by a tap.
    HWND dialog = device().FindWindow(u"Dialog");
    HWND combo = device().Eval([&] { return GetDlgItem(dialog, 1030); });
    RECT r = device().Describe(combo)->rect;
    device().Tap(r.right - 5, (r.top + r.bottom) / 2);
    Shoot("dialog-combo-dropped");
}

TEST_P(DialogScreenshots, TheColourChooser) {
    static COLORREF custom[16];
    for (int i = 0; i < 16; ++i) custom[i] = i < 5 ? RGB(40 * i, 100, 200 - 30 * i) : RGB(255, 255, 255);
    Run([](HINSTANCE) {
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof(cc);
        cc.rgbResult = RGB(0, 128, 64);
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT | CC_ANYCOLOR;
        ChooseColorW(&cc);
    });
    Shoot("color-chooser");
    device().CancelCommonDialog();
    device().RunUntilIdle();
    // Opened in full: the colour's numbers and "Add to Custom Colors".
    Run([](HINSTANCE) {
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof(cc);
        cc.rgbResult = RGB(0, 128, 64);
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT | CC_ANYCOLOR | CC_FULLOPEN;
        ChooseColorW(&cc);
    });
    Shoot("color-chooser-full");
    device().CancelCommonDialog();
    device().RunUntilIdle();
}

TEST_P(DialogScreenshots, TheFileDialog) {
    for (const char16_t* f : {u"\\My Documents\\background.bmp", u"\\My Documents\\menu.bmp", u"\\My Documents\\ok.bmp",
                              u"\\My Documents\\Pictures\\sea.bmp", u"\\My Documents\\notes.txt"})
        device().WriteFile(f, "BM");
    Run([](HINSTANCE) {
        static WCHAR file[MAX_PATH] = u"";
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.lpstrFilter = u"Bitmap(*.bmp)\0*.bmp\0\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrTitle = u"Browse image file";
        ofn.Flags = OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        GetOpenFileNameW(&ofn);
    });
    Shoot("file-dialog");
    device().CancelCommonDialog();
    device().RunUntilIdle();
}

// A message box of each button set, each with another icon.
TEST_P(DialogScreenshots, MessageBoxesOfEveryButtonSet) {
    const struct {
        const char* name;
        UINT type;
        const char16_t* caption;
        const char16_t* text;
    } boxes[] = {
        {"ok", MB_OK | MB_ICONERROR, u"error", u"Image file not found"},
        {"okcancel", MB_OKCANCEL | MB_ICONINFORMATION, u"Trelo Setup",
         u"The bar will use the new settings as soon as they are saved."},
        {"yesno", MB_YESNO | MB_ICONQUESTION, u"Notes", u"Save changes?"},
        {"yesnocancel", MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3, u"Notes",
         u"The note has changed since it was opened. Save the changes before closing it?"},
        {"retrycancel", MB_RETRYCANCEL | MB_ICONWARNING, u"error", u"cannot save settings"},
        {"abortretryignore", MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON2, u"Media Player",
         u"The song could not be read from the storage card."},
    };
    for (const auto& b : boxes) {
        Run([&b](HINSTANCE) { MessageBoxW(nullptr, b.text, b.caption, b.type); });
        Shoot(std::string("message-box-") + b.name);
        device().AnswerMessageBox(IDCANCEL);
        device().RunUntilIdle();
    }
}

// Both common dialogs as the settings tool opens them, over its sheet.
TEST_P(DialogScreenshots, TheCommonDialogsOpenedFromTheSettingsTool) {
    for (const char16_t* f : {u"\\My Documents\\background.bmp", u"\\My Documents\\menu.bmp", u"\\My Documents\\ok.bmp"})
        device().WriteFile(f, "BM");
    InstallSetup();
    device().Start(kSetupPath);
    device().RunUntilIdle();
    HWND sheet = nullptr;
    for (const WindowInfo& w : device().Windows())
        if (w.depth == 0 && w.title == u"Trelo Setup") sheet = w.hwnd;
    ASSERT_NE(sheet, nullptr);
    auto control = [&](int id) {
        for (const WindowInfo& w : device().Windows())
            if (w.visible && w.depth > 1 && device().Eval([&] { return GetDlgCtrlID(w.hwnd); }) == id) return w.hwnd;
        return static_cast<HWND>(nullptr);
    };
    TapWindow(control(1051));  // "Show background color"
    TapWindow(control(1018));  // "Change"
    device().RunUntilIdle();
    Shoot("setup-color-chooser");
    TapWindow(device().Eval([&] { return GetDlgItem(device().CommonDialogs().back().window, 719); }));
    Shoot("setup-color-chooser-full");
    device().CancelCommonDialog();
    device().RunUntilIdle();
    TapWindow(control(1052));  // "Show background image"
    TapWindow(control(1013));  // "..."
    device().RunUntilIdle();
    Shoot("setup-file-dialog");
    device().CancelCommonDialog();
    device().RunUntilIdle();
    Post(sheet, WM_COMMAND, IDCANCEL);
    device().RunUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(Densities, DialogScreenshots, ::testing::Values(96, 192));

}  // namespace
}  // namespace sim::testing
