// The settings tool as a user meets it: one sheet "Trelo Setup" with four
// pages; confirming saves and tells the bar, a second start brings the
// first sheet forward, and what cannot be read or saved is said.
#include "SetupDlg.h"
#include "resource.h"
#include "setup_fixture.h"

namespace sim::testing {
namespace {

const char* kNoMeter = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=dword:00001000\n";

// Windows some program made under the taskbar (or beside it), each of a
// class of its own, as decoys and as a stand-in for the bar.
struct TaskbarWindows {
    std::vector<std::u16string> childClasses;  // created in this order: the last is walked first
    std::vector<std::u16string> topLevelClasses;
    std::vector<HWND> children, topLevel;
};

ProgramImage TaskbarWindowsImage(TaskbarWindows* w) {
    return ProgramImage::Function([w](HINSTANCE instance, LPWSTR, int) {
        HWND taskbar = FindWindowW(TEXT("HHTaskBar"), nullptr);
        auto make = [&](const std::u16string& cls, HWND parent, DWORD style) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = instance;
            wc.lpszClassName = cls.c_str();
            RegisterClassW(&wc);
            return CreateWindowExW(0, cls.c_str(), TEXT(""), style, 0, 0, 10, 10, parent, nullptr, instance, nullptr);
        };
        for (const auto& cls : w->childClasses) w->children.push_back(make(cls, taskbar, WS_CHILD | WS_VISIBLE));
        for (const auto& cls : w->topLevelClasses) w->topLevel.push_back(make(cls, nullptr, WS_VISIBLE));
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        return 0;
    });
}

class SheetTest : public SetupTest {
protected:
    UINT UpdateMessage() { return device().Eval([] { return RegisterWindowMessageW(TEXT("nuvik_UpdateNotify")); }); }
    int Updates(HWND hwnd) {
        int n = 0;
        for (const MessageRecord& m : device().Messages(hwnd))
            if (m.message == UpdateMessage()) ++n;
        return n;
    }
    // The one message box shown: this text, caption "error", the error icon.
    void ExpectErrorBox(const std::u16string& text) {
        auto boxes = device().MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, u"error");
        EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    }
    void StartTaskbarWindows(TaskbarWindows* w) {
        device().Install(u"\\Windows\\windows.exe", TaskbarWindowsImage(w));
        device().Start(u"\\Windows\\windows.exe");
        device().RunUntilIdle();
        for (HWND h : w->children) device().RecordMessages(h);
        for (HWND h : w->topLevel) device().RecordMessages(h);
    }
};

TEST_F(SheetTest, OpensOnTheImagesPageWithFourTabsAndAnEmptyMenuBar) {
    DWORD pid = BootWithSetup();
    HWND sheet = Sheet();
    ASSERT_NE(sheet, nullptr) << device().DescribeWindows();
    EXPECT_TRUE(device().IsRunning(pid));
    EXPECT_EQ(device().Foreground(), sheet);
    // The first page is Images: its "Use system background" button is shown.
    HWND shown = reinterpret_cast<HWND>(Send(sheet, PSM_GETCURRENTPAGEHWND));
    EXPECT_EQ(WindowText(shown), u"Images");
    EXPECT_NE(Control(IDC_SYSTEM_BACKGROUND), nullptr);
    // The tabs read Images, Buttons, Order, About, in that order.
    std::vector<std::u16string> captions;
    for (int page = 0; page < 4; ++page) {
        ShowPage(page);
        captions.push_back(WindowText(reinterpret_cast<HWND>(Send(sheet, PSM_GETCURRENTPAGEHWND))));
    }
    EXPECT_EQ(captions, (std::vector<std::u16string>{u"Images", u"Buttons", u"Order", u"About"}));
    // The menu bar the sheet made for itself has no buttons: nothing but its own window.
    bool menuBar = false;
    for (const WindowInfo& w : device().Windows())
        if (w.pid == pid && w.depth == 0 && w.hwnd != sheet && w.visible) menuBar = true;
    EXPECT_TRUE(menuBar) << device().DescribeWindows();
}

