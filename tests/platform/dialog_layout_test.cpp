// Every dialog of every program laid out at 96, 144 and 192 dpi: the
// settings tool's pages (with the texts its buttons change to) and the
// framework's sample sheet, in portrait, as their templates are drawn for
// it; the common dialogs opened from the settings tool and message boxes of
// every button set, which the system lays out itself, in portrait and in
// landscape. Nothing a person should read may be cut off, and no control
// may lie under another control, outside its dialog or under a menu bar.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "test_programs.h"

namespace sim::testing {
namespace {

// Boots a simulated device at one resolution and orientation per test, opens dialogs on it and
// measures them as they stand on the screen. Each test brings a page or box up, lets the device go
// idle and hands the top-level window to Check. Check takes one snapshot of the windows, asks
// Clipped about each visible child's text, and compares the rectangles with the parent, the
// screen, the menu bars and the siblings. Failures are recorded inside Check, and the count it
// returns lets a test notice that it looked at nothing. The idle step has to come before Check,
// because the snapshot is not refreshed.
struct Screen {
    int dpi;
    bool landscape;
};

class DialogLayout : public PlatformTest, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override {
        config.dpi = GetParam().dpi;
        // The 96 dpi screen of 240 by 320 is scaled up: 144 dpi gives 360 by 480 and 192 dpi gives
        // 480 by 640. Landscape swaps the two sides.
        int shortSide = 240 * config.dpi / 96, longSide = 320 * config.dpi / 96;
        config.width = GetParam().landscape ? longSide : shortSide;
        config.height = GetParam().landscape ? shortSide : longSide;
        // Boot comes last, since it is given the finished config.
        Boot(config);
    }
    // Integer division rounds down, so an allowance can lose part of a pixel: Scaled(3) is 3 at 96
    // dpi, 4 at 144 and 6 at 192.
    int Scaled(int px) const { return px * config.dpi / 96; }

    // The width of a text in a control's font.
    int TextWidth(HWND control, const std::u16string& text) {
        // The font is selected into the control's own DC because a fresh DC does not carry the
        // font the control was given. The old font goes back before the DC is released, so that
        // the control's font is not left selected in it.
        return device().Eval([&] {
            HDC dc = GetDC(control);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            SelectObject(dc, old);
            ReleaseDC(control, dc);
            return static_cast<int>(size.cx);
        });
    }
    // Measures tmHeight, ascent plus descent without external leading, in the same font as
    // TextWidth. Clipped multiplies it by the number of lines.
    int LineHeight(HWND control) {
        return device().Eval([&] {
            HDC dc = GetDC(control);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            SelectObject(dc, old);
            ReleaseDC(control, dc);
            return static_cast<int>(tm.tmHeight);
        });
    }
    // The lines a text breaks into at a width, at spaces and line ends; 0 when a word is wider than the width.
    int WrappedLines(HWND control, const std::u16string& text, int width) {
        int lines = 0;
        size_t start = 0;
        // The bound is inclusive so that a text ending in a line end counts the empty line after
        // it: "ab\n" gives 2. The substr is still valid there, as a start equal to the size yields
        // an empty string.
        while (start <= text.size()) {
            size_t end = text.find(u'\n', start);
            std::u16string para = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
            std::u16string line;
            size_t i = 0;
            // Counted before the words are looked at, so an empty paragraph still takes up one
            // line.
            ++lines;
            while (i <= para.size() && !para.empty()) {
                size_t next = para.find(u' ', i);
                std::u16string word = para.substr(i, next == std::u16string::npos ? std::u16string::npos : next - i);
                if (TextWidth(control, word) > width) return 0;
                // The joined text is measured as a whole, with its space, rather than by adding up
                // word widths.
                std::u16string candidate = line.empty() ? word : line + u" " + word;
                if (TextWidth(control, candidate) <= width) {
                    line = candidate;
                } else {
                    ++lines;
                    line = word;
                }
                if (next == std::u16string::npos) break;
                i = next + 1;
            }
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
        return lines;
    }

    // What cuts a control's text off, or "" when it shows whole.
    std::string Clipped(const WindowInfo& w) {
        int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
        std::u16string text = w.title;
        if (text.empty()) return "";
        // The low four bits of a button's style hold its type, a number and not a set of flags, so
        // it is compared for equality.
        DWORD kind = w.style & 0xF;
        if (w.className == u"BUTTON") {
            int line = LineHeight(w.hwnd);
            if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
                // Leaves 3 scaled pixels on each side for the border. At 96 dpi a text of 44 needs
                // a button at least 50 wide.
                if (TextWidth(w.hwnd, text) + 2 * Scaled(3) > width) return "text wider than its push button";
                if (line > height) return "text taller than its push button";
            } else if (kind == BS_GROUPBOX) {
                if (TextWidth(w.hwnd, text) + Scaled(10) > width) return "label wider than its group box";
            } else {
                // The mark, its gap, the label and the focus rectangle's pixel.
                if (Scaled(17) + TextWidth(w.hwnd, text) + 1 > width) return "label wider than its check box";
                if (line > height + Scaled(3)) return "label taller than its check box";
            }
        } else if (w.className == u"STATIC") {
            DWORD type = w.style & SS_TYPEMASK;
            // This type never wraps at spaces, so the whole text has to fit the width and no lines
            // are counted.
            if (type == SS_LEFTNOWORDWRAP) {
                if (TextWidth(w.hwnd, text) > width) return "text wider than its static";
            } else if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
                int lines = WrappedLines(w.hwnd, text, width);
                // Must be tested before the height: 0 lines times any line height would pass as
                // fitting.
                if (lines == 0) return "a word wider than its static";
                // A small overhang is let through. At 96 dpi, two lines of 13 need 26 and still
                // pass in a static 24 high, but fail in one 23 high.
                if (lines * LineHeight(w.hwnd) > height + Scaled(2))
                    return std::to_string(lines) + " lines taller than its static";
            }
        }
        return "";
    }

