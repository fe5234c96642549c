// Message boxes as a person sees and answers them: the caption, the icon,
// the text broken into lines, the buttons of each set with their default,
// taps, Return and Escape, and where the box stands on the screen.
#include <functional>

#include "test_programs.h"

namespace sim::testing {
namespace {

// The fixture runs one message box at a time in a freshly booted device. Show starts the program
// and leaves its box open, the tests then inspect the box through `box` and send it pen or key
// input, and `answer` receives what MessageBoxW returned once the box is gone.
class MessageBoxTest : public PlatformTest {
protected:
    // Starts a program that shows one message box and keeps its answer.
    void Show(const std::u16string& text, const std::u16string& caption, UINT type, DeviceConfig config = {}) {
        // Booting on every call lets a test call Show in a loop, with no box or program left over
        // from the round before.
        Boot(config);
        // -1 is none of the button ids, so it stands for "not answered yet".
        answer = -1;
        // The strings are captured by copy because MessageBoxW is still waiting, with pointers
        // into them, after Show has returned.
        device().Install(u"\\Windows\\asks.exe", ProgramImage::Function([this, text, caption, type](HINSTANCE, LPWSTR, int) {
            answer = MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
            return 0;
        }));
        device().Start(u"\\Windows\\asks.exe");
        device().RunUntilIdle();
        // A failed ASSERT here leaves only Show; the calling test goes on with whatever `box` held
        // before.
        ASSERT_FALSE(device().MessageBoxes().empty());
        box = device().MessageBoxes().back().box;
        ASSERT_NE(box, nullptr);
    }
    HWND Button(int id) { return device().Eval([&] { return GetDlgItem(box, id); }); }
    // The box's push buttons, left to right, as {id, text}.
    std::vector<std::pair<int, std::u16string>> Buttons() {
        std::vector<std::pair<int, std::u16string>> out;
        std::vector<std::pair<LONG, HWND>> found;
        for (const WindowInfo& w : device().Windows())
            if (w.parent == box && w.className == u"BUTTON" && w.visible) found.push_back({w.rect.left, w.hwnd});
        // The windows are not listed by position, so the left edges collected as the first of each
        // pair give the order.
        std::sort(found.begin(), found.end());
        for (auto& [left, hwnd] : found) out.push_back({device().Eval([&] { return GetDlgCtrlID(hwnd); }), WindowText(hwnd)});
        return out;
    }
    // Reads the device's record of the latest box, which is still there after the window itself
    // has been destroyed.
    bool Answered() { return device().MessageBoxes().back().answered; }

    HWND box = nullptr;
    int answer = -1;
};

using ButtonRow = std::vector<std::pair<int, std::u16string>>;

TEST_F(MessageBoxTest, EachButtonSetShowsItsButtonsAndATapOnEachAnswersWithIt) {
    const struct {
        UINT type;
        ButtonRow buttons;
    } sets[] = {
        {MB_OK, {{IDOK, u"OK"}}},
        {MB_OKCANCEL, {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}},
        {MB_YESNO, {{IDYES, u"Yes"}, {IDNO, u"No"}}},
        {MB_YESNOCANCEL, {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}}},
        {MB_RETRYCANCEL, {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}}},
        {MB_ABORTRETRYIGNORE, {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}}},
    };
    for (const auto& set : sets)
        for (const auto& [id, text] : set.buttons) {
            // Each button needs a box of its own, since the tap ends it: the six sets make 13
            // rounds.
            SCOPED_TRACE(Text(text) + " of set " + std::to_string(set.type));
            Show(u"Save changes?", u"Notes", set.type);
            // Compares ids, labels and left-to-right order at once, so an extra or missing button
            // fails too.
            EXPECT_EQ(Buttons(), set.buttons);
            TapWindow(Button(id));
            device().RunUntilIdle();
            EXPECT_EQ(answer, id);
            EXPECT_TRUE(Answered());
            // `box` still holds the old handle, which must no longer name a window.
            EXPECT_FALSE(device().Eval([&] { return IsWindow(box); }));
        }
}

