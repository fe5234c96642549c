// The colour chooser and the file-open dialog, worked by the pen and
// answered by the driver.
#include "dialog_templates.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

// A test starts a program that blocks inside a modal dialog, works that dialog from outside by pen
// or driver, then reads what the call left in the fixture. The structures and buffers are members
// because the dialog holds pointers into them long after Run has returned.
class CommonDialogsTest : public PlatformTest {
protected:
    // Hook is a static function and gets no fixture pointer, so the running test has to be
    // published here before a chooser with a hook opens.
    void SetUp() override { self = this; }

    // A program that runs `body` on its thread, once, and records that it ended.
    void Run(std::function<void()> body) {
        // Kept in a member because the installed program captures only `this`. Whatever the body
        // captures by reference must live until the dialog has ended.
        program = std::move(body);
        device().Install(u"\\Windows\\chooser.exe", ProgramImage::Function([this](HINSTANCE, LPWSTR, int) {
            program();
            // Reached only when the body returns, so it stays false while a dialog is up. Run
            // never clears it: a test that runs a second program must reset it first, or the old
            // true would pass its check.
            finished = true;
            return 0;
        }));
        device().Start(u"\\Windows\\chooser.exe");
        // Idle includes a program waiting in its dialog, so Run normally returns with the dialog
        // still open.
        device().RunUntilIdle();
    }
    // The newest dialog's window. Answered dialogs keep their entry, as the checks of `confirmed`
    // after closing rely on, so a non-null result does not prove that a dialog is still open.
    HWND Window() {
        auto all = device().CommonDialogs();
        return all.empty() ? nullptr : all.back().window;
    }

    // WM_INITDIALOG carries the address of the caller's structure. Comparing addresses proves that
    // the hook gets the caller's own structure and not a copy; returning 0 leaves every message to
    // the dialog.
    static UINT_PTR CALLBACK Hook(HWND, UINT m, WPARAM, LPARAM l) {
        if (m == WM_INITDIALOG) self->hookSawInit = reinterpret_cast<CHOOSECOLORW*>(l) == &self->cc;
        return 0;
    }

    static inline CommonDialogsTest* self = nullptr;
    std::function<void()> program;
    bool finished = false;
    // Survives from one Run to the next within a test: a second body that sets only rgbResult
    // reuses the size, flags and custom colours of the first.
    CHOOSECOLORW cc{};
    COLORREF custom[16] = {};
    // Starts as neither TRUE nor FALSE, so a call that never returned cannot pass for a result.
    BOOL chosen = -1;
    bool hookSawInit = false;
};

TEST_F(CommonDialogsTest, TheColourChooserStartsAtTheGivenColourAndReturnsTheTappedOne) {
    Boot();
    // Gives each box its own colour; box 15 becomes RGB(240, 0, 15).
    for (int i = 0; i < 16; ++i) custom[i] = RGB(16 * i, 0, 255 - 16 * i);
    Run([this] {
        // Nine fields of four bytes. Other tests pass sizeof(cc), which is larger where pointers
        // take eight bytes, so the chooser must accept both sizes.
        cc.lStructSize = 36;  // as programs built for the device give it
        cc.rgbResult = RGB(32, 64, 128);
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT | CC_ANYCOLOR | CC_ENABLEHOOK;
        cc.lpfnHook = Hook;
        chosen = ChooseColorW(&cc);
    });
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(hookSawInit);
    auto info = device().CommonDialogs().back();
    EXPECT_EQ(info.kind, CommonDialogInfo::Kind::Color);
    EXPECT_EQ(info.flags, static_cast<DWORD>(CC_RGBINIT | CC_ANYCOLOR | CC_ENABLEHOOK));
    EXPECT_EQ(device().Foreground(), window);
    // The sample shows the first colour; the custom colours are the caller's.
    RECT r = device().Describe(window)->rect;
    bool sawSample = false, sawCustom = false;
    std::vector<uint32_t> screen = device().ScreenPixels();
    for (uint32_t p : screen) {
        // Screen pixels are 0xRRGGBB while a COLORREF is 0xBBGGRR: RGB(32, 64, 128) is 0x804020 as
        // a COLORREF and 0x204080 here.
        sawSample = sawSample || p == 0x204080u;
        sawCustom = sawCustom || p == 0xF0000Fu;  // custom colour 15: red 240, blue 15
    }
    EXPECT_TRUE(sawSample);
    EXPECT_TRUE(sawCustom);
    // The pen picks the first basic colour (light red), then ok confirms.
    int margin = 6, line = 13, gap = 3;
    // Ten pixels in from the left and 6 + 13 + 3 + 4 = 26 down: past the margin, the label line
    // and the gap, four pixels inside the first box.
    device().Tap(r.left + margin + 4, r.top + margin + line + gap + 4);
    device().RunUntilIdle();
    HWND ok = device().Eval([&] { return GetDlgItem(window, IDOK); });
    RECT b = device().Describe(ok)->rect;
    device().Tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    device().RunUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(chosen, TRUE);
    EXPECT_EQ(cc.rgbResult, RGB(255, 128, 128));
    EXPECT_TRUE(device().CommonDialogs().back().confirmed);
}