    // Edges may coincide, so a control that exactly fills its dialog counts as inside.
    static bool Inside(const RECT& inner, const RECT& outer) {
        return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
    }
    // Right and bottom edges are exclusive: a control ending at x = 50 and another starting at x =
    // 50 touch without overlapping.
    static bool Overlap(const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }
    static bool IsGroupBox(const WindowInfo& w) { return w.className == u"BUTTON" && (w.style & 0xF) == BS_GROUPBOX; }

    // Checks the visible windows of the top-level window `top`, and returns
    // how many controls it looked at.
    int Check(HWND top, const std::string& what) {
        std::vector<WindowInfo> all = device().Windows();
        std::vector<RECT> bars;
        for (const WindowInfo& w : all)
            if (w.depth == 0 && w.visible && w.className == u"menu_worker") bars.push_back(w.rect);
        // Climbs from a window through its parents in the snapshot. One hidden ancestor rules the
        // window out, which keeps the controls of hidden pages out of the checks, and a climb that
        // never meets `top` belongs to another window. If `top` itself is hidden, nothing
        // qualifies and Check returns 0.
        auto visibleUnder = [&](const WindowInfo& w) {
            // Visible, and so is every window up to `top`.
            const WindowInfo* at = &w;
            while (at) {
                if (!at->visible) return false;
                if (at->hwnd == top) return true;
                auto parent = std::find_if(all.begin(), all.end(), [&](const WindowInfo& p) { return p.hwnd == at->parent; });
                at = parent == all.end() ? nullptr : &*parent;
            }
            return false;
        };
        std::vector<WindowInfo> shown;
        for (const WindowInfo& w : all)
            if (w.depth > 0 && visibleUnder(w)) shown.push_back(w);
        for (const WindowInfo& w : shown) {
            std::string name = what + ": " + Text(w.className) + " \"" + Text(w.title) + "\"";
            if (std::string why = Clipped(w); !why.empty()) ADD_FAILURE() << name << ": " << why;
            auto parent = std::find_if(all.begin(), all.end(), [&](const WindowInfo& p) { return p.hwnd == w.parent; });
            if (parent != all.end()) {
                // GetClientRect answers in client coordinates starting at 0,0, while w.rect is
                // compared with the screen. Both corners are therefore converted, each read as a
                // POINT out of the RECT's adjoining fields.
                RECT client = device().Eval([&] {
                    RECT r{};
                    GetClientRect(parent->hwnd, &r);
                    ClientToScreen(parent->hwnd, reinterpret_cast<POINT*>(&r.left));
                    ClientToScreen(parent->hwnd, reinterpret_cast<POINT*>(&r.right));
                    return r;
                });
                EXPECT_TRUE(Inside(w.rect, client)) << name << " at " << w.rect << " lies outside its dialog " << client;
            }
            EXPECT_TRUE(Inside(w.rect, {0, 0, config.width, config.height})) << name << " lies off the screen";
            for (const RECT& bar : bars) EXPECT_FALSE(Overlap(w.rect, bar)) << name << " lies under a menu bar";
            for (const WindowInfo& o : shown) {
                // Comparing handles in one direction reports each pair once and never sets a
                // window against itself. Only siblings are compared, because a child naturally
                // lies over its parent.
                if (o.hwnd <= w.hwnd || o.parent != w.parent || !Overlap(w.rect, o.rect)) continue;
                // A group box frames the controls inside it.
                if ((IsGroupBox(w) && Inside(o.rect, w.rect)) || (IsGroupBox(o) && Inside(w.rect, o.rect))) continue;
                ADD_FAILURE() << name << " and " << Text(o.className) << " \"" << Text(o.title) << "\" overlap";
            }
        }
        // Counts nested page windows as well as the controls in them, since everything below the
        // top level is included.
        return static_cast<int>(shown.size());
    }

