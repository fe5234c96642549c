// The framework's property sheet, through its sample program: a sheet of two
// pages whose values live in the registry, worked with the pen. The sheet's
// caption is a text of the program's string table.
#include <string>

#include "afxdlgs.h"
#include "afxwin.h"
#include "device_fixture.h"
#include "sim/resource_table.h"
#include "registry/registry.h"

namespace sim::testing {
namespace {

const std::u16string kSamplePath = u"\\Windows\\AfxSample.exe";
const char* kSampleKey = "HKEY_CURRENT_USER\\Software\\AfxSample";
constexpr int kCount = 1001, kRefuseLeave = 1002, kDouble = 1003;
constexpr int kChoice = 1101, kRefuseApply = 1102, kSpin = 1104, kSteps = 1105;

class FrameworkSheetTest : public DeviceTest {
protected:
    void StartSample(const char* registry = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\AfxSample]\n"
                                            "\"Count\"=dword:00000005\n\"Choice\"=dword:00000001\n") {
        Boot({.registryText = registry});
        device().Install(kSamplePath, ProgramImage::Module(AFX_SAMPLE_PATH));
        pid_ = device().Start(kSamplePath);
        device().RunUntilIdle();
        for (const WindowInfo& w : device().Windows())
            if (w.depth == 0 && w.title == u"Sample Sheet" && w.pid == pid_) sheet_ = w.hwnd;
    }
    // The control of whichever page has it.
    HWND Control(int id) {
        for (const WindowInfo& w : device().Windows())
            if (w.pid == pid_ && w.depth > 0 && device().Eval([&] { return GetDlgCtrlID(w.hwnd); }) == id) return w.hwnd;
        return nullptr;
    }
    // The ok button in the title: the shell sends the sheet IDOK.
    void Confirm() {
        Post(sheet_, WM_COMMAND, IDOK);
        device().RunUntilIdle();
    }
    HWND GetParentOf(HWND hwnd) { return device().Eval([&] { return GetParent(hwnd); }); }
    bool SheetOpen() { return device().Eval([&] { return IsWindow(sheet_); }) != FALSE; }
    std::optional<DWORD> Number(const char* name) {
        auto v = device().Registry().Get(kSampleKey, name);
        if (!v || v->data.size() != 4) return std::nullopt;
        return static_cast<DWORD>(v->data[0] | v->data[1] << 8 | v->data[2] << 16 | v->data[3] << 24);
    }

    DWORD pid_ = 0;
    HWND sheet_ = nullptr;
};

TEST_F(FrameworkSheetTest, ConfirmingSavesWhatTheShownPageHoldsAndLeavesTheOtherAlone) {
    StartSample();
    ASSERT_NE(sheet_, nullptr) << device().DescribeWindows();
    EXPECT_EQ(WindowText(Control(kCount)), u"5");
    // Only the first page has been shown.
    EXPECT_EQ(Control(kChoice), nullptr);

    // "Double" reaches its handler through the page's message map.
    TapWindow(Control(kDouble));
    EXPECT_EQ(WindowText(Control(kCount)), u"10");

    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Number("Result"), std::optional<DWORD>(IDOK));
    EXPECT_EQ(Number("Count"), std::optional<DWORD>(10));
    EXPECT_EQ(Number("Choice"), std::optional<DWORD>(1));  // never shown: never applied
    EXPECT_EQ(device().ExitCode(pid_), std::optional<DWORD>(0));
}

TEST_F(FrameworkSheetTest, APageThatRefusesToBeLeftKeepsTheSheetOpen) {
    StartSample();
    ASSERT_NE(sheet_, nullptr);
    TapWindow(Control(kRefuseLeave));
    Confirm();
    EXPECT_TRUE(SheetOpen());
    EXPECT_EQ(Number("Result"), std::nullopt);

    TapWindow(Control(kRefuseLeave));
    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Number("Result"), std::optional<DWORD>(IDOK));
}

TEST_F(FrameworkSheetTest, ACountThatIsNotAWholeNumberIsRefusedAndTheSheetStays) {
    StartSample();
    ASSERT_NE(sheet_, nullptr);
    HWND count = Control(kCount);
    device().Call([&] { SetWindowTextW(count, u"12x"); });
    Confirm();
    auto boxes = device().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The program's string table words the framework's message its own way.
    EXPECT_EQ(boxes[0].text, u"The count must be a whole number.");
    EXPECT_EQ(boxes[0].caption, u"AfxSample");
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_TRUE(SheetOpen());
    EXPECT_EQ(Number("Result"), std::nullopt);

    device().Call([&] { SetWindowTextW(count, u"3"); });
    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Number("Count"), std::optional<DWORD>(3));
}