TEST_F(CommonDialogsTest, TheDriverAnswersOrCancelsTheChooser) {
    Boot();
    Run([this] {
        cc.lStructSize = sizeof(cc);
        cc.lpCustColors = custom;
        chosen = ChooseColorW(&cc);
    });
    device().AnswerColorDialog(RGB(1, 2, 3));
    device().RunUntilIdle();
    EXPECT_EQ(chosen, TRUE);
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));

    finished = false;
    Run([this] {
        // A colour used nowhere else in the test, so finding it again after the cancel shows that
        // rgbResult was left alone.
        cc.rgbResult = RGB(9, 9, 9);
        chosen = ChooseColorW(&cc);
    });
    device().CancelCommonDialog();
    device().RunUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(chosen, FALSE);
    EXPECT_EQ(cc.rgbResult, RGB(9, 9, 9));
    // Zero tells a cancel from a failure, since ChooseColorW returns FALSE for both.
    EXPECT_EQ(device().Eval([] { return CommDlgExtendedError(); }), 0u);
    EXPECT_FALSE(device().CommonDialogs().back().confirmed);
    // A wrong size is refused at once.
    DWORD error = 0;
    // Called without Run because no dialog should open. The copy keeps cc intact, and the error is
    // read in the same Eval, before another dialog call can replace it.
    BOOL bad = device().Eval([&] {
        CHOOSECOLORW wrong = cc;
        wrong.lStructSize = 20;
        BOOL r = ChooseColorW(&wrong);
        error = CommDlgExtendedError();
        return r;
    });
    EXPECT_FALSE(bad);
    EXPECT_EQ(error, static_cast<DWORD>(CDERR_STRUCTSIZE));
}

// The chooser's extended part: its controls (ids as the platform's chooser numbers them).
constexpr int kRed = 706, kGreen = 707, kBlue = 708, kAdd = 712, kMix = 719;

