// The bar's look: its settings with their defaults, the images it loads,
// how it recolours them, where it places them and how it paints.
#include <dlfcn.h>

#include <gmock/gmock.h>

#include "appearance/appearance.h"
#include "core/bar.h"
#include "device_fixture.h"
#include "gdi/image_decode.h"
#include "registry/registry.h"

using namespace sim;
using namespace sim::testing;

namespace {

// Boots a simulated device with the bar's settings given as registry text, starts the bar and
// checks what it made of them in three ways: the program's own variables, read by name from its
// process, the pixels of the bitmaps it holds, and the pixels on the screen. Tests that only vary
// settings go through BootBar; those that need image files boot first, write the files, then
// install and start the bar, because it loads its images as it starts. Some tests also count the
// device's live graphics objects, so that a load or reload that leaves one behind shows up.
constexpr const char* kKey = "[HKEY_CURRENT_USER\\Software\\Trelo]\n";

// Saved settings that show all three buttons with their built-in images.
std::string Settings(const std::string& values = "", const std::string& buttons = "") {
    // The values land directly under the main key, ahead of the Icon sections. The returned text
    // ends inside the Icon2 section, so a caller that appends more values for the main key has to
    // repeat kKey first.
    std::string text = std::string("REGEDIT4\n\n") + kKey + "\"DisplayItems\"=dword:00001000\n" + values;
    for (int n = 0; n < 3; ++n)
        text += "\n[HKEY_CURRENT_USER\\Software\\Trelo\\Icon" + std::to_string(n) + "]\n\"Display\"=dword:1\n\"File\"=\"\"\n";
    return text + buttons;
}

// Red goes into the high byte, the reverse of a COLORREF: the taskbar colour 0x00B15712 in the
// settings is Rgb(18, 87, 177), or 0x001257B1, here.
uint32_t Rgb(int r, int g, int b) { return (static_cast<uint32_t>(r) << 16) | (g << 8) | b; }

// A bitmap's pixels as the bar's program sees them, top-down 0x00RRGGBB.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    // There is no range check: x must be below width and y below height.
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

class AppearanceTest : public DeviceTest {
protected:
    // Each call boots the device anew, so a test that calls it again must go on with the new
    // process id and drop pointers and references from the earlier one.
    DWORD BootBar(const std::string& registry, int dpi = 96, int shell = 4) {
        return BootWithBar({.dpi = dpi, .shellVersion = shell, .registryText = registry});
    }
    // Gives the address of the first slot in the program's own array, so callers index it with the
    // SLOT_ values and see later changes.
    ButtonSlot* Slots(DWORD pid) { return &ProgramGlobal<ButtonSlot>(pid, "buttonSlots"); }
    BarSettings& Bar(DWORD pid) { return ProgramGlobal<BarSettings>(pid, "barSettings"); }

    // Reads the memory behind the bitmap directly, so it works only for a bitmap that exposes its
    // bits and has 24 bits per pixel.
    Pixels Read(HBITMAP bitmap) {
        Pixels p;
        BITMAP bm{};
        EXPECT_TRUE(GetObjectW(bitmap, sizeof(bm), &bm));
        p.width = bm.bmWidth;
        p.height = bm.bmHeight;
        const BYTE* bits = static_cast<const BYTE*>(bm.bmBits);
        // Rows in memory are padded to a multiple of 4 bytes: a 15-pixel row has 45 bytes of
        // colour but takes 48.
        int stride = (bm.bmWidthBytes + 3) & ~3;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                // The rows are stored bottom-up, so row 0 from the top is the last one in memory,
                // and each pixel is stored as blue, green, red.
                const BYTE* px = bits + (p.height - 1 - y) * stride + 3 * x;
                p.rgb.push_back(Rgb(px[2], px[1], px[0]));
            }
        return p;
    }

    // The bar's pixel at (x, y) of its own window, as the screen shows it.
    uint32_t BarPixel(int x, int y) {
        // This shows what was painted, while Read shows what a bitmap holds. The window's place is
        // asked for each time because the bar's left edge moves with its width.
        RECT bar = ScreenRect(BarWindow());
        return device().ScreenPixel(bar.left + x, bar.top + y);
    }

