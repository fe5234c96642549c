// The shell's icons for files (SHGetFileInfo) and the icons windows are
// given (WM_SETICON, WM_GETICON).
#include <string>
#include <vector>

#include "harness/sample_apps.h"
#include "test_programs.h"

namespace sim::testing {
namespace {

class ShellIconsTest : public PlatformTest {
protected:
    void BootWithApps(int dpi = 96) {
        DeviceConfig config;
        config.dpi = dpi;
        Boot(config);
        InstallSampleApps(device(), TRELO_APPS_DIR);
    }

    struct Shown {
        bool ok = false;
        int width = 0;
        std::vector<uint32_t> pixels;  // the icon drawn on white, 0x00RRGGBB
    };

    // Asks the shell for a file's small icon, draws it and destroys it.
    Shown SmallIconOf(const std::u16string& path) {
        Shown shown;
        device().Call([&] {
            SHFILEINFO info{};
            shown.ok = SHGetFileInfo(path.c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON) != 0;
            if (!shown.ok) {
                EXPECT_EQ(info.hIcon, nullptr);
                return;
            }
            shown.width = DrawnWidth(info.hIcon);
            shown.pixels = Draw(info.hIcon, shown.width);
            EXPECT_TRUE(DestroyIcon(info.hIcon));
        });
        return shown;
    }

    // How far the icon, drawn at its own size, reaches into a white field.
    static int DrawnWidth(HICON icon) {
        std::vector<uint32_t> px = Draw(icon, 64);
        int right = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (px[static_cast<size_t>(y * 64 + x)] != 0xFFFFFF) right = std::max(right, x + 1);
        return right;
    }

    static std::vector<uint32_t> Draw(HICON icon, int side) {
        void* bits = nullptr;
        HBITMAP dib = Dib24(side, side, &bits);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, dib);
        RECT all{0, 0, side, side};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        std::vector<uint32_t> px(static_cast<size_t>(side * side));
        const int stride = (side * 3 + 3) & ~3;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const uint8_t* p = static_cast<const uint8_t*>(bits) + (side - 1 - y) * stride + x * 3;
                px[static_cast<size_t>(y * side + x)] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            }
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(dib);
        return px;
    }
};

TEST_F(ShellIconsTest, AProgramShowsItsOwnIconSmallAtTheScreensDensity) {
    int width96 = 0;
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        BootWithApps(dpi);
        ObjectCounts before = device().LiveObjects();
        Shown notes = SmallIconOf(u"\\Windows\\notes.exe");
        ASSERT_TRUE(notes.ok);
        // The 16-pixel image at 96 dpi, the 32-pixel one at 192 (the page leaves margins).
        if (dpi == 96) {
            width96 = notes.width;
            EXPECT_GT(width96, 8);
            EXPECT_LE(width96, 16);
        } else {
            EXPECT_EQ(notes.width, 2 * width96);
        }
        // Whether the program runs or not.
        device().Start(u"\\Windows\\notes.exe");
        device().RunUntilIdle();
        EXPECT_EQ(SmallIconOf(u"\\Windows\\notes.exe").pixels, notes.pixels);
        EXPECT_NE(SmallIconOf(u"\\Windows\\calc.exe").pixels, notes.pixels);
        device().Call([] { PostMessageW(FindWindowW(u"Notes", nullptr), WM_CLOSE, 0, 0); });
        device().RunUntilIdle();
        EXPECT_EQ(device().LiveObjects(), before);
    }
}

TEST_F(ShellIconsTest, AShortcutShowsTheIconItNamesOrElseItsTargets) {
    BootWithApps();
    Shown program = SmallIconOf(u"\\Windows\\poutlook.exe");
    Shown contacts = SmallIconOf(u"\\Windows\\addrbook.lnk");
    Shown calendar = SmallIconOf(u"\\Windows\\calendar.lnk");
    ASSERT_TRUE(program.ok && contacts.ok && calendar.ok);
    EXPECT_NE(contacts.pixels, program.pixels);
    EXPECT_NE(calendar.pixels, program.pixels);
    EXPECT_NE(calendar.pixels, contacts.pixels);

    // Counts are not trusted; quotes, arguments and a comment line are allowed.
    device().WriteFile(u"\\Windows\\plain.lnk", "0#\\Windows\\poutlook.exe -x");
    device().WriteFile(u"\\Windows\\quoted.lnk", ";Organiser\r\n99#\"poutlook.exe\"");
    device().WriteFile(u"\\Windows\\twice.lnk", "13#plain.lnk");
    for (const char16_t* path : {u"\\Windows\\plain.lnk", u"\\Windows\\quoted.lnk", u"\\Windows\\twice.lnk"}) {
        SCOPED_TRACE(Text(path));
        EXPECT_EQ(SmallIconOf(path).pixels, program.pixels);
    }
}

TEST_F(ShellIconsTest, MissingFilesFailAndOtherFilesShowTheDocumentIcon) {
    BootWithApps();
    device().WriteFile(u"\\My Documents\\letter.txt", "Dear Sir");
    device().WriteFile(u"\\Windows\\broken.lnk", "12#\\Windows\\gone.exe");
    device().WriteFile(u"\\Windows\\loop.lnk", "17#\\Windows\\loop.lnk");
    EXPECT_FALSE(SmallIconOf(u"\\Windows\\missing.exe").ok);
    EXPECT_FALSE(SmallIconOf(u"\\Windows\\broken.lnk").ok);
    EXPECT_FALSE(SmallIconOf(u"\\Windows\\loop.lnk").ok);
    Shown letter = SmallIconOf(u"\\My Documents\\letter.txt");
    EXPECT_TRUE(letter.ok);
    EXPECT_EQ(letter.width, 13);  // the page, with transparent margins
    EXPECT_EQ(device().LiveObjects().icons, 0u);
    device().Call([] {
        EXPECT_EQ(SHGetFileInfo(u"\\Windows\\notes.exe", 0, nullptr, sizeof(SHFILEINFO), SHGFI_ICON), 0u);
        SHFILEINFO info{};
        EXPECT_EQ(SHGetFileInfo(u"\\Windows\\notes.exe", 0, &info, sizeof(info) - 1, SHGFI_ICON), 0u);
    });
}

TEST_F(ShellIconsTest, AWindowKeepsTheIconsItWasGivenWithoutOwningThem) {
    Boot();
    TestProgram& p = Program(u"P");
    Launch(p);
    device().Call([&] {
        HWND w = p.hwnd;
        EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_SMALL, 0), 0);
        HICON a = reinterpret_cast<HICON>(0x1230), b = reinterpret_cast<HICON>(0x4560);
        EXPECT_EQ(SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(a)), 0);
        EXPECT_EQ(SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(b)), 0);
        EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(a));
        EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(b));
        EXPECT_EQ(SendMessageW(w, WM_SETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(a));
        EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_SMALL, 0), 0);
    });
}

}  // namespace
}  // namespace sim::testing