TEST_F(CommonDialogsTest, TheExtendedPartOpensWithFullOpenOrItsButtonUnlessPrevented) {
    struct Case {
        DWORD flags;
        bool openAtFirst;
        bool buttonEnabled;  // "Define Custom Colors >>", which shows while the part is closed
        // Also true for the rows that start open, where nothing is tapped. In the last row the
        // part is open although its button is disabled: CC_PREVENTFULLOPEN stops the button, not
        // CC_FULLOPEN.
        bool openAfterTap;
    } cases[] = {
        {0, false, true, true},
        {CC_FULLOPEN, true, true, true},
        {CC_PREVENTFULLOPEN, false, false, false},
        {CC_FULLOPEN | CC_PREVENTFULLOPEN, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Boot();
        finished = false;
        Run([this, &c] {
            // Cleared so that no flag or colour from the previous case carries over.
            cc = CHOOSECOLORW{};
            cc.lStructSize = sizeof(cc);
            cc.lpCustColors = custom;
            cc.Flags = c.flags;
            chosen = ChooseColorW(&cc);
        });
        HWND window = Window();
        auto item = [&](int id) { return device().Eval([&] { return GetDlgItem(window, id); }); };
        auto shown = [&](int id) { return device().Describe(item(id))->visible; };
        for (int id : {kRed, kGreen, kBlue, kAdd}) EXPECT_EQ(shown(id), c.openAtFirst) << id;
        // The button gives way to the part it opens, so exactly one of the two is visible.
        EXPECT_EQ(shown(kMix), !c.openAtFirst);
        HWND mix = item(kMix);
        EXPECT_EQ(device().Eval([&] { return IsWindowEnabled(mix); }) != FALSE, c.buttonEnabled);
        // The tap is made even when the button is disabled; the CC_PREVENTFULLOPEN row needs it to
        // show that nothing opens.
        if (!c.openAtFirst) {
            RECT b = device().Describe(item(kMix))->rect;
            device().Tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
            device().RunUntilIdle();
        }
        EXPECT_EQ(shown(kAdd), c.openAfterTap);
        // Only the row without flags gets here: the part was closed and the tap opened it.
        if (c.openAfterTap && !c.openAtFirst) {
            EXPECT_FALSE(shown(kMix));
            EXPECT_EQ(device().Focus(), item(kRed)) << "the red number takes the focus";
        }
        // Ends the program before the next case boots again, and before `c`, which its body refers
        // to, goes out of scope.
        device().CancelCommonDialog();
        device().RunUntilIdle();
        EXPECT_TRUE(finished);
    }
}

TEST_F(CommonDialogsTest, AddingToTheCustomColoursFillsTheChosenBoxAndTheCallersArrayAtOnce) {
    Boot();
    // White marks the boxes nobody has filled, so a colour landing in the wrong box shows up in
    // the final comparison.
    for (COLORREF& c : custom) c = RGB(255, 255, 255);
    Run([this] {
        cc.lStructSize = 36;
        cc.rgbResult = RGB(32, 64, 128);
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT | CC_ANYCOLOR | CC_FULLOPEN;
        chosen = ChooseColorW(&cc);
    });
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    RECT w = device().Describe(window)->rect;
    auto item = [&](int id) { return device().Eval([&] { return GetDlgItem(window, id); }); };
    auto tapItem = [&](int id) {
        RECT b = device().Describe(item(id))->rect;
        device().Tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        device().RunUntilIdle();
    };
    // The boxes at 96 dpi: 18 pixels with gaps of 3, six rows of basic colours then two of custom ones.
    int margin = 6, line = 13, gap = 3, pitch = 21;
    // Boxes lie eight to a row, and 10 pixels in is well inside one of 18. Basic boxes start 6 +
    // 13 + 3 = 22 below the window's top, custom ones 6 * 21 + 3 + 13 + 3 = 145 lower. Custom box
    // 5 is thus tapped at x = 6 + 5 * 21 + 10 = 121, y = 167 + 10 = 177.
    auto tapBox = [&](bool customBox, int i) {
        int top = w.top + margin + line + gap + (customBox ? 6 * pitch + gap + line + gap : 0);
        device().Tap(w.left + margin + (i % 8) * pitch + 10, top + (i / 8) * pitch + 10);
        device().RunUntilIdle();
    };
    auto numbers = [&] {
        std::vector<std::u16string> out;
        for (int id : {kRed, kGreen, kBlue})
            out.push_back(device().Eval([&] {
                WCHAR text[8] = {0};
                GetDlgItemTextW(window, id, text, 8);
                return std::u16string(text);
            }));
        return out;
    };
    EXPECT_THAT(numbers(), ElementsAre(u"32", u"64", u"128"));

    tapItem(kAdd);  // into the first box, and the caller's array, before any ok
    EXPECT_EQ(custom[0], RGB(32, 64, 128));
    tapBox(true, 5);  // a white box: the colour, and the box the next colour goes into
    EXPECT_THAT(numbers(), ElementsAre(u"255", u"255", u"255"));
    Send(item(kRed), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"10"));
    Send(item(kGreen), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"20"));
    Send(item(kBlue), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"300"));
    EXPECT_THAT(numbers(), ElementsAre(u"10", u"20", u"255")) << "above 255 is 255";
    tapItem(kAdd);
    // Changes the current colour but not the box to fill next, which stays 6 after box 5 was
    // filled.
    tapBox(false, 0);  // the first basic colour
    tapItem(kAdd);     // into the box after the last one filled
    tapItem(IDOK);
    EXPECT_TRUE(finished);
    EXPECT_EQ(chosen, TRUE);
    EXPECT_EQ(cc.rgbResult, RGB(255, 128, 128));
    std::vector<COLORREF> expected(16, RGB(255, 255, 255));
    expected[0] = RGB(32, 64, 128);
    expected[5] = RGB(10, 20, 255);
    expected[6] = RGB(255, 128, 128);
    // Comparing the whole array also proves that the other 13 boxes are still white.
    EXPECT_EQ(std::vector<COLORREF>(custom, custom + 16), expected);

    // What was added stays added when the chooser is cancelled afterwards.
    finished = false;
    // The flags from the first run still hold, so the chooser opens in full, with its add button
    // in reach, and starts at RGB(1, 2, 3).
    Run([this] {
        cc.rgbResult = RGB(1, 2, 3);
        chosen = ChooseColorW(&cc);
    });
    // The helpers capture `window` by reference, so this assignment points them at the new dialog.
    window = Window();
    tapItem(kAdd);
    device().CancelCommonDialog();
    device().RunUntilIdle();
    EXPECT_EQ(chosen, FALSE);
    // A new chooser fills from the first box again, over the colour added there earlier.
    EXPECT_EQ(custom[0], RGB(1, 2, 3));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
}