TEST_F(SheetTest, ConfirmingWithoutABarSavesAndEndsWithoutAMessage) {
    DWORD pid = BootWithSetup();
    ASSERT_TRUE(SheetOpen());
    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(device().ExitCode(pid), std::optional<DWORD>(0));
    EXPECT_TRUE(device().MessageBoxes().empty());
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1080));
    EXPECT_EQ(Value(kTreloKey, "Order"), std::optional<std::vector<uint8_t>>({0, 1}));
}

TEST_F(SheetTest, ClosingOtherwiseSavesNothing) {
    DWORD pid = BootWithSetup(kNoMeter);
    Post(Sheet(), WM_COMMAND, IDCANCEL);
    device().RunUntilIdle();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(device().ExitCode(pid), std::optional<DWORD>(0));
    EXPECT_FALSE(Value(kTreloKey, "Order"));
    EXPECT_FALSE(Value(kTreloKey, "bgCustom"));
}

TEST_F(SheetTest, ConfirmingWithoutOpeningTheOrderPageWritesTheLoadedOrderBack) {
    BootWithSetup("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"Order\"=hex:01,00\n");
    ShowPage(1);
    ShowPage(3);
    Confirm();
    EXPECT_EQ(Value(kTreloKey, "Order"), std::optional<std::vector<uint8_t>>({1, 0}));
}

TEST_F(SheetTest, ASecondStartBringsTheFirstSheetForwardAndEnds) {
    Boot();
    InstallSetup();
    FakeProgram notes{u"Notes", u"Notes"};
    device().Install(u"\\Windows\\notes.exe", FakeProgramImage(&notes));
    DWORD first = StartSetup();
    HWND sheet = Sheet();
    ASSERT_NE(sheet, nullptr);
    device().Start(u"\\Windows\\notes.exe");
    device().RunUntilIdle();
    ASSERT_NE(device().Foreground(), sheet);

    DWORD second = StartSetup();
    EXPECT_EQ(device().ExitCode(second), std::optional<DWORD>(0));
    EXPECT_TRUE(device().IsRunning(first));
    EXPECT_EQ(device().Foreground(), sheet);
    int sheets = 0;
    for (const WindowInfo& w : device().Windows())
        if (w.depth == 0 && w.title == u"Trelo Setup") ++sheets;
    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(device().MessageBoxes().empty());
}

TEST_F(SheetTest, AnyWindowTitledTreloSetupCountsAsTheFirst) {
    Boot();
    InstallSetup();
    FakeProgram other{u"SomeDialog", u"Trelo Setup"};
    device().Install(u"\\Windows\\other.exe", FakeProgramImage(&other));
    device().Start(u"\\Windows\\other.exe");
    FakeProgram notes{u"Notes", u"Notes"};
    device().Install(u"\\Windows\\notes.exe", FakeProgramImage(&notes));
    device().Start(u"\\Windows\\notes.exe");
    device().RunUntilIdle();
    HWND impostor = Sheet();
    ASSERT_NE(impostor, nullptr);

    DWORD pid = StartSetup();
    EXPECT_EQ(device().ExitCode(pid), std::optional<DWORD>(0));
    EXPECT_EQ(device().Foreground(), impostor);
    // Nothing was loaded or saved.
    EXPECT_FALSE(device().Registry().KeyExists(kTreloKey));
}

TEST_F(SheetTest, OnlyTheTaskbarsChildOfClassNuvikClassIsNotified) {
    Boot();
    InstallSetup();
    // The bar's stand-in is created first, so the decoys come first in the walk.
    TaskbarWindows windows{{u"NuvikClass", u"nuvikclass", u"Nuvik-Class", u"NuvikClass2", u"NuvikClas"},
                           {u"NuvikClass"}};
    StartTaskbarWindows(&windows);
    setupPid_ = StartSetup();
    Confirm();
    ASSERT_FALSE(SheetOpen());
    EXPECT_EQ(Updates(windows.children[0]), 1);
    for (size_t i = 1; i < windows.children.size(); ++i)
        EXPECT_EQ(Updates(windows.children[i]), 0) << Text(windows.childClasses[i]);
    EXPECT_EQ(Updates(windows.topLevel[0]), 0) << "a NuvikClass window outside the taskbar";
}

