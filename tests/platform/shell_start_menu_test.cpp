// The shell's Start button: a tap on the glyph at the taskbar's left end
// opens a menu of the programs in the Start menu folders, and the row the
// pen lifts on starts its program.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "harness/sample_apps.h"
#include "shell/shell.h"
#include "test_programs.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StartMenuTest : public PlatformTest {
protected:
    // The Start glyph's middle, in screen coordinates.
    POINT StartButton() {
        RECT r = device().Eval([] { return StartButtonRect(); });
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // Taps the Start button; the open menu's window, or null.
    HWND TapStart() {
        POINT at = StartButton();
        device().Tap(at.x, at.y);
        device().RunUntilIdle();
        return device().FindWindow(u"MNU");
    }

    std::vector<std::string> Rows() {
        std::vector<std::string> names;
        for (const StartMenuEntry& e : device().Eval([] { return StartMenuEntries(); })) names.push_back(Text(e.name));
        return names;
    }

    // The small icon the shell has for a file, drawn on the menu's colour.
    std::vector<uint32_t> IconOnMenu(const std::u16string& path, int side) {
        std::vector<uint32_t> px;
        device().Call([&] {
            SHFILEINFOW info{};
            if (!SHGetFileInfo(path.c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON)) return;
            void* bits = nullptr;
            HBITMAP dib = Dib24(side, side, &bits);
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, dib);
            RECT all{0, 0, side, side};
            HBRUSH menu = CreateSolidBrush(GetSysColor(COLOR_MENU));
            FillRect(dc, &all, menu);
            DeleteObject(menu);
            DrawIconEx(dc, 0, 0, info.hIcon, side, side, 0, nullptr, DI_NORMAL);
            const int stride = (side * 3 + 3) & ~3;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const uint8_t* p = static_cast<const uint8_t*>(bits) + (side - 1 - y) * stride + x * 3;
                    px.push_back((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
                }
            SelectObject(dc, old);
            DeleteDC(dc);
            DeleteObject(dib);
            DestroyIcon(info.hIcon);
        });
        return px;
    }

    // Whether the screen shows these pixels with their top left corner at (x, y).
    bool ShownAt(const std::vector<uint32_t>& icon, int side, int x, int y) {
        for (int dy = 0; dy < side; ++dy)
            for (int dx = 0; dx < side; ++dx)
                if (device().ScreenPixel(x + dx, y + dy) != icon[static_cast<size_t>(dy * side + dx)]) return false;
        return true;
    }

    // Taps the menu's row `row` of `rows` (all rows are of one height).
    void TapRow(HWND menu, int row, int rows) {
        RECT r = device().Describe(menu)->rect;
        int height = (r.bottom - r.top - 2) / rows;
        device().Tap((r.left + r.right) / 2, r.top + 1 + row * height + height / 2);
        device().RunUntilIdle();
    }
};

TEST_F(StartMenuTest, TheSampleProgramsAreListedInNameOrderAndARowStartsItsProgram) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        Boot({.dpi = dpi});
        InstallSampleApps(device(), TRELO_APPS_DIR);
        EXPECT_THAT(Rows(), ElementsAre("Calculator", "Calendar", "Contacts", "Notes", "Reader", "Windows Media"));

        HWND menu = TapStart();
        ASSERT_NE(menu, nullptr);
        RECT r = device().Describe(menu)->rect;
        EXPECT_EQ(r.left, 0);  // opens below the Start button
        EXPECT_EQ(r.top, TaskbarHeight(dpi));
        EXPECT_TRUE(device().Processes(u"notes.exe").empty());  // the lift over the button chose nothing

        TapRow(menu, 3, 6);
        EXPECT_EQ(device().FindWindow(u"MNU"), nullptr);
        ASSERT_EQ(device().Processes(u"notes.exe").size(), 1u);
        auto front = device().Describe(device().Foreground());
        ASSERT_TRUE(front);
        EXPECT_EQ(Text(front->title), "Notes");
    }
}

// Each row shows the icon the shell has for its shortcut (the program's
// own, or the one the organiser's shortcuts name), at the small-icon size
// of the screen's density, left of the name. The name is the title of the
// window the row starts (the calculator's window has none, as the device's
// own calculator's). With TRELO_SCREENSHOTS set, pictures of the open menu.
TEST_F(StartMenuTest, EachRowShowsItsProgramsIconLeftOfTheNameOfItsWindow) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        Boot({.dpi = dpi});
        InstallSampleApps(device(), TRELO_APPS_DIR);
        std::vector<StartMenuEntry> entries = device().Eval([] { return StartMenuEntries(); });
        ASSERT_EQ(entries.size(), 6u);
        HWND menu = TapStart();
        ASSERT_NE(menu, nullptr);
        if (const char* folder = std::getenv("TRELO_SCREENSHOTS"))
            device().Screenshot(std::string(folder) + "/start-menu-" + std::to_string(dpi) + ".png");

        const int side = dpi / 6;  // 16 pixels at 96 dpi, 32 at 192
        RECT r = device().Describe(menu)->rect;
        const int rowHeight = (r.bottom - r.top - 2) / 6;
        EXPECT_GE(rowHeight, side + 2);
        std::vector<std::vector<uint32_t>> icons;
        for (size_t row = 0; row < entries.size(); ++row) {
            SCOPED_TRACE(Text(entries[row].name));
            std::vector<uint32_t> icon = IconOnMenu(entries[row].path, side);
            ASSERT_EQ(icon.size(), static_cast<size_t>(side * side));
            for (const auto& other : icons) EXPECT_NE(icon, other);  // each program its own
            icons.push_back(icon);
            // Somewhere in the row's first few pixels, whole.
            int top = r.top + 1 + static_cast<int>(row) * rowHeight;
            bool found = false;
            for (int y = top; y + side <= top + rowHeight && !found; ++y)
                for (int x = r.left + 1; x < r.left + 1 + side / 2 && !found; ++x) found = ShownAt(icon, side, x, y);
            EXPECT_TRUE(found) << "the icon is not at the row's left end";
        }

        device().Tap(r.right + 10, r.bottom + 10);  // closes the menu
        device().RunUntilIdle();
        for (const StartMenuEntry& entry : entries) {
            SCOPED_TRACE(Text(entry.name));
            menu = TapStart();
            ASSERT_NE(menu, nullptr);
            TapRow(menu, static_cast<int>(&entry - entries.data()), 6);
            auto front = device().Describe(device().Foreground());
            ASSERT_TRUE(front);
            EXPECT_EQ(Text(front->title), entry.name == u"Calculator" ? "" : Text(entry.name));
        }
    }
}

