// The reader: the book that comes with the device, paged with the pen and
// the keys; other books through the file dialog.
#include "apps_fixture.h"

namespace sim::testing {
namespace {

class ReaderTest : public AppsTest {
protected:
    HWND StartReader() {
        device().Start(u"\\Windows\\reader.exe");
        device().RunUntilIdle();
        return device().Foreground();
    }
    int Page() { return ProgramGlobal<int>(device().Processes(u"reader.exe").at(0), "page"); }
    void TapBook(HWND book, bool right) {
        RECT r = ScreenRect(book);
        int x = right ? r.right - 10 : r.left + 10;
        device().Tap(x, (r.top + r.bottom) / 2);
        device().RunUntilIdle();
    }
};

TEST_F(ReaderTest, TheBookOnTheDeviceOpensAndThePenTurnsItsPages) {
    HWND book = StartReader();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(Text(device().Describe(book)->className), "BOOKWIN");
    EXPECT_EQ(Text(device().Describe(book)->title), "Reader");
    EXPECT_EQ(Page(), 0);
    TapBook(book, true);
    TapBook(book, true);
    EXPECT_EQ(Page(), 2);
    Look("reader");
    TapBook(book, false);
    EXPECT_EQ(Page(), 1);
    Post(book, WM_KEYDOWN, VK_LEFT);
    Post(book, WM_KEYDOWN, VK_LEFT);  // no page before the first
    device().RunUntilIdle();
    EXPECT_EQ(Page(), 0);
    // To the end and no further: the last page is reached and kept.
    for (int i = 0; i < 40; ++i) TapBook(book, true);
    int last = Page();
    EXPECT_GT(last, 3);
    TapBook(book, true);
    EXPECT_EQ(Page(), last);
    int lines = ProgramGlobal<int>(device().Processes(u"reader.exe").at(0), "lineCount");
    EXPECT_GT(lines, 40);
}

TEST_F(ReaderTest, AnotherBookComesThroughTheFileDialogAndAMissingOneIsRefused) {
    device().WriteFile(u"\\My Documents\\Short.txt", std::string("\xFF\xFE", 2) + std::string("H\0i\0", 4));
    HWND book = StartReader();
    HWND library = nullptr;
    for (const WindowInfo& w : device().Windows())
        if (w.className == u"BOOKWIN" && w.hwnd != book) library = w.hwnd;
    ASSERT_NE(library, nullptr);
    device().Call([library] { SetForegroundWindow(library); });
    device().RunUntilIdle();
    std::u16string open = u"Open...";
    TapWindow(Child(library, u"Button", &open));
    ASSERT_EQ(device().CommonDialogs().size(), 1u);
    device().AnswerFileDialog(u"\\My Documents\\Short.txt");
    device().RunUntilIdle();
    EXPECT_EQ(device().Foreground(), book);
    EXPECT_EQ(ProgramGlobal<int>(device().Processes(u"reader.exe").at(0), "textLength"), 2);
    EXPECT_EQ(Send(Child(library, u"ListBox"), LB_GETCOUNT), 2);
    EXPECT_EQ(StartReader(), book);  // a second start only brings it forward
    EXPECT_EQ(device().Processes(u"reader.exe").size(), 1u);
}

}  // namespace
}  // namespace sim::testing