TEST_F(MessageBoxTest, TheDefaultButtonHasTheFocusAndReturnPressesIt) {
    const struct {
        UINT type;
        int expected;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first is the default
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Show(u"Text", u"Caption", c.type);
        EXPECT_EQ(device().Focus(), Button(c.expected));
        // BS_TYPEMASK strips the other style bits, leaving the button's kind; focus and default
        // style are checked separately because a button can have one without the other.
        EXPECT_EQ(device().Describe(Button(c.expected))->style & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
        device().KeyDown(VK_RETURN);
        device().KeyUp(VK_RETURN);
        device().RunUntilIdle();
        EXPECT_EQ(answer, c.expected);
    }
}

TEST_F(MessageBoxTest, EscapeIsCancelOrOkAndDoesNothingWhereTheBoxHasNeither) {
    const struct {
        UINT type;
        int expected;  // -1: the box stays open
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_YESNO, -1},
        {MB_ABORTRETRYIGNORE, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Show(u"Text", u"Caption", c.type);
        device().KeyDown(VK_ESCAPE);
        device().KeyUp(VK_ESCAPE);
        device().RunUntilIdle();
        // Where Escape does nothing, `answer` still has the -1 that Show put there, so one
        // comparison serves both outcomes.
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(Answered(), c.expected != -1);
        if (c.expected == -1) {
            // The driver still answers it, with one of its buttons.
            device().AnswerMessageBox(IDNO);
            device().RunUntilIdle();
            // The same IDNO request gives IDNO for the Yes/No box, but IDCANCEL for
            // Abort/Retry/Ignore, which has no No button.
            EXPECT_EQ(answer, (c.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL);
        }
    }
}

// Counts the pixels of one colour inside a rectangle of the screen.
int CountColour(Device& device, int width, const RECT& r, uint32_t colour) {
    std::vector<uint32_t> screen = device.ScreenPixels();
    int n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) n += (screen[static_cast<size_t>(y * width + x)] & 0xFFFFFF) == colour;
    return n;
}

TEST_F(MessageBoxTest, TheIconOfEachKindStandsLeftOfTheText) {
    const struct {
        UINT icon;
        uint32_t colour;  // the icon's ground, 0 for none
    } cases[] = {
        {MB_ICONERROR, 0xD00000},
        {MB_ICONWARNING, 0xFFCC00},
        {MB_ICONQUESTION, 0x0040C0},
        {MB_ICONINFORMATION, 0x0040C0},
        {0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        Show(u"Image file not found", u"error", MB_OK | c.icon);
        RECT b = device().Describe(box)->rect;
        HWND text = device().Eval([&] { return GetDlgItem(box, 0xFFFF); });
        RECT t = device().Describe(text)->rect;
        // The strip between the box's left edge and the text, from 8 pixels above the text to 30
        // above the box's bottom.
        RECT left{b.left, t.top - 8, t.left, b.bottom - 30};
        if (c.colour) {
            // A 32 by 32 icon has 1024 pixels; asking for over 300 leaves room for its symbol and
            // for corners outside its shape. 240 is the screen width of the default configuration.
            EXPECT_GT(CountColour(device(), 240, left, c.colour), 300) << "a 32-pixel icon";
            EXPECT_GE(t.left - b.left, 32 + 6);
        } else {
            EXPECT_LE(t.left - b.left, 8) << "without an icon the text starts at the margin";
        }
    }
}

TEST_F(MessageBoxTest, TheCaptionBarAndTheTextWrappedToTheBoxWidthShowWhole) {
    const std::u16string longText =
        u"The picture chosen for the background could not be read. Choose another picture, or use the system "
        u"background instead.";
    for (bool landscape : {false, true})
        for (int dpi : {96, 144, 192}) {
            SCOPED_TRACE(std::to_string(dpi) + (landscape ? " landscape" : " portrait"));
            DeviceConfig config;
            config.dpi = dpi;
            // The screen grows with the resolution: 240x320 at 96 dpi, 360x480 at 144, 480x640 at
            // 192.
            int shortSide = 240 * dpi / 96, longSide = 320 * dpi / 96;
            config.width = landscape ? longSide : shortSide;
            config.height = landscape ? shortSide : longSide;
            Show(longText, u"Trelo Setup", MB_OKCANCEL | MB_ICONWARNING, config);
            // Integer division gives 1, 1 and 2, so at 144 dpi the caption check uses the same
            // pixel sizes as at 96.
            int s = dpi / 96;
            RECT b = device().Describe(box)->rect;
            // The taskbar lies along the top, so the work area runs from its bottom edge to the
            // bottom of the screen.
            RECT work{0, device().Describe(Taskbar())->rect.bottom, config.width, config.height};
            // Centred on the work area, whole on the screen.
            EXPECT_GE(b.left, 0);
            EXPECT_LE(b.right, config.width);
            EXPECT_GE(b.top, work.top);
            EXPECT_LE(b.bottom, work.bottom);
            // Each sum is twice a centre, which avoids halves; a difference of 2 means the centres
            // are one pixel apart.
            EXPECT_LE(std::abs((b.left + b.right) - (work.left + work.right)), 2);
            EXPECT_LE(std::abs((b.top + b.bottom) - (work.top + work.bottom)), 2);
            // The caption bar in the active caption's colour across the top.
            EXPECT_GT(CountColour(device(), config.width, {b.left + 1, b.top + 1, b.right - 1, b.top + 10 * s}, 0x000099),
                      (b.right - b.left) * 5 * s);
            // The text in several lines, all inside its control and above the buttons.
            HWND text = device().Eval([&] { return GetDlgItem(box, 0xFFFF); });
            RECT t = device().Describe(text)->rect;
            int lineHeight = device().Eval([&] {
                HDC dc = GetDC(text);
                // Measures with the control's own font, since the DC does not start out with it;
                // the old font goes back before the DC is released.
                HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
                TEXTMETRICW tm{};
                GetTextMetricsW(dc, &tm);
                SelectObject(dc, old);
                ReleaseDC(text, dc);
                return static_cast<int>(tm.tmHeight);
            });
            EXPECT_GE(t.bottom - t.top, 2 * lineHeight);
            EXPECT_LE(t.bottom, device().Describe(Button(IDOK))->rect.top);
            // The control keeps the original string, so the wrapping adds no line breaks to it.
            EXPECT_EQ(WindowText(text), longText);
            // The pen answers it.
            TapWindow(Button(IDCANCEL));
            device().RunUntilIdle();
            EXPECT_EQ(answer, IDCANCEL);
        }
}

}  // namespace
}  // namespace sim::testing