    HWND TopWindowTitled(const std::u16string& title) {
        for (const WindowInfo& w : device().Windows())
            if (w.depth == 0 && w.visible && w.title == title) return w.hwnd;
        return nullptr;
    }
    // The control with this id under `top`, a visible one first.
    HWND Control(HWND top, int id) {
        std::vector<WindowInfo> all = device().Windows();
        HWND found = nullptr;
        for (const WindowInfo& w : all) {
            // Top-level windows are skipped before the id is asked for, since GetDlgCtrlID has no
            // meaningful answer for them.
            if (w.depth < 1 || device().Eval([&] { return GetDlgCtrlID(w.hwnd); }) != id) continue;
            HWND root = w.parent;
            // Each pass climbs one level and the loop ends when root is no longer a child window.
            // `top` therefore has to be a top-level window; a page's handle would never match.
            for (bool up = true; up;) {
                up = false;
                for (const WindowInfo& p : all)
                    if (p.hwnd == root && p.depth > 0) {
                        root = p.parent;
                        up = true;
                        break;
                    }
            }
            if (root != top) continue;
            if (w.visible) return w.hwnd;
            if (!found) found = w.hwnd;
        }
        return found;
    }

    // Filled in by SetUp and then read by Scaled and by Check's screen bounds, so it has to keep
    // describing the booted device.
    DeviceConfig config;
};

// The programs' templates, in portrait.
class TemplateLayout : public DialogLayout {};
// What the system lays out, in both orientations.
class SystemDialogLayout : public DialogLayout {};