    // Writes a 24-bit bitmap file into the device.
    std::u16string WriteBitmap(const std::u16string& path, const gdi::DecodedImage& image) {
        std::vector<uint8_t> bytes = gdi::EncodeBmp24(image);
        device().WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // Asks for the colours row by row from the top, so a colour made from x and y tells later
    // which source pixel ended up where.
    static gdi::DecodedImage Image(int w, int h, const std::function<uint32_t(int, int)>& colour) {
        gdi::DecodedImage image;
        image.width = w;
        image.height = h;
        image.sourceBitsPerPixel = 24;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.pixels.push_back(colour(x, y));
        return image;
    }

    // The number of a registered message is given out at run time, so it is asked for on the
    // device under the name the bar registers, and not kept as a constant.
    UINT UpdateMessage() { return device().Eval([] { return RegisterWindowMessageW(u"nuvik_UpdateNotify"); }); }
    // The message is sent, not posted, so a test can look at the result without running the device
    // first.
    void Reload() { Send(BarWindow(), UpdateMessage()); }
};

const uint32_t kTaskbarBlue = Rgb(18, 87, 177);  // 0x00B15712 as the screen shows it

TEST_F(AppearanceTest, AnEmptySettingsKeyShowsOnlyTheBackground) {
    DWORD pid = BootBar(std::string("REGEDIT4\n\n") + kKey);
    auto& reg = device().Registry();
    // The value was not in the settings given, so the start itself wrote it, as a dword of 0; the
    // three Icon keys below come about in the same way.
    EXPECT_EQ(reg.Get("HKEY_CURRENT_USER\\Software\\Trelo", "TapHoldClose")->data, (std::vector<uint8_t>{0, 0, 0, 0}));
    for (const char* icon : {"Icon0", "Icon1", "Icon2"})
        EXPECT_TRUE(reg.KeyExists(std::string("HKEY_CURRENT_USER\\Software\\Trelo\\") + icon)) << icon;
    EXPECT_EQ(Bar(pid).displayItems, 4096u);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(Slots(pid)[slot].shown, 0) << slot;
    // The bar is 29 by 26 pixels here, so 28 and 25 are its last column and row.
    for (int x : {0, 10, 20, 28})
        for (int y : {0, 13, 25}) EXPECT_EQ(BarPixel(x, y), kTaskbarBlue) << x << "," << y;
    EXPECT_NE(ProgramGlobal<UINT_PTR>(pid, "trackTimer"), 0u);
    // displayItems is 0x1000 here; the meter tests below add 0x80, and without it no meter timer
    // runs.
    EXPECT_EQ(ProgramGlobal<UINT_PTR>(pid, "meterTimer"), 0u);
}

TEST_F(AppearanceTest, TheDefaultOrderPlacesOkCloseAtTheRightAndTheMenuBesideIt) {
    DWORD pid = BootBar(Settings());
    ButtonSlot* slots = Slots(pid);
    // The images are 16 pixels square on a bar of 29 by 26: ok and close start at 29 - 16 = 13,
    // the menu at 13 - 16 = -3, and the top is (26 - 16) / 2 = 5.
    EXPECT_EQ(slots[SLOT_OK].rect, (RECT{13, 5, 29, 21}));
    EXPECT_EQ(slots[SLOT_CLOSE].rect, (RECT{13, 5, 29, 21}));
    EXPECT_EQ(slots[SLOT_MENU].rect, (RECT{-3, 5, 13, 21})) << "its three leftmost columns are cut off";
    EXPECT_EQ(slots[SLOT_OK].shown + slots[SLOT_CLOSE].shown, 2) << "a load shows both faces";
}

struct OrderCase {
    const char* name;
    const char* order;  // the "Order" value as a REGEDIT4 line
    // A rectangle of zeros, here or in okClose, means the order gave that button no place.
    RECT menu;
    RECT okClose;
    int barWidth;
};

class OrderTest : public AppearanceTest, public ::testing::WithParamInterface<OrderCase> {};

// The two bytes name the buttons from left to right, 0 for the menu and 1 for ok/close. With 00,00
// the menu ends up in the left place and ok/close gets none; 07 leaves its place empty. Three
// bytes or a dword are not taken as an order, and the default placement stays.
TEST_P(OrderTest, TheOrderPlacesThePositions) {
    DWORD pid = BootBar(Settings(GetParam().order));
    EXPECT_EQ(Slots(pid)[SLOT_MENU].rect, GetParam().menu);
    EXPECT_EQ(Slots(pid)[SLOT_OK].rect, GetParam().okClose);
    EXPECT_EQ(Slots(pid)[SLOT_CLOSE].rect, GetParam().okClose);
    EXPECT_EQ(ProgramGlobal<RECT>(pid, "barRect"), (RECT{0, 0, GetParam().barWidth, 26}));
    // The right edge stays at the screen's 240, so a wider bar reaches further left: at 32 pixels
    // it starts at 208.
    EXPECT_EQ(ScreenRect(BarWindow()), (RECT{240 - GetParam().barWidth, 0, 240, 26}));
}

// Swapped, the ok/close face at the left end would lose its leftmost
// columns: the bar grows to the left to hold it whole.
INSTANTIATE_TEST_SUITE_P(
    Values, OrderTest,
    ::testing::Values(OrderCase{"Swapped", "\"Order\"=hex:01,00\n", {16, 5, 32, 21}, {0, 5, 16, 21}, 32},
                      OrderCase{"MenuTwice", "\"Order\"=hex:00,00\n", {-3, 5, 13, 21}, {0, 0, 0, 0}, 29},
                      OrderCase{"ThreeBytes", "\"Order\"=hex:01,00,00\n", {-3, 5, 13, 21}, {13, 5, 29, 21}, 29},
                      OrderCase{"Dword", "\"Order\"=dword:00000100\n", {-3, 5, 13, 21}, {13, 5, 29, 21}, 29},
                      OrderCase{"UnknownButton", "\"Order\"=hex:07,01\n", {0, 0, 0, 0}, {13, 5, 29, 21}, 29}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppearanceTest, KeyPixelsTakeTheBackgroundColour) {
    DWORD pid = BootBar(Settings());
    ASSERT_EQ(Bar(pid).backgroundColor, 0x00B15712u);
    Pixels close = Read(Slots(pid)[SLOT_CLOSE].bitmap);
    ASSERT_EQ(close.width, 16);
    // The classic field is dark blue (0, 0, 128): it became the taskbar colour, bytes 177, 87, 18 in memory.
    EXPECT_EQ(close.At(0, 15), kTaskbarBlue);
    EXPECT_EQ(close.At(0, 0), kTaskbarBlue);
    for (uint32_t pixel : close.rgb) EXPECT_NE(pixel, Rgb(0, 0, 128));
    // And the screen shows the close face over the taskbar colour.
    EXPECT_EQ(BarPixel(13, 20), kTaskbarBlue);
    // Pixel (8, 8) of the face shows at the rectangle's corner plus 8 each way, which is (21, 13)
    // on the bar.
    EXPECT_EQ(BarPixel(13 + 8, 5 + 8), close.At(8, 8));
}

TEST_F(AppearanceTest, KeyPixelsInsideTheArtworkBecomeBackgroundToo) {
    // BootBar would start the bar at once. The image file and the File value must be there before
    // that, so the steps are taken one by one.
    Boot({.registryText = Settings()});
    const uint32_t key = Rgb(10, 200, 30);
    // Key colour in the corner and in the middle; a near-key pixel beside it.
    WriteBitmap(u"\\My Documents\\close.bmp", Image(16, 16, [&](int x, int y) {
                    if (x == 8 && y == 8) return key;
                    if (x == 9 && y == 8) return Rgb(10, 200, 31);
                    return (x == 0 && y == 15) ? key : Rgb(255, 255, 255);
                }));
    device().Registry().SetString("HKEY_CURRENT_USER\\Software\\Trelo\\Icon2", "File", u"\\My Documents\\close.bmp");
    InstallBar();
    DWORD pid = StartBar();
    device().RunUntilIdle();
    Pixels close = Read(Slots(pid)[SLOT_CLOSE].bitmap);
    EXPECT_EQ(close.At(0, 15), kTaskbarBlue);
    EXPECT_EQ(close.At(8, 8), kTaskbarBlue);
    // This colour differs from the key by 1 in blue alone, so a comparison with any tolerance
    // would fail here.
    EXPECT_EQ(close.At(9, 8), Rgb(10, 200, 31)) << "only exact matches change";
    EXPECT_EQ(close.At(1, 1), Rgb(255, 255, 255));
}

TEST_F(AppearanceTest, KeyPixelsTakeTheBackgroundImagePixelBeneathThem) {
    // The second DisplayItems has to win over the 0x1000 from Settings. Its added bit 0x1 asks for
    // the background image that ImageFile names.
    Boot({.registryText = Settings() + "\n" + kKey + "\"DisplayItems\"=dword:00001001\n"
                                                     "\"ImageFile\"=\"\\\\My Documents\\\\back.bmp\"\n"});
    // Every background pixel tells its own place.
    WriteBitmap(u"\\My Documents\\back.bmp", Image(29, 26, [](int x, int y) { return Rgb(x, y, 99); }));
    InstallBar();
    DWORD pid = StartBar();
    device().RunUntilIdle();
    ASSERT_EQ(Slots(pid)[SLOT_BACKGROUND].shown, 1);
    // The expected colours below follow from this place, so the test stops here if the button lies
    // elsewhere.
    ASSERT_EQ(Slots(pid)[SLOT_CLOSE].rect, (RECT{13, 5, 29, 21}));
    Pixels close = Read(Slots(pid)[SLOT_CLOSE].bitmap);
    // Button row 0 from the top lies over background row 5, column 0 over column 13.
    EXPECT_EQ(close.At(0, 0), Rgb(13, 5, 99));
    EXPECT_EQ(close.At(0, 15), Rgb(13, 20, 99));
    EXPECT_EQ(BarPixel(2, 2), Rgb(2, 2, 99)) << "the background image is painted at the bar's corner";
}

TEST_F(AppearanceTest, KeyPixelsBeyondASmallBackgroundImageTakeTheBarsColour) {
    Boot({.registryText = Settings() + "\n" + kKey + "\"DisplayItems\"=dword:00001001\n"
                                                     "\"ImageFile\"=\"\\\\My Documents\\\\back.bmp\"\n"});
    WriteBitmap(u"\\My Documents\\back.bmp", Image(10, 10, [](int x, int y) { return Rgb(x, y, 99); }));
    InstallBar();
    DWORD pid = StartBar();
    device().RunUntilIdle();
    Pixels close = Read(Slots(pid)[SLOT_CLOSE].bitmap);
    // This pixel lies at (13, 20) on the bar, outside the 10 by 10 image, so there is no image
    // pixel to take.
    EXPECT_EQ(close.At(0, 15), kTaskbarBlue);
    EXPECT_EQ(BarPixel(20, 24), kTaskbarBlue) << "where the image does not reach";
    EXPECT_EQ(BarPixel(1, 1), Rgb(1, 1, 99));
}

TEST_F(AppearanceTest, TheNewerShellsBuiltInBackgroundHidesTheUsersColour) {
    DWORD pid = BootBar(Settings("\"bgType\"=dword:1\n\"bgColor\"=dword:000000ff\n"), 96, 5);
    // The user's colour is still read and kept, as red; it just does not show, because the
    // built-in strip covers the whole bar.
    EXPECT_EQ(Bar(pid).backgroundColor, 0x000000FFu);
    Pixels back = Read(Slots(pid)[SLOT_BACKGROUND].bitmap);
    EXPECT_EQ(back.width, 29);
    EXPECT_EQ(back.height, 26);
    // Above and below the buttons the strip shows as it is.
    for (int x : {0, 5, 28})
        for (int y : {0, 2, 25}) EXPECT_EQ(BarPixel(x, y), back.At(x, y)) << x << "," << y;
    // The shaded buttons (15 x 15) blend into the strip, not into red.
    Pixels close = Read(Slots(pid)[SLOT_CLOSE].bitmap);
    RECT r = Slots(pid)[SLOT_CLOSE].rect;
    // The 15-pixel faces give 29 - 15 = 14 for the left and (26 - 15) / 2 = 5, rounded down, for
    // the top.
    EXPECT_EQ(r, (RECT{14, 5, 29, 20}));
    // Row 14 of the face lies over strip row 5 + 14 = 19, and column 0 over column 14.
    EXPECT_EQ(close.At(0, 14), back.At(14, 19));
    EXPECT_NE(BarPixel(14, 19), Rgb(255, 0, 0));
}

TEST_F(AppearanceTest, ABackgroundImageBitWithoutAnImageFilePaintsTheColour) {
    DWORD pid = BootBar(Settings() + "\n" + kKey + "\"DisplayItems\"=dword:00001001\n", 96, 5);
    // With the image bit set, the built-in strip of shell 5 does not stand in for the missing file
    // either: the slot stays empty and the plain colour is painted.
    EXPECT_EQ(Slots(pid)[SLOT_BACKGROUND].bitmap, nullptr);
    EXPECT_EQ(BarPixel(0, 0), kTaskbarBlue);
}

TEST_F(AppearanceTest, TheUsersOwnColourNeedsBothItsValues) {
    DWORD pid = BootBar(Settings("\"bgType\"=dword:1\n"));
    EXPECT_EQ(Bar(pid).backgroundColor, 0x00B15712u) << "no bgColor: the taskbar colour";
    pid = BootBar(Settings("\"bgType\"=dword:1\n\"bgColor\"=dword:00336699\n"));
    // The saved number holds red in its low byte, so 0x00336699 shows as red 0x99, green 0x66,
    // blue 0x33.
    EXPECT_EQ(BarPixel(0, 0), Rgb(0x99, 0x66, 0x33));
    pid = BootBar(Settings("\"bgType\"=dword:2\n\"bgColor\"=dword:00336699\n"));
    EXPECT_EQ(BarPixel(0, 0), kTaskbarBlue) << "only bgType 1 uses it";
}

TEST_F(AppearanceTest, AnEmptyFileMeansTheBuiltInImage) {
    DWORD pid = BootBar(Settings());
    for (int slot : {SLOT_MENU, SLOT_OK, SLOT_CLOSE}) {
        ASSERT_NE(Slots(pid)[slot].bitmap, nullptr) << slot;
        EXPECT_EQ(Read(Slots(pid)[slot].bitmap).width, 16) << slot;
    }
}

TEST_F(AppearanceTest, AButtonWithoutAFileValueIsNotShownEvenWithTheMeter) {
    std::string registry = std::string("REGEDIT4\n\n") + kKey + "\"DisplayItems\"=dword:00001080\n" +
                           "\n[HKEY_CURRENT_USER\\Software\\Trelo\\Icon0]\n\"Display\"=dword:1\n";
    // A missing File value is not the same as an empty one: Settings writes an empty File and gets
    // the built-in image, while here the slot stays empty although 0x80 asks for the meter.
    DWORD pid = BootBar(registry);
    EXPECT_EQ(Slots(pid)[SLOT_MENU].bitmap, nullptr);
    EXPECT_EQ(Slots(pid)[SLOT_MENU].shown, 0);
}

TEST_F(AppearanceTest, TheMeterFaceTakesTheMenuButtonsPlace) {
    DWORD pid = BootBar(Settings() + "\n" + kKey + "\"DisplayItems\"=dword:00001080\n");
    Pixels face = Read(Slots(pid)[SLOT_MENU].bitmap);
    // The plain menu image is 16 pixels wide at this density, so 20 shows that the meter's face
    // was loaded instead.
    EXPECT_EQ(face.width, 20);
    EXPECT_EQ(face.height, 20);
}

// The menu's own objects are made as it first opens, not with the bar's
// start, and go with every reload of the appearance.
TEST_F(AppearanceTest, TheMenusFontAndCloseBoxesAreMadeAsItFirstOpens) {
    DWORD pid = BootBar(Settings());
    // The variables are read anew at each call, because opening the menu and reloading both change
    // them.
    auto menuObjects = [&] {
        return std::vector<void*>{ProgramGlobal<HFONT>(pid, "menuFont"), ProgramGlobal<HICON>(pid, "rowCloseIcon"),
                                  ProgramGlobal<HICON>(pid, "rowCloseIconSelected")};
    };
    EXPECT_THAT(menuObjects(), ::testing::Each(nullptr));
    ObjectCounts started = device().LiveObjects();
    // Each round opens the menu and closes it again. The second round must reuse the objects of
    // the first: after both there are just two more icons and one more font.
    for (int open = 0; open < 2; ++open) {
        Post(BarWindow(), ToggleMenuMessage);
        device().RunUntilIdle();
        Post(BarWindow(), ToggleMenuMessage);
        device().RunUntilIdle();
        EXPECT_THAT(menuObjects(), ::testing::Each(::testing::Ne(nullptr))) << open;
    }
    EXPECT_EQ(device().LiveObjects().icons, started.icons + 2);
    EXPECT_EQ(device().LiveObjects().fonts, started.fonts + 1);
    Reload();
    EXPECT_THAT(menuObjects(), ::testing::Each(nullptr));
    EXPECT_EQ(device().LiveObjects(), started);
}

TEST_F(AppearanceTest, TheMenuFontIsTheSystemFontOnePixelTallerAndBold) {
    for (int dpi : {96, 192}) {
        DWORD pid = BootBar(Settings(), dpi);
        Post(BarWindow(), ToggleMenuMessage);
        device().RunUntilIdle();
        LOGFONTW font{};
        ASSERT_TRUE(GetObjectW(ProgramGlobal<HFONT>(pid, "menuFont"), sizeof(font), &font));
        // 14 is 13 + 1 and 27 is 2 * 13 + 1: the font grows with the density, but the added pixel
        // stays one pixel.
        EXPECT_EQ(font.lfHeight, dpi == 96 ? 14 : 27);
        EXPECT_EQ(font.lfWeight, FW_BOLD);
    }
}

TEST_F(AppearanceTest, TapHoldCloseCountsAnyNonZeroValue) {
    DWORD pid = BootBar(Settings("\"TapHoldClose\"=dword:5\n"));
    // The number is kept as it was saved and not turned into 1, so code that uses it has to test
    // for non-zero.
    EXPECT_EQ(Bar(pid).tapHoldClose, 5);
}

struct DensityCase {
    int dpi;
    int shell;
    int buttonSize;
};

class DensityTest : public AppearanceTest, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(DensityTest, OnlyExactly192DotsPerInchSelectsTheLargeImages) {
    DWORD pid = BootBar(Settings(), GetParam().dpi, GetParam().shell);
    EXPECT_EQ(Read(Slots(pid)[SLOT_CLOSE].bitmap).width, GetParam().buttonSize);
    // The menu image depends on the density alone, while the close image is also a little smaller
    // on shell 5: 15 beside 16, or 30 beside 32.
    EXPECT_EQ(Read(Slots(pid)[SLOT_MENU].bitmap).width, GetParam().dpi == 192 ? 32 : 16);
}

INSTANTIATE_TEST_SUITE_P(Screens, DensityTest,
                         ::testing::Values(DensityCase{96, 4, 16}, DensityCase{144, 4, 16}, DensityCase{192, 4, 32},
                                           DensityCase{96, 5, 15}, DensityCase{144, 5, 15},
                                           DensityCase{192, 5, 30}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite; the first case becomes 96dpiShell4.
                             return std::to_string(info.param.dpi) + "dpiShell" + std::to_string(info.param.shell);
                         });

struct SourceCase {
    int height;
    int copiedHeight;
    RECT rect;
};

class SourceHeightTest : public AppearanceTest, public ::testing::WithParamInterface<SourceCase> {};

// A 40-row image is cut to the bar's 26 rows and fills it from 0 to 26. A 10-row one stays whole
// and starts at (26 - 10) / 2 = 8, so it ends at 18.
TEST_P(SourceHeightTest, ImagesAreClippedToTheBarsHeightAndCentred) {
    Boot({.registryText = Settings()});
    // Each row its own colour, to see which rows were kept.
    WriteBitmap(u"\\My Documents\\ok.bmp",
                Image(20, GetParam().height, [](int x, int y) { return Rgb(x, y, 50); }));
    device().Registry().SetString("HKEY_CURRENT_USER\\Software\\Trelo\\Icon1", "File", u"\\My Documents\\ok.bmp");
    InstallBar();
    DWORD pid = StartBar();
    device().RunUntilIdle();
    Pixels ok = Read(Slots(pid)[SLOT_OK].bitmap);
    EXPECT_EQ(ok.height, GetParam().copiedHeight);
    EXPECT_EQ(ok.At(5, 0), Rgb(5, 0, 50)) << "the top row is kept";
    // For the 40-row image this is source row 25: the lower 14 rows are dropped, and nothing is
    // scaled.
    EXPECT_EQ(ok.At(5, ok.height - 1), Rgb(5, ok.height - 1, 50));
    EXPECT_EQ(Slots(pid)[SLOT_OK].rect, GetParam().rect);
}

// The ok image is 20 pixels wide: beside it the menu button's arrow would be
// cut at the bar's left end, so the bar grows to 33 pixels to hold it.
INSTANTIATE_TEST_SUITE_P(Heights, SourceHeightTest,
                         ::testing::Values(SourceCase{40, 26, {13, 0, 33, 26}}, SourceCase{10, 10, {13, 8, 33, 18}}),
                         [](const auto& info) { return std::to_string(info.param.height) + "rows"; });

TEST_F(AppearanceTest, APressedButtonIsDrawnSunken) {
    BootBar(Settings());
    // The menu's rectangle starts at (-3, 5), so this is column 8 of its top row.
    uint32_t released = BarPixel(5, 5);  // the menu button's top edge
    StartBar();                          // a second start opens the menu: the button shows pressed
    device().RunUntilIdle();
    uint32_t pressed = BarPixel(5, 5);
    EXPECT_NE(pressed, released);
    StartBar();  // and closes it
    device().RunUntilIdle();
    EXPECT_EQ(BarPixel(5, 5), released);
}

TEST_F(AppearanceTest, APartialRepaintTouchesOnlyTheUpdateRectangle) {
    DWORD pid = BootBar(std::string("REGEDIT4\n\n") + kKey + "\"DisplayItems\"=dword:00001000\n");
    ASSERT_EQ(BarPixel(0, 0), kTaskbarBlue);
    // A new taskbar colour shows only where the bar is painted next.
    device().Registry().SetDword("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Color", "8", 0x000000FF);
    // The bar takes in the new colour during this message but does not invalidate itself, so the
    // old pixels stay.
    Send(BarWindow(), WM_SETTINGCHANGE);
    EXPECT_EQ(BarPixel(0, 0), kTaskbarBlue) << "no repaint of its own";
    device().Call([&] {
        RECT corner{0, 0, 5, 5};
        InvalidateRect(BarWindow(), &corner, TRUE);
        UpdateWindow(BarWindow());
    });
    // A rectangle leaves out its right and bottom edges: 0, 0, 5, 5 covers pixels 0 to 4, so (4,
    // 4) is red and (5, 5) keeps the old colour.
    EXPECT_EQ(BarPixel(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(BarPixel(4, 4), Rgb(255, 0, 0));
    EXPECT_EQ(BarPixel(5, 5), kTaskbarBlue);
    EXPECT_EQ(BarPixel(20, 20), kTaskbarBlue);
    (void)pid;
}

TEST_F(AppearanceTest, ReleasingTwiceIsHarmlessAndFreesEverything) {
    Boot({.registryText = Settings()});
    // Counted before the bar is installed, so the device's own objects are in the number and only
    // the bar's have to go.
    ObjectCounts before = device().LiveObjects();
    InstallBar();
    DWORD pid = StartBar();
    device().RunUntilIdle();
    EXPECT_NE(device().LiveObjects(), before);
    // The function is looked up while the program runs, under its compiled name: 17 is the length
    // of ReleaseAppearance and v means no parameters. Another signature or a namespace would
    // change that name.
    auto release = reinterpret_cast<void (*)()>(ProgramSymbol(pid, "_Z17ReleaseAppearancev"));
    Send(BarWindow(), WM_COMMAND, IDM_EXIT);
    device().RunUntilIdle();
    ASSERT_EQ(device().ExitCode(pid), 0u);
    EXPECT_EQ(device().LiveObjects(), before);
    // The exit has already brought the counts back, so both calls find nothing left to free. They
    // run after the program's end, as does the read of its slots below, so its code and variables
    // must still be loaded.
    device().Call([&] {
        release();
        release();
    });
    EXPECT_EQ(device().LiveObjects(), before);
    EXPECT_EQ(Slots(pid)[SLOT_CLOSE].bitmap, nullptr);
}

TEST_F(AppearanceTest, TenThousandReloadsLeakNothing) {
    BootBar(Settings("", "") + "\n" + kKey + "\"DisplayItems\"=dword:00001080\n", 96, 5);
    UINT update = UpdateMessage();
    HWND bar = BarWindow();
    Send(bar, update);
    // The count is taken after one reload, so both sides of the comparison stand at the same point
    // of a load. One object left behind per reload would show as 10000 more.
    ObjectCounts afterFirst = device().LiveObjects();
    device().Call([&] {
        for (int i = 0; i < 10000; ++i) SendMessageW(bar, update, 0, 0);
    });
    EXPECT_EQ(device().LiveObjects(), afterFirst);
}

}  // namespace