// Programs installed later (such as the settings tool) show up the next
// time the menu opens: it reads both folders then. The top folder wins a
// name both have; files that are no shortcuts are passed over.
TEST_F(StartMenuTest, TheMenuListsWhatTheFoldersHoldWhenItOpens) {
    Boot();
    FakeProgram setup{.className = u"Sheet", .title = u"Trelo Setup"};
    device().Install(kSetupPath, FakeProgramImage(&setup));
    EXPECT_THAT(Rows(), IsEmpty());

    AddToStartMenu(device(), u"Trelo Setup", kSetupPath);
    WriteShortcut(device(), u"\\Windows\\Start Menu\\Today.lnk", u"\\Windows\\today.exe");
    WriteShortcut(device(), u"\\Windows\\Start Menu\\Programs\\today.lnk", u"\\Windows\\other.exe");
    device().WriteFile(u"\\Windows\\Start Menu\\Programs\\readme.txt", "not a shortcut");
    device().WriteFile(u"\\Windows\\Start Menu\\Programs\\Broken.lnk", "no hash sign here");
    EXPECT_THAT(Rows(), ElementsAre("Today", "Trelo Setup"));
    EXPECT_EQ(device().Eval([] { return StartMenuEntries(); })[0].shortcut.target, u"\\Windows\\today.exe");

    HWND menu = TapStart();
    ASSERT_NE(menu, nullptr);
    TapRow(menu, 1, 2);
    EXPECT_EQ(setup.starts, 1);
    EXPECT_EQ(Text(device().Describe(device().Foreground())->title), "Trelo Setup");
}

// Nothing to start: one greyed row, which a tap does not choose; a tap
// beside an open menu closes it; a shortcut to a program that is gone
// starts nothing and leaves the shell running.
TEST_F(StartMenuTest, TapsThatStartNothing) {
    Boot();
    HWND menu = TapStart();
    ASSERT_NE(menu, nullptr);
    TapRow(menu, 0, 1);
    EXPECT_NE(device().FindWindow(u"MNU"), nullptr);  // a greyed row is not a choice
    device().Tap(200, 200);
    device().RunUntilIdle();
    EXPECT_EQ(device().FindWindow(u"MNU"), nullptr);

    AddToStartMenu(device(), u"Gone", u"\\Windows\\gone.exe");
    size_t before = device().Processes().size();
    menu = TapStart();
    ASSERT_NE(menu, nullptr);
    TapRow(menu, 0, 1);
    EXPECT_EQ(device().FindWindow(u"MNU"), nullptr);
    EXPECT_EQ(device().Processes().size(), before);
    EXPECT_NE(TapStart(), nullptr);  // the shell still answers
}

// The device is rebooted (F9) while its Start menu is open: the next
// device's Start menu opens, with its own icons.
TEST_F(StartMenuTest, AfterARebootWithTheMenuOpenTheMenuOpensAgain) {
    Boot();
    InstallSampleApps(device(), TRELO_APPS_DIR);
    ASSERT_NE(TapStart(), nullptr);
    Boot();
    InstallSampleApps(device(), TRELO_APPS_DIR);
    HWND menu = TapStart();
    ASSERT_NE(menu, nullptr);
    TapRow(menu, 3, 6);
    EXPECT_EQ(device().Processes(u"notes.exe").size(), 1u);
}

// Only the glyph is the Start button: a tap on the title beside it does not
// open the menu.
TEST_F(StartMenuTest, ATapOnTheTitleBesideTheGlyphOpensNothing) {
    Boot();
    RECT start = device().Eval([] { return StartButtonRect(); });
    device().Tap(start.right + 40, start.bottom / 2);
    device().RunUntilIdle();
    EXPECT_EQ(device().FindWindow(u"MNU"), nullptr);
}

// The glyph is our own plain one: white on the taskbar's colour, nothing else.
TEST_F(StartMenuTest, TheStartGlyphIsWhiteOnTheTaskbarColour) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        Boot({.dpi = dpi});
        RECT start = device().Eval([] { return StartButtonRect(); });
        uint32_t bar = device().ScreenPixel(1, 1);
        std::set<uint32_t> colours;
        for (int y = start.top; y < start.bottom; ++y)
            for (int x = start.left; x < start.right; ++x) colours.insert(device().ScreenPixel(x, y));
        EXPECT_EQ(colours, (std::set<uint32_t>{bar, 0xFFFFFF}));
    }
}

}  // namespace
}  // namespace sim::testing