TEST_P(TemplateLayout, EveryPageOfTheSettingsTool) {
    InstallSetup();
    device().Start(kSetupPath);
    device().RunUntilIdle();
    HWND sheet = TopWindowTitled(u"Trelo Setup");
    ASSERT_NE(sheet, nullptr) << device().DescribeWindows();
    const char* pages[] = {"Images", "Buttons", "Order", "About"};
    for (int page = 0; page < 4; ++page) {
        // The page is switched by message, and the idle run lets it be shown before Check takes
        // its snapshot.
        Send(sheet, PSM_SETCURSEL, static_cast<WPARAM>(page), 0);
        device().RunUntilIdle();
        // More than one window is required, so a page that failed to appear cannot pass just
        // because there was nothing to fault.
        EXPECT_GT(Check(sheet, pages[page]), 1);
    }
    // The texts and controls the tool shows only at times.
    Send(sheet, PSM_SETCURSEL, 0, 0);
    device().RunUntilIdle();
    HWND startup = Control(sheet, 1017);
    ASSERT_NE(startup, nullptr);
    // The caption is written straight into the button, so the longer text is measured without
    // carrying out what the button does.
    Send(startup, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Remove from Startup"));
    Check(sheet, "Images, registered");
    Send(sheet, PSM_SETCURSEL, 1, 0);
    device().RunUntilIdle();
    HWND meter = Control(sheet, 1037);
    ASSERT_NE(meter, nullptr);
    // Shown directly, whatever would make the tool show it. Control can return it while hidden
    // because of its fallback.
    device().Call([&] { ShowWindow(meter, SW_SHOW); });
    Check(sheet, "Buttons, with the meter's check box");
}

TEST_P(SystemDialogLayout, TheCommonDialogsOpenedFromTheSettingsTool) {
    InstallSetup();
    device().Start(kSetupPath);
    device().RunUntilIdle();
    HWND sheet = TopWindowTitled(u"Trelo Setup");
    ASSERT_NE(sheet, nullptr);
    // "Show background color", then "Change": the colour chooser.
    TapWindow(Control(sheet, 1051));
    device().RunUntilIdle();
    TapWindow(Control(sheet, 1018));
    device().RunUntilIdle();
    // Has to stop the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(device().CommonDialogs().empty());
    HWND chooser = device().CommonDialogs().back().window;
    EXPECT_GE(Check(chooser, "colour chooser"), 3);  // ok, cancel and "Define Custom Colors >>"
    // "Define Custom Colors >>" opens the rest.
    TapWindow(device().Eval([&] { return GetDlgItem(chooser, 719); }));
    device().RunUntilIdle();
    // The higher minimum proves that the dialog really expanded; the small form's three controls
    // would not reach it.
    EXPECT_GE(Check(chooser, "colour chooser in full"), 9);  // and the numbers with their labels, and "Add"
    device().CancelCommonDialog();
    device().RunUntilIdle();
    // "Show background image", then "...": the file dialog.
    TapWindow(Control(sheet, 1052));
    device().RunUntilIdle();
    TapWindow(Control(sheet, 1013));
    device().RunUntilIdle();
    HWND opener = device().CommonDialogs().back().window;
    EXPECT_EQ(device().CommonDialogs().back().kind, CommonDialogInfo::Kind::OpenFile);
    EXPECT_GT(Check(opener, "file dialog"), 5);
    device().CancelCommonDialog();
    device().RunUntilIdle();
}

TEST_P(SystemDialogLayout, MessageBoxesOfEveryButtonSet) {
    const std::u16string longText =
        u"Settings could not be saved to the device. Close some programs to free memory, then try again.";
    for (UINT type : {MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL, MB_RETRYCANCEL, MB_ABORTRETRYIGNORE})
        for (UINT icon : {0u, static_cast<UINT>(MB_ICONERROR)}) {
            SCOPED_TRACE(type | icon);
            // The letter follows the button set's value, 0 to 5, so MB_YESNO, which is 4, gives
            // boxe.exe. Both icon rounds of a set share the path.
            std::u16string path = u"\\Windows\\box" + std::u16string(1, static_cast<char16_t>(u'a' + type)) + u".exe";
            // The function runs once the program is started, so type and icon are copied, while
            // longText is taken by reference and outlives both loops.
            device().Install(path, ProgramImage::Function([&, type, icon](HINSTANCE, LPWSTR, int) {
                MessageBoxW(nullptr, longText.c_str(), u"Trelo Setup", type | icon);
                return 0;
            }));
            device().Start(path);
            device().RunUntilIdle();
            // MessageBoxW does not return until it is answered, so the box is still open after the
            // idle run and can be measured.
            HWND box = device().MessageBoxes().back().box;
            EXPECT_GT(Check(box, "message box"), 1);
            device().AnswerMessageBox(IDCANCEL);
            device().RunUntilIdle();
        }
}

TEST_P(TemplateLayout, TheFrameworksSampleSheet) {
    device().Install(u"\\Windows\\sample.exe", ProgramImage::Module(AFX_SAMPLE_PATH));
    device().Start(u"\\Windows\\sample.exe");
    device().RunUntilIdle();
    HWND sheet = TopWindowTitled(u"Sample Sheet");
    ASSERT_NE(sheet, nullptr) << device().DescribeWindows();
    for (int page = 0; page < 2; ++page) {
        Send(sheet, PSM_SETCURSEL, static_cast<WPARAM>(page), 0);
        device().RunUntilIdle();
        EXPECT_GT(Check(sheet, page ? "Choices" : "Numbers"), 1);
    }
    // Dismisses the sheet as its Cancel button would, and the idle run after it lets the program
    // deal with that before the test ends.
    Post(sheet, WM_COMMAND, IDCANCEL);
    device().RunUntilIdle();
}

// GoogleTest accepts only unique names of letters, digits and underscores here, so the parts are
// joined without a separator, as in "144Landscape".
std::string ScreenName(const ::testing::TestParamInfo<Screen>& info) {
    return std::to_string(info.param.dpi) + (info.param.landscape ? "Landscape" : "Portrait");
}

INSTANTIATE_TEST_SUITE_P(Screens, TemplateLayout, ::testing::Values(Screen{96, false}, Screen{144, false}, Screen{192, false}),
                         ScreenName);
// Two tests over six screens make twelve runs, against six for the templates, which are laid out
// in portrait only.
INSTANTIATE_TEST_SUITE_P(Screens, SystemDialogLayout,
                         ::testing::Values(Screen{96, false}, Screen{96, true}, Screen{144, false}, Screen{144, true},
                                           Screen{192, false}, Screen{192, true}),
                         ScreenName);

}  // namespace
}  // namespace sim::testing