TEST_F(SheetTest, ANuvikClassWindowOutsideTheTaskbarIsLeftAlone) {
    Boot();
    InstallSetup();
    TaskbarWindows windows{{u"Other"}, {u"NuvikClass"}};
    StartTaskbarWindows(&windows);
    setupPid_ = StartSetup();
    Confirm();
    EXPECT_EQ(Updates(windows.topLevel[0]), 0);
    EXPECT_EQ(Updates(windows.children[0]), 0);
    EXPECT_TRUE(device().MessageBoxes().empty());
}

TEST_F(SheetTest, SettingsThatCannotBeReadAreSaidAndNoSheetShows) {
    Boot();
    InstallSetup();
    device().FailNext(Fault::RegistryOpen, 1);
    DWORD pid = StartSetup();
    EXPECT_FALSE(SheetOpen());
    ASSERT_NO_FATAL_FAILURE(ExpectErrorBox(u"cannot read settings"));
    EXPECT_EQ(device().MessageBoxes()[0].owner, nullptr);
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(pid), std::optional<DWORD>(0));
    EXPECT_FALSE(Value(kTreloKey, "DisplayItems"));
}

// The store refuses the save as ok is tapped: the user is told, and the
// sheet stays with what they entered, so that ok tries again; nothing is
// said to the bar until the settings are saved.
TEST_F(SheetTest, ASaveThatFailsOnOkKeepsTheSheetAndWhatWasEnteredForAnotherTry) {
    Boot();
    InstallSetup();
    TaskbarWindows windows{{u"NuvikClass"}, {}};
    StartTaskbarWindows(&windows);
    DWORD pid = setupPid_ = StartSetup();
    TapWindow(Control(IDC_BACKGROUND_COLOR));
    HWND red = Control(IDC_RED);
    TapWindow(red);
    Send(red, EM_SETSEL, 0, -1);
    for (char16_t c : std::u16string(u"200")) Post(red, WM_CHAR, c);
    device().RunUntilIdle();

    device().FailNext(Fault::RegistryWrite, 1);
    Confirm();
    ASSERT_TRUE(SheetOpen());
    ASSERT_NO_FATAL_FAILURE(ExpectErrorBox(u"cannot save settings"));
    EXPECT_EQ(device().MessageBoxes()[0].owner, Sheet());
    EXPECT_FALSE(Number("bgType"));
    EXPECT_EQ(Updates(windows.children[0]), 0);
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_EQ(WindowText(Control(IDC_RED)), u"200");

    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(device().ExitCode(pid), std::optional<DWORD>(0));
    EXPECT_EQ(Number("bgType"), std::optional<DWORD>(1));
    EXPECT_EQ(Number("bgColor").value_or(0) & 0xFF, 200u);
    EXPECT_EQ(Updates(windows.children[0]), 1);
    EXPECT_EQ(device().MessageBoxes().size(), 1u);
}

// "Apply" on a page: the sheet saves and notifies, and says so when the
// save fails (then the bar is left alone). Run as a program of its own over
// a sheet that is not shown, so that no page has a window to apply.
TEST_F(SheetTest, ApplyWhoseSaveFailsSaysSoAndDoesNotNotify) {
    Boot();
    TaskbarWindows windows{{u"NuvikClass"}, {}};
    StartTaskbarWindows(&windows);
    device().Install(u"\\Windows\\apply.exe", ProgramImage::Function([this](HINSTANCE, LPWSTR, int) {
                         CSetupDlg sheet;
                         if (!sheet.LoadSetupSettings()) return 1;
                         device().FailNext(Fault::RegistryWrite, 1);
                         sheet.ApplyAndNotify(nullptr);  // the save fails
                         sheet.ApplyAndNotify(nullptr);  // the save succeeds
                         return 0;
                     }));
    DWORD pid = device().Start(u"\\Windows\\apply.exe");
    device().RunUntilIdle();
    ASSERT_NO_FATAL_FAILURE(ExpectErrorBox(u"cannot save settings"));
    EXPECT_EQ(Updates(windows.children[0]), 0);

    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_EQ(Updates(windows.children[0]), 1);
    EXPECT_EQ(device().ExitCode(pid), std::optional<DWORD>(0));
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1080));
}

}  // namespace
}  // namespace sim::testing