class FileDialogTest : public CommonDialogsTest {
protected:
    // Leaves the dialog open with `first` as its starting name, which must fit in `file` because
    // lstrcpyW checks no length. `maxFile` is only what the dialog is told, and may be less than
    // the real buffer.
    void OpenDialog(const std::u16string& first = u"", DWORD maxFile = MAX_PATH) {
        Run([this, first, maxFile] {
            // Pairs of description and pattern, each ended by a zero, with an empty string closing
            // the list.
            static const WCHAR filter[] = u"Bitmap(*.bmp)\0*.bmp\0\0";
            lstrcpyW(file, first.c_str());
            ofn = OPENFILENAMEW{};
            // Eighteen four-byte fields and two 16-bit offsets: 72 + 4 = 76.
            ofn.lStructSize = 76;
            ofn.lpstrFilter = filter;
            ofn.lpstrFile = file;
            ofn.nMaxFile = maxFile;
            ofn.lpstrTitle = u"Browse image file";
            ofn.Flags = OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
            // Given as a pattern, yet "missing" must become "missing.bmp", so the dialog has to
            // drop the "*." part.
            ofn.lpstrDefExt = u"*.bmp";
            chosen = GetOpenFileNameW(&ofn);
            error = CommDlgExtendedError();
        });
    }
    std::vector<std::u16string> Listed() {
        HWND list = device().Eval([&] { return GetDlgItem(Window(), 1120); });
        std::vector<std::u16string> out;
        LRESULT n = Send(list, LB_GETCOUNT);
        for (LRESULT i = 0; i < n; ++i) {
            WCHAR text[MAX_PATH];
            Send(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    // The row's rectangle is relative to the list, so the list's screen position is added. Nothing
    // scrolls here: the row must already be in view.
    void TapItem(int index) {
        HWND list = device().Eval([&] { return GetDlgItem(Window(), 1120); });
        RECT item{};
        Send(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        RECT r = device().Describe(list)->rect;
        device().Tap(r.left + item.left + 10, r.top + (item.top + item.bottom) / 2);
        device().RunUntilIdle();
    }
    void TapOk() {
        HWND ok = device().Eval([&] { return GetDlgItem(Window(), IDOK); });
        RECT b = device().Describe(ok)->rect;
        device().Tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        device().RunUntilIdle();
    }

    WCHAR file[MAX_PATH] = {0};
    OPENFILENAMEW ofn{};
    DWORD error = 0;
};

TEST_F(FileDialogTest, ItListsFoldersAndMatchingFilesAndReturnsTheOneTapped) {
    Boot();
    device().WriteFile(u"\\My Documents\\sky.bmp", "BM");
    device().WriteFile(u"\\My Documents\\notes.txt", "x");
    device().WriteFile(u"\\My Documents\\Pictures\\Sea.BMP", "BM");
    OpenDialog();
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(device().Describe(Window())->title, u"Browse image file");
    // No folder was given, and the listing starts in My Documents. Folders come in brackets ahead
    // of files, and notes.txt is filtered out; below, Sea.BMP shows that the pattern ignores case.
    EXPECT_THAT(Listed(), ElementsAre(u"[..]", u"[Pictures]", u"sky.bmp"));
    TapItem(1);  // into the folder
    EXPECT_THAT(Listed(), ElementsAre(u"[..]", u"Sea.BMP"));
    TapItem(1);  // a tap on a file chooses it, as on the device
    EXPECT_TRUE(finished);
    EXPECT_EQ(chosen, TRUE);
    EXPECT_EQ(std::u16string(file), u"\\My Documents\\Pictures\\Sea.BMP");
    // "\My Documents\" is 14 characters and "Pictures\" 9, so the name starts at 23; "Sea." adds
    // 4, which puts the extension at 27.
    EXPECT_EQ(ofn.nFileOffset, 23);
    EXPECT_EQ(ofn.nFileExtension, 27);
}

TEST_F(FileDialogTest, ANameWithoutExtensionGetsTheDefaultOneAndMustExist) {
    Boot();
    device().WriteFile(u"\\My Documents\\sky.bmp", "BM");
    OpenDialog();
    device().AnswerFileDialog(u"missing");
    device().RunUntilIdle();
    // A missing file does not end the dialog: it stays open behind the message box and takes the
    // second name once the box is answered.
    EXPECT_FALSE(finished);
    auto boxes = device().MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, u"missing.bmp\nFile not found.\nCheck the file name and try again.");
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    device().AnswerFileDialog(u"sky");
    device().RunUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(chosen, TRUE);
    EXPECT_EQ(std::u16string(file), u"\\My Documents\\sky.bmp");
}

TEST_F(FileDialogTest, TheFirstNameOpensItsFolderAndATooSmallBufferIsReported) {
    Boot();
    device().WriteFile(u"\\Windows\\pic.bmp", "BM");
    OpenDialog(u"\\Windows\\pic.bmp", 10);
    // The name field shows the file name alone; the folder part of the starting path only chose
    // the folder.
    HWND name = device().Eval([&] { return GetDlgItem(Window(), 1152); });
    WCHAR text[32];
    Send(name, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"pic.bmp");
    TapOk();
    EXPECT_TRUE(finished);
    EXPECT_EQ(chosen, FALSE);
    EXPECT_EQ(error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // "\Windows\" is 9 characters and "pic.bmp" 7, which with the terminator makes 17, more than
    // the 10 allowed.
    EXPECT_EQ(file[0], 17);  // the size it needs, terminator included

    finished = false;
    OpenDialog();
    device().CancelCommonDialog();
    device().RunUntilIdle();
    EXPECT_EQ(chosen, FALSE);
    // The earlier FNERR_BUFFERTOOSMALL must not linger: a plain cancel reports no error.
    EXPECT_EQ(error, 0u);
}

}  // namespace
}  // namespace sim::testing