TEST_F(FrameworkSheetTest, EveryPageWithAWindowAppliesAndAnyRefusalKeepsTheSheetOpen) {
    StartSample();
    ASSERT_NE(sheet_, nullptr);
    HWND count = Control(kCount);
    device().Call([&] { SetWindowTextW(count, u"4"); });
    Send(sheet_, PSM_SETCURSEL, 1, 0);  // the second tab
    device().RunUntilIdle();
    ASSERT_NE(Control(kChoice), nullptr);

    // The page's map: the combo box choice and the up-down control's step.
    Send(Control(kChoice), CB_SETCURSEL, 2);
    Send(GetParentOf(Control(kChoice)), WM_COMMAND, MAKEWPARAM(kChoice, CBN_SELCHANGE),
         reinterpret_cast<LPARAM>(Control(kChoice)));
    EXPECT_EQ(WindowText(GetParentOf(Control(kChoice))), u"Choices changed");
    TapWindow(Control(kSpin), -4);  // the upper arrow
    EXPECT_EQ(WindowText(Control(kSteps)), u"-1");

    TapWindow(Control(kRefuseApply));
    Confirm();
    EXPECT_TRUE(SheetOpen());
    EXPECT_EQ(Number("Result"), std::nullopt);

    TapWindow(Control(kRefuseApply));
    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Number("Count"), std::optional<DWORD>(4));  // the first page applied too
    EXPECT_EQ(Number("Choice"), std::optional<DWORD>(2));
}

TEST_F(FrameworkSheetTest, ClosingWithoutConfirmingSavesNothing) {
    StartSample();
    ASSERT_NE(sheet_, nullptr);
    HWND count = Control(kCount);
    device().Call([&] { SetWindowTextW(count, u"9"); });
    Post(sheet_, WM_CLOSE);
    device().RunUntilIdle();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Number("Result"), std::optional<DWORD>(IDCANCEL));
    EXPECT_EQ(Number("Count"), std::optional<DWORD>(5));
}

// Captions and prompts by string id, from a program whose string table holds
// "Picks" (id 2) and its own wording of the framework's message (0xF110).
using FrameworkStringsTest = DeviceTest;

TEST_F(FrameworkStringsTest, CaptionsAndPromptsComeFromTheProgramsStringTable) {
    std::vector<uint8_t> block0, blockF11;
    auto texts = [](std::vector<uint8_t>& b, const std::vector<std::u16string>& slots) {
        for (size_t i = 0; i < 16; ++i) {
            std::u16string t = i < slots.size() ? slots[i] : u"";
            b.push_back(static_cast<uint8_t>(t.size()));
            b.push_back(0);
            for (char16_t c : t) b.insert(b.end(), {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)});
        }
    };
    texts(block0, {u"", u"", u"Picks"});
    texts(blockF11, {u"Numbers only, please."});
    const SimResourceEntry table[] = {
        {nullptr, 6, nullptr, 1, block0.data(), static_cast<unsigned>(block0.size())},
        {nullptr, 6, nullptr, 0xF11 + 1, blockF11.data(), static_cast<unsigned>(blockF11.size())},
        {},
    };
    struct Loaded {
        UINT id;
        int result;
        std::u16string text;
    };
    std::vector<Loaded> loaded;
    DWORD titled = 0, untitled = 0, missing = 0;
    std::u16string pageTitle;
    ProgramImage image = ProgramImage::Function([&](HINSTANCE, LPWSTR, int) {
        for (UINT id : {2u, 0xF110u, 0xF119u, 3u}) {
            WCHAR text[64] = {u'?', 0};
            int result = AfxLoadString(id, text, 64);
            loaded.push_back({id, result, text});
        }
        CPropertyPage picks(100, 2), plain(100), unknown(100, 3);
        titled = picks.m_psp.dwFlags & PSP_USETITLE;
        pageTitle = picks.m_psp.pszTitle ? picks.m_psp.pszTitle : u"";
        untitled = plain.m_psp.dwFlags & PSP_USETITLE;
        missing = unknown.m_psp.dwFlags & PSP_USETITLE;
        AfxMessageBox(AFX_IDP_PARSE_INT);
        return 0;
    });
    image.resources = table;
    Boot();
    device().Install(u"\\Windows\\Strings.exe", image);
    device().Start(u"\\Windows\\Strings.exe");
    device().RunUntilIdle();
    auto boxes = device().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Numbers only, please.") << "the program's wording comes first";
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();

    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ((std::pair{loaded[0].result, loaded[0].text}), (std::pair{5, std::u16string(u"Picks")}));
    EXPECT_EQ((std::pair{loaded[1].result, loaded[1].text}), (std::pair{21, std::u16string(u"Numbers only, please.")}));
    EXPECT_EQ(loaded[2].text, u"Please enter a positive integer.") << "the framework's own text";
    EXPECT_EQ((std::pair{loaded[3].result, loaded[3].text}), (std::pair{0, std::u16string()}));
    EXPECT_TRUE(titled);
    EXPECT_EQ(pageTitle, u"Picks");
    EXPECT_FALSE(untitled) << "without a caption id the tab shows the template's caption";
    EXPECT_FALSE(missing) << "an id with no text is no caption";
}

}  // namespace
}  // namespace sim::testing
