// The Buttons, Images and Order pages worked with the pen and keys, and the
// stories that end on the bar: a new background colour, a background image
// chosen in the file dialog, the two positions swapped, the meter turned off,
// and the bar registered to start with the device.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "../../bar/appearance/appearance.h"
#include "PropImages.h"
#include "gdi/image_decode.h"
#include "resource.h"
#include "setup_fixture.h"

namespace sim::testing {
namespace {

// Boots a simulated device from registry text, works the settings sheet with taps, typed
// characters and control messages, and then checks what the pages show, what reaches the registry
// and what the running bar does. Open has to come first in most tests, because the control helpers
// look up windows of the sheet it starts. The bar helpers further need a boot with the bar, which
// sets barPid_. Tests that need another boot or another program path call Boot themselves.
const std::string kKeyLine = "[HKEY_CURRENT_USER\\Software\\Trelo]\n";

// Saved settings: the values given, each button's image file (empty for the
// built-in one), and the meter on unless "DisplayItems" says otherwise.
std::string Settings(const std::string& values = "", const std::vector<std::string>& files = {"", "", ""},
                     const std::string& displayItems = "00001080") {
    // A value line belongs to the key header above it, so the extra values must stand here, before
    // the icon sections. Each extra value brings its own newline.
    std::string text = "REGEDIT4\n\n" + kKeyLine + "\"DisplayItems\"=dword:" + displayItems + "\n" + values;
    // Three entries are read whatever the vector's size, so a caller that passes files passes
    // exactly three. Paths come in registry escaping: the literal "\\\\ok.bmp" puts \\ok.bmp in
    // the text, which is read as \ok.bmp.
    for (size_t n = 0; n < 3; ++n)
        text += "\n[HKEY_CURRENT_USER\\Software\\Trelo\\Icon" + std::to_string(n) + "]\n" +
                "\"Display\"=dword:1\n\"File\"=\"" + files[n] + "\"\n";
    return text;
}

// Red is in the high byte, as screen pixels are compared here, while the RGB macro makes a
// COLORREF with red in the low byte. Rgb(200, 10, 60) is 0xC80A3C, but RGB(200, 10, 60) is
// 0x3C0AC8.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

// Makes a picture of a single colour. Tests choose different sizes so that the preview's width
// tells which file was loaded, and a plain colour so that one pixel of the bar is enough to
// recognise it.
gdi::DecodedImage Image(int w, int h, uint32_t colour) {
    gdi::DecodedImage image;
    image.width = w;
    image.height = h;
    image.sourceBitsPerPixel = 24;
    image.pixels.assign(static_cast<size_t>(w * h), colour);
    return image;
}

// A device's storage that outlives one boot.
class Storage {
public:
    Storage() {
        path_ = sim::testing::ThrowawayFolder("pages_test");
    }
    // Removes the folder with everything in it, so both boots of a test must happen while the
    // object is in scope.
    ~Storage() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The fixture for the three pages. Its helpers act where a user would, at screen positions worked
// out from the windows' current rectangles, and let the device run until idle before returning, so
// a check can follow directly.
class PagesTest : public SetupTest {
protected:
    // The sheet is closed first because that needs a device that still runs its messages.
    void TearDown() override {
        CloseSheet();
        SetupTest::TearDown();
    }
    // Ends the settings tool the way a user would, so that it lets go of
    // what it holds before the device goes (a device switched off with the
    // program running would keep its heap for good).
    void CloseSheet() {
        // A test may stop before any device exists, hence the check of device_. Three tries are
        // the limit, so a sheet that refuses to close cannot hang the test run.
        for (int tries = 0; device_ && tries < 3 && SheetOpen(); ++tries) {
            // An open dialog or message box would stand in the way of closing, so both kinds are
            // ended first. The lists also keep entries already answered, and these are skipped.
            for (const CommonDialogInfo& d : device().CommonDialogs())
                if (!d.answered) device().CancelCommonDialog();
            for (const MessageBoxInfo& b : device().MessageBoxes())
                if (!b.answered) device().AnswerMessageBox(IDOK);
            // Posted, not sent: the close is handled when the device runs its message loop on the
            // next line.
            Post(Sheet(), WM_CLOSE);
            device().RunUntilIdle();
        }
    }
    // Boots with these settings (and the bar running, when asked) and opens the sheet.
    void Open(const std::string& registry, bool withBar = false, int dpi = 96) {
        // Tests that loop over cases call Open again and again, and each call boots anew. The
        // sheet of the round before has to be gone by then.
        CloseSheet();
        if (withBar) barPid_ = BootWithBar({.dpi = dpi, .registryText = registry});
        else Boot({.dpi = dpi, .registryText = registry});
        InstallSetup();
        setupPid_ = StartSetup();
        // A fatal assertion leaves only the function it stands in, so after a failure here the
        // calling test still goes on to its next line.
        ASSERT_NE(Sheet(), nullptr) << device().DescribeWindows();
    }

    // --- the pen on the sheet ---
    int Scaled(int k) { return (device().Config().dpi * k + 48) / 96; }
    // The tabs run along the sheet's bottom, Images, Buttons, Order, About,
    // each as wide as its title in the system font and a margin.
    void TapTab(int index) {
        // The order must match the order of the sheet's pages, because the widths of the tabs
        // before the wanted one are added up to find it.
        const char16_t* titles[] = {u"Images", u"Buttons", u"Order", u"About"};
        RECT sheet = ScreenRect(Sheet());
        int x = sheet.left + Scaled(2);
        // The loop has no end condition of its own and stops at the wanted tab, so index must be
        // from 0 to 3.
        for (int i = 0;; ++i) {
            // Measuring needs a device context inside the simulated device, so it runs through
            // Eval. The former font is selected back before the context is released.
            int width = device().Eval([&] {
                HDC dc = GetDC(nullptr);
                HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
                SIZE size{};
                GetTextExtentPoint32W(dc, titles[i], lstrlenW(titles[i]), &size);
                SelectObject(dc, old);
                ReleaseDC(nullptr, dc);
                return static_cast<int>(size.cx);
            }) + Scaled(12);
            if (i == index) {
                // Aims at the middle of the tab, 10 pixels above the sheet's bottom edge at 96 dpi
                // and 20 at 192.
                device().Tap(x + width / 2, sheet.bottom - Scaled(10));
                break;
            }
            x += width;
        }
        device().RunUntilIdle();
    }
    void TapOn(int id) { TapWindow(Control(id)); }
    // Picks an item of the Buttons page's drop-down list with the pen.
    void ChooseItem(int item) {
        // The first tap opens the list, which is a window of its own with the class ComboLBox. Its
        // rectangle is read only after that, since the tap on the row needs its place on the
        // screen.
        HWND combo = Control(IDC_BUTTON_ITEM);
        TapWindow(combo);
        HWND dropped = device().FindWindow(u"ComboLBox");
        ASSERT_NE(dropped, nullptr);
        RECT list = ScreenRect(dropped);
        int row = static_cast<int>(Send(combo, CB_GETITEMHEIGHT));
        // One pixel is for the list's border, then whole rows are skipped and half a row is added
        // to hit the middle. With rows of 16 pixels, item 2 is tapped at 1 + 32 + 8 = 41 pixels
        // below the top.
        device().Tap(list.left + 10, list.top + 1 + row * item + row / 2);
        device().RunUntilIdle();
    }
    // Taps into an edit field, selects what it holds and types over it.
    void TypeInto(int id, const std::u16string& text) {
        HWND field = Control(id);
        TapWindow(field);
        // With everything selected, the first character replaces the old text. The characters
        // arrive one by one, so the page sees each unfinished text on the way, which the preview
        // test relies on.
        Send(field, EM_SETSEL, 0, -1);
        for (char16_t c : text) Post(field, WM_CHAR, c);
        device().RunUntilIdle();
    }
    // The row is counted from the top of the list window, so it equals the item's index as long as
    // the list is not scrolled.
    void TapListRow(int row) {
        HWND list = Control(IDC_ORDER_LIST);
        RECT r = ScreenRect(list);
        int height = static_cast<int>(Send(list, LB_GETITEMHEIGHT));
        device().Tap(r.left + 10, r.top + Scaled(1) + height * row + height / 2);
        device().RunUntilIdle();
    }
    // The up-down control's upper (true) or lower arrow.
    void TapArrow(bool up) {
        RECT r = ScreenRect(Control(IDC_ORDER_SPIN));
        // The two arrows share the control's height, so a quarter in from either end is the middle
        // of an arrow: for a height of 40, 10 below the top or 10 above the bottom.
        int quarter = (r.bottom - r.top) / 4;
        device().Tap((r.left + r.right) / 2, up ? r.top + quarter : r.bottom - quarter);
        device().RunUntilIdle();
    }

    // --- what the page shows ---
    bool Checked(int id) { return Send(Control(id), BM_GETCHECK) == BST_CHECKED; }
    bool Enabled(int id) {
        HWND control = Control(id);
        return device().Eval([&] { return IsWindowEnabled(control); }) != FALSE;
    }
    bool Shown(int id) {
        HWND control = Control(id);
        // Reads the control's own style bit. IsWindowVisible would also ask the parents and so mix
        // in whether the page itself is showing.
        return (device().Eval([&] { return GetWindowLongW(control, GWL_STYLE); }) & WS_VISIBLE) != 0;
    }
    std::u16string Text(int id) { return WindowText(Control(id)); }
    HWND GetParentOf(HWND hwnd) { return device().Eval([&] { return GetParent(hwnd); }); }
    // The size of the bitmap the preview shows; 0 x 0 for none.
    SIZE Preview() {
        // The handle still belongs to the preview control, so it is only measured here and must
        // not be deleted.
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(Send(Control(IDC_PREVIEW), STM_GETIMAGE, IMAGE_BITMAP));
        if (!bitmap) return {0, 0};
        return device().Eval([&] {
            BITMAP bm{};
            GetObjectW(bitmap, sizeof(bm), &bm);
            return SIZE{bm.bmWidth, bm.bmHeight};
        });
    }
    std::vector<std::u16string> OrderList() {
        HWND list = Control(IDC_ORDER_LIST);
        std::vector<std::u16string> texts;
        int count = static_cast<int>(Send(list, LB_GETCOUNT));
        for (int i = 0; i < count; ++i) {
            // LB_GETTEXT takes no buffer length, so an item's text must fit in 63 characters and
            // the closing null.
            WCHAR text[64] = {0};
            Send(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }

    // --- the bar ---
    ButtonSlot* Slots() { return &ProgramGlobal<ButtonSlot>(barPid_, "buttonSlots"); }
    // Lets the bar's watch see the sheet in front, then taps its ok face,
    // which confirms the sheet as the shell's ok button would.
    void ConfirmOnTheBar() {
        // Without the wait the bar may not yet have noticed the sheet. The check that follows
        // makes sure its button stands for "ok" at this moment, because only then does a tap
        // confirm the sheet.
        device().RunFor(600);
        ASSERT_EQ(ProgramGlobal<int>(barPid_, "okCloseSlot"), SLOT_OK);
        RECT bar = ScreenRect(BarWindow());
        RECT ok = Slots()[SLOT_OK].rect;
        // Slot rectangles are relative to the bar's window, so the window's place on the screen is
        // added.
        device().Tap(bar.left + (ok.left + ok.right) / 2, bar.top + (ok.top + ok.bottom) / 2);
        device().RunUntilIdle();
    }
public:
    // Public because UpdateWatch, which is not derived from the fixture, reads pixels through it.
    // The coordinates are relative to the bar's top left corner.
    uint32_t BarPixel(int x, int y) {
        RECT bar = ScreenRect(BarWindow());
        return device().ScreenPixel(bar.left + x, bar.top + y);
    }

protected:
    void WriteBitmap(const std::u16string& path, const gdi::DecodedImage& image) {
        std::vector<uint8_t> bytes = gdi::EncodeBmp24(image);
        device().WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }
    std::optional<std::u16string> String(const char* name, const std::string& key = kTreloKey) {
        auto data = Value(key, name);
        // A missing value, or one with an odd number of bytes, gives nullopt, so a test can tell a
        // value that is absent from one stored as an empty string.
        if (!data || data->size() % 2 != 0) return std::nullopt;
        std::u16string text;
        // Joins two bytes at a time, low byte first, and then drops the closing nulls: the bytes
        // 5C 00 61 00 00 00 become "\a".
        for (size_t i = 0; i + 1 < data->size(); i += 2)
            text.push_back(static_cast<char16_t>((*data)[i] | (*data)[i + 1] << 8));
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }
    std::string HostFile(const std::u16string& path) {
        std::ifstream in(device().HostPath(path), std::ios::binary);
        // A file that cannot be opened gives this marker, so a missing file differs from an empty
        // one.
        if (!in) return "<none>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Stays 0 until Open is called with withBar. Slots and ConfirmOnTheBar look up the bar's
    // globals by it and so need such a boot.
    DWORD barPid_ = 0;
};

// --- the Buttons page ----------------------------------------------------------------

TEST_F(PagesTest, ButtonsPageOpensOnTheMenuWithTheMeterAndGivesTheImageBackWhenTheMeterGoes) {
    Open(Settings());
    TapTab(1);
    ASSERT_EQ(WindowText(reinterpret_cast<HWND>(Send(Sheet(), PSM_GETCURRENTPAGEHWND))), u"Buttons");
    EXPECT_EQ(Text(IDC_BUTTON_ITEM), u"Menu");
    EXPECT_TRUE(Checked(IDC_STANDARD_IMAGE));
    EXPECT_FALSE(Enabled(IDC_STANDARD_IMAGE)) << "the meter stands in the menu button's place";
    EXPECT_FALSE(Enabled(IDC_BUTTON_FILE));
    EXPECT_FALSE(Enabled(IDC_BROWSE_BUTTON));
    EXPECT_TRUE(Shown(IDC_BATTERY_MEMORY));
    EXPECT_TRUE(Checked(IDC_BATTERY_MEMORY));
    // The preview's size stands for its picture: each built-in bitmap is recognised by the width,
    // and where needed the height, that the static control's image has.
    EXPECT_EQ(Preview().cx, 19);  // bitmap 136, the meter
    EXPECT_EQ(Preview().cy, 26);

    // With the meter gone the menu button shows an image again, so the choice of image is enabled
    // and the preview changes from the meter to the arrow.
    TapOn(IDC_BATTERY_MEMORY);
    EXPECT_FALSE(Checked(IDC_BATTERY_MEMORY));
    EXPECT_TRUE(Enabled(IDC_STANDARD_IMAGE));
    EXPECT_TRUE(Enabled(IDC_BUTTON_FILE));
    EXPECT_TRUE(Enabled(IDC_BROWSE_BUTTON));
    EXPECT_EQ(Preview().cx, 17);  // bitmap 131, the arrow
    EXPECT_EQ(Preview().cy, 17);

    // The built-in images of the other two items, without the meter's box.
    ChooseItem(1);
    EXPECT_FALSE(Shown(IDC_BATTERY_MEMORY));
    EXPECT_TRUE(Enabled(IDC_STANDARD_IMAGE));
    EXPECT_EQ(Preview().cx, 16);  // bitmap 132, "ok"
    ChooseItem(2);
    EXPECT_EQ(Preview().cx, 17);  // bitmap 130, "X"
    // Nothing has been saved yet, but the meter must still be off on coming back to the menu item:
    // leaving an item keeps what was chosen for it.
    ChooseItem(0);
    EXPECT_TRUE(Shown(IDC_BATTERY_MEMORY));
    EXPECT_FALSE(Checked(IDC_BATTERY_MEMORY));

    Confirm();
    // The start value was 0x1080. Clearing the meter's bit, 0x80, leaves 0x1000, and the rest of
    // the value must come through unchanged.
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1000));
}

TEST_F(PagesTest, AnItemWithAFileShowsItsPathAndItsPictureOrNothing) {
    struct Case {
        bool fileExists;
        SIZE preview;
    };
    for (Case c : {Case{true, {12, 9}}, Case{false, {0, 0}}}) {
        Open(Settings("", {"", "\\\\My Documents\\\\ok.bmp", ""}));
        // Written after Open, since that boots the device whose storage is used, and before the
        // item is chosen, since the picture is loaded then.
        if (c.fileExists) WriteBitmap(u"\\My Documents\\ok.bmp", Image(12, 9, Rgb(0, 200, 0)));
        TapTab(1);
        ChooseItem(1);
        EXPECT_EQ(Text(IDC_BUTTON_FILE), u"\\My Documents\\ok.bmp");
        EXPECT_FALSE(Checked(IDC_STANDARD_IMAGE));
        EXPECT_TRUE(Enabled(IDC_STANDARD_IMAGE));
        EXPECT_TRUE(Enabled(IDC_BUTTON_FILE));
        EXPECT_TRUE(Enabled(IDC_BROWSE_BUTTON));
        EXPECT_FALSE(Shown(IDC_BATTERY_MEMORY));
        // Without the file the path still stands in the field, but the preview is empty, which
        // Preview reports as 0 x 0.
        EXPECT_EQ(Preview().cx, c.preview.cx) << c.fileExists;
        EXPECT_EQ(Preview().cy, c.preview.cy) << c.fileExists;
        // "Standard image" takes the path field and "..." away again.
        TapOn(IDC_STANDARD_IMAGE);
        EXPECT_FALSE(Enabled(IDC_BUTTON_FILE));
        EXPECT_FALSE(Enabled(IDC_BROWSE_BUTTON));
        EXPECT_EQ(Preview().cx, 16);
    }
}

TEST_F(PagesTest, WhatTheControlsSayIsStoredForTheItemLeftEvenWithoutSuchAFile) {
    Open(Settings("", {"\\\\old.bmp", "\\\\My Documents\\\\ok.bmp", "\\\\x.bmp"}));
    TapTab(1);
    // The menu item with a file and the meter: its image cannot be chosen.
    EXPECT_TRUE(Checked(IDC_BATTERY_MEMORY));
    EXPECT_FALSE(Enabled(IDC_STANDARD_IMAGE));
    // The meter has to be turned off first: while it is on, the path field is disabled and would
    // take no tap.
    TapOn(IDC_BATTERY_MEMORY);
    // No such file exists on the device. The path must be stored all the same, since a button's
    // file is not required to exist.
    TypeInto(IDC_BUTTON_FILE, u"\\nowhere.bmp");
    ChooseItem(1);
    // "Standard image" checked before leaving the item stores no file.
    TapOn(IDC_STANDARD_IMAGE);
    ChooseItem(2);
    // A typed path longer than a path can be is cut to 260 characters.
    std::u16string longPath = u"\\" + std::u16string(299, u'p');
    // The backslash and 299 letters make 300 characters, of which the first 260 are expected in
    // the registry.
    TypeInto(IDC_BUTTON_FILE, longPath);
    // The shown item is committed on confirmation, and the check box acts at once.
    TapOn(IDC_TAP_HOLD);
    // Item 2 is still the one shown, so its path reaches the registry only if confirming also
    // takes over the current controls. The other two were taken over when ChooseItem left them.
    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(String("File", std::string(kTreloKey) + "\\Icon0"), u"\\nowhere.bmp");
    EXPECT_EQ(String("File", std::string(kTreloKey) + "\\Icon1"), u"");
    EXPECT_EQ(String("File", std::string(kTreloKey) + "\\Icon2"), longPath.substr(0, 260));
    EXPECT_EQ(Number("TapHoldClose"), std::optional<DWORD>(1));
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1000));
}

TEST_F(PagesTest, TypingUpdatesThePreviewOnlyWhenThePathNamesAFile) {
    Open(Settings());
    // The two pictures differ in width, 5 and 6, so the width alone shows which one the preview
    // holds.
    WriteBitmap(u"\\a.bmp", Image(5, 7, Rgb(200, 0, 0)));
    WriteBitmap(u"\\ab.bmp", Image(6, 3, Rgb(0, 0, 200)));
    TapTab(1);
    ChooseItem(2);
    TapOn(IDC_STANDARD_IMAGE);
    EXPECT_EQ(Preview().cx, 0) << "an empty path loads nothing";
    // On the way to the full path the field holds "\", "\a", "\a." and so on, none of which names
    // a file. The picture appears with the last letter.
    TypeInto(IDC_BUTTON_FILE, u"\\a.bmp");
    EXPECT_EQ(Preview().cx, 5);
    // "\a.bmpx" names nothing: the picture of "\a.bmp" stays.
    Post(Control(IDC_BUTTON_FILE), WM_CHAR, u'x');
    device().RunUntilIdle();
    EXPECT_EQ(Preview().cx, 5);
    TypeInto(IDC_BUTTON_FILE, u"\\ab.bmp");
    EXPECT_EQ(Preview().cx, 6);
}

TEST_F(PagesTest, BrowseOffersBitmapsAndPutsThePickedPathIntoTheField) {
    Open(Settings());
    WriteBitmap(u"\\My Documents\\close.bmp", Image(8, 8, Rgb(1, 2, 3)));
    TapTab(1);
    ChooseItem(2);
    TapOn(IDC_STANDARD_IMAGE);
    TapOn(IDC_BROWSE_BUTTON);
    auto dialogs = device().CommonDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, CommonDialogInfo::Kind::OpenFile);
    EXPECT_EQ(dialogs[0].title, u"Browse Button image");
    EXPECT_EQ(dialogs[0].flags, 0x201004u);
    // The owner is the page that holds the button, not the sheet around it.
    EXPECT_EQ(dialogs[0].owner, GetParentOf(Control(IDC_BROWSE_BUTTON)));
    device().AnswerFileDialog(u"\\My Documents\\close.bmp");
    device().RunUntilIdle();
    EXPECT_EQ(Text(IDC_BUTTON_FILE), u"\\My Documents\\close.bmp");
    EXPECT_EQ(Preview().cx, 8);
    // Cancelled, the field keeps its text.
    TapOn(IDC_BROWSE_BUTTON);
    device().CancelCommonDialog();
    device().RunUntilIdle();
    EXPECT_EQ(Text(IDC_BUTTON_FILE), u"\\My Documents\\close.bmp");
}

TEST_F(PagesTest, ThePreviewHoldsOneBitmapHoweverOftenItChanges) {
    Open(Settings("", {"", "\\\\ok.bmp", ""}));
    WriteBitmap(u"\\ok.bmp", Image(6, 6, Rgb(9, 9, 9)));
    TapTab(1);
    ChooseItem(1);
    // Counted with the picture of item 1 showing. The loop below must end in the same state for
    // the two counts to be comparable.
    ObjectCounts before = device().LiveObjects();
    // The rounds visit items 0, 1, 2 in turn, so the meter is toggled in rounds 0, 3, 6 and 9 and
    // ends on again, and "Standard image" of item 2 is toggled in rounds 2, 5 and 8. The preview
    // thus goes through built-in pictures, a file and nothing at all.
    for (int round = 0; round < 10; ++round) {
        ChooseItem(round % 3);
        if (round % 3 == 0) TapOn(IDC_BATTERY_MEMORY);
        if (round % 3 == 2) TapOn(IDC_STANDARD_IMAGE);
    }
    ChooseItem(1);
    EXPECT_EQ(Preview().cx, 6);
    // Item 1 shows its file again, so an equal count means that each replaced bitmap was deleted.
    // One forgotten per change would add up over the rounds.
    EXPECT_EQ(device().LiveObjects().bitmaps, before.bitmaps);
    // Closing the sheet lets go of the last one too.
    Post(Sheet(), WM_CLOSE);
    device().RunUntilIdle();
    // The earlier count included the preview's bitmap, so with the sheet closed the number has to
    // be lower, not just equal.
    EXPECT_LT(device().LiveObjects().bitmaps, before.bitmaps);
}

// --- the Images page -----------------------------------------------------------------

TEST_F(PagesTest, ImagesPageOpensOnTheStoredBackgroundKind) {
    struct Case {
        const char* values;
        int checked;  // the radio button checked
        const char16_t* numbers[3];
        const char16_t* path;
    };
    // A stored colour has red in its low byte: 0x00804020 is red 0x20 = 32, green 0x40 = 64 and
    // blue 0x80 = 128. The numbers are filled in only for the colour kind, and a kind the page
    // does not know, 7, opens as the system's background.
    const Case cases[] = {
        {"\"bgType\"=dword:1\n\"bgColor\"=dword:00804020\n", IDC_BACKGROUND_COLOR, {u"32", u"64", u"128"}, u""},
        {"\"bgType\"=dword:0\n\"bgColor\"=dword:00804020\n", IDC_SYSTEM_BACKGROUND, {u"0", u"0", u"0"}, u""},
        {"\"bgType\"=dword:2\n\"ImageFile\"=\"\\\\back.bmp\"\n", IDC_BACKGROUND_IMAGE, {u"0", u"0", u"0"},
         u"\\back.bmp"},
        {"\"bgType\"=dword:7\n", IDC_SYSTEM_BACKGROUND, {u"0", u"0", u"0"}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        Open(Settings(c.values));
        // Compares all three buttons with the expected one, so a second checked button fails as
        // well as a missing one.
        for (int radio : {IDC_SYSTEM_BACKGROUND, IDC_BACKGROUND_COLOR, IDC_BACKGROUND_IMAGE})
            EXPECT_EQ(Checked(radio), radio == c.checked) << radio;
        EXPECT_EQ(Text(IDC_RED), c.numbers[0]);
        EXPECT_EQ(Text(IDC_GREEN), c.numbers[1]);
        EXPECT_EQ(Text(IDC_BLUE), c.numbers[2]);
        EXPECT_EQ(Text(IDC_IMAGE_FILE), c.path);
        bool colour = c.checked == IDC_BACKGROUND_COLOR, image = c.checked == IDC_BACKGROUND_IMAGE;
        for (int id : {IDC_RED, IDC_GREEN, IDC_BLUE, IDC_RED_LABEL, IDC_GREEN_LABEL, IDC_BLUE_LABEL, IDC_CHANGE_COLOR})
            EXPECT_EQ(Enabled(id), colour) << id;
        EXPECT_EQ(Enabled(IDC_IMAGE_FILE), image);
        EXPECT_EQ(Enabled(IDC_BROWSE_IMAGE), image);
    }
}

TEST_F(PagesTest, ChoosingTheColourFillsTheNumbersAndOnlyTheirLowEightBitsCount) {
    Open(Settings("\"bgType\"=dword:0\n\"bgColor\"=dword:00804020\n"));
    // The fields opened as zeros because the kind was the system's. Choosing the colour must bring
    // in the stored value, not save those zeros.
    TapOn(IDC_BACKGROUND_COLOR);
    EXPECT_FALSE(Checked(IDC_SYSTEM_BACKGROUND));
    EXPECT_EQ(Text(IDC_RED), u"32");
    EXPECT_EQ(Text(IDC_BLUE), u"128");
    EXPECT_TRUE(Enabled(IDC_CHANGE_COLOR));
    TypeInto(IDC_RED, u"300");
    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Number("bgType"), std::optional<DWORD>(1));
    EXPECT_EQ(Number("bgColor"), std::optional<DWORD>(0x0080402C));  // red 300 & 0xFF = 44
}

TEST_F(PagesTest, AnUnknownKindIsAppliedAsTheSystemsBackgroundAndNoImageFileIsKept) {
    Open(Settings("\"bgType\"=dword:7\n\"ImageFile\"=\"\\\\back.bmp\"\n"));
    Confirm();
    // The 7 is not written back: confirming replaces it with 0. The path, which only the image
    // kind uses, is emptied, while "DisplayItems" keeps its start value.
    EXPECT_EQ(Number("bgType"), std::optional<DWORD>(0));
    EXPECT_EQ(String("ImageFile"), u"");
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1080));
}

TEST_F(PagesTest, AMissingImageFileIsRefusedAndTheSheetStaysOpen) {
    Open(Settings("\"bgType\"=dword:1\n\"bgColor\"=dword:00000010\n"));
    TapOn(IDC_BACKGROUND_IMAGE);
    EXPECT_TRUE(Enabled(IDC_IMAGE_FILE));
    TypeInto(IDC_IMAGE_FILE, u"\\nothing.bmp");

    // "Apply" saves nothing.
    TapOn(IDC_APPLY);
    auto boxes = device().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Image file not found");
    EXPECT_EQ(boxes[0].caption, u"error");
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    // The box is owned by the page, which is the parent of the path field.
    EXPECT_EQ(boxes[0].owner, GetParentOf(Control(IDC_IMAGE_FILE)));
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_EQ(Number("bgType"), std::optional<DWORD>(1));
    // The start registry has no "bgCustom", so its absence shows that the refused "Apply" stopped
    // before writing.
    EXPECT_EQ(Value(kTreloKey, "bgCustom"), std::nullopt) << "nothing was saved";

    // Confirming is refused the same way.
    Confirm();
    // The answered box of the "Apply" is still in the list, so the second refusal makes two.
    ASSERT_EQ(device().MessageBoxes().size(), 2u);
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_TRUE(SheetOpen());
    EXPECT_EQ(Number("bgType"), std::optional<DWORD>(1));

    // With the file there, it goes through.
    WriteBitmap(u"\\nothing.bmp", Image(4, 4, 0));
    Confirm();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Number("bgType"), std::optional<DWORD>(2));
    EXPECT_EQ(String("ImageFile"), u"\\nothing.bmp");
    // Bit 0 has been added to the start value 0x1080 along with the change to the image kind.
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1081));
}

TEST_F(PagesTest, ANumberFieldWithoutAWholeNumberKeepsApplyFromSaving) {
    Open(Settings("\"bgType\"=dword:1\n\"bgColor\"=dword:00804020\n"));
    // A field that begins with a digit but is not wholly a number. It must be refused, not read as
    // 6.
    TypeInto(IDC_GREEN, u"6x");
    TapOn(IDC_APPLY);
    auto boxes = device().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Please enter an integer.");
    device().AnswerMessageBox(IDOK);
    device().RunUntilIdle();
    EXPECT_EQ(Value(kTreloKey, "bgCustom"), std::nullopt) << "nothing was saved";
    EXPECT_TRUE(SheetOpen());
}

TEST_F(PagesTest, ThePickedColourIsKeptEvenWhenTheSystemsBackgroundIsConfirmed) {
    // The history offered in the chooser is the one saved last.
    std::string history = "\"bgCustom\"=hex:";
    // Sixteen colours of four bytes each, all white but the one at index 5, so that a single
    // colour can be looked for on the screen. The "bgIndex" of 6 names the place after it.
    for (int i = 0; i < 16; ++i) history += std::string(i ? "," : "") + (i == 5 ? "11,22,33,00" : "ff,ff,ff,00");
    Open(Settings("\"bgType\"=dword:1\n\"bgColor\"=dword:00804020\n" + history + "\n\"bgIndex\"=dword:6\n"));
    TapOn(IDC_CHANGE_COLOR);
    auto dialogs = device().CommonDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, CommonDialogInfo::Kind::Color);
    EXPECT_EQ(dialogs[0].flags, static_cast<DWORD>(CC_RGBINIT | CC_ANYCOLOR));
    EXPECT_EQ(dialogs[0].owner, Sheet()) << "owned by the program's main window, the sheet";
    bool offered = false;
    // Searches the whole screen, so the test does not depend on where the chooser draws its custom
    // colours.
    for (uint32_t p : device().ScreenPixels()) offered = offered || p == Rgb(0x11, 0x22, 0x33);
    EXPECT_TRUE(offered) << "the sixth remembered colour is among the chooser's custom colours";
    device().AnswerColorDialog(RGB(10, 20, 30));
    device().RunUntilIdle();
    EXPECT_EQ(Text(IDC_RED), u"10");
    EXPECT_EQ(Text(IDC_GREEN), u"20");
    EXPECT_EQ(Text(IDC_BLUE), u"30");

    // Picking the colour does not commit the page to the colour kind. Changing to the system's
    // background afterwards must save kind 0 and still keep the picked colour.
    TapOn(IDC_SYSTEM_BACKGROUND);
    Confirm();
    EXPECT_EQ(Number("bgType"), std::optional<DWORD>(0));
    EXPECT_EQ(Number("bgColor"), std::optional<DWORD>(RGB(10, 20, 30)));
    auto saved = Value(kTreloKey, "bgCustom");
    ASSERT_TRUE(saved && saved->size() == 64);
    // The picked colour goes to the place "bgIndex" named: index 6 times 4 bytes is byte 24. The
    // 64 bytes checked above are the sixteen entries.
    EXPECT_EQ((std::vector<uint8_t>(saved->begin() + 24, saved->begin() + 28)), (std::vector<uint8_t>{10, 20, 30, 0}));
}

TEST_F(PagesTest, ACancelledChooserChangesNothing) {
    Open(Settings("\"bgType\"=dword:1\n\"bgColor\"=dword:00804020\n"));
    TapOn(IDC_CHANGE_COLOR);
    device().CancelCommonDialog();
    device().RunUntilIdle();
    EXPECT_EQ(Text(IDC_RED), u"32");
    Confirm();
    EXPECT_EQ(Number("bgColor"), std::optional<DWORD>(0x00804020));
}

TEST_F(PagesTest, TheChooserOffersTheSavedHistoryOnlyWhenItIsWhole) {
    struct Case {
        const char* stored;  // "bgCustom" as the registry holds it
        COLORREF first, last;
    };
    // Both texts begin with the colour 1, 2, 3. The first is filled up to 16 entries, or 64 bytes,
    // ending in 10, 11, 12, and the second stops at 15. They are finished before the cases are set
    // up, because those hold pointers into them.
    std::string whole = "hex:01,02,03,00", shortOne = "hex:01,02,03,00";
    for (int i = 1; i < 16; ++i) whole += i == 15 ? ",0a,0b,0c,00" : ",00,00,00,00";
    for (int i = 1; i < 15; ++i) shortOne += ",00,00,00,00";
    const Case cases[] = {
        {whole.c_str(), RGB(1, 2, 3), RGB(10, 11, 12)},
        {shortOne.c_str(), 0x00FFFFFF, 0x00FFFFFF},  // 60 bytes
        {"dword:00000005", 0x00FFFFFF, 0x00FFFFFF},
        {nullptr, 0x00FFFFFF, 0x00FFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        std::string registry = "REGEDIT4\n\n" + kKeyLine;
        if (c.stored) registry += std::string("\"bgCustom\"=") + c.stored + "\n";
        // Neither the settings tool nor the sheet is needed here: the dialog object is made
        // directly inside the device and only its prepared structure is looked at.
        Boot({.registryText = registry});
        struct Seen {
            COLORREF first = 0, last = 0;
            DWORD flags = 0, size = 0;
            bool hook = false, named = false;
        };
        // The values are copied out one by one because the dialog, and with it the structure, is
        // gone when the lambda returns.
        Seen seen = device().Eval([] {
            CColorDialog chooser(RGB(7, 8, 9));
            Seen s;
            s.first = chooser.m_cc.lpCustColors[0];
            s.last = chooser.m_cc.lpCustColors[15];
            s.flags = chooser.m_cc.Flags;
            s.size = chooser.m_cc.lStructSize;
            s.hook = chooser.m_cc.lpfnHook != nullptr;
            s.named = chooser.IsKindOf(RUNTIME_CLASS(CCommonDialog)) &&
                      CRuntimeClass::FromName("CColorDialog") == chooser.GetRuntimeClass();
            return s;
        });
        EXPECT_EQ(seen.first, c.first);
        EXPECT_EQ(seen.last, c.last);
        EXPECT_EQ(seen.flags, static_cast<DWORD>(CC_ENABLEHOOK | CC_RGBINIT));
        EXPECT_EQ(seen.size, sizeof(CHOOSECOLOR));
        EXPECT_TRUE(seen.hook);
        EXPECT_TRUE(seen.named);
    }
    // Black as the first colour is no first colour at all.
    DWORD flags = device().Eval([] { return CColorDialog(0).m_cc.Flags; });
    EXPECT_EQ(flags, static_cast<DWORD>(CC_ENABLEHOOK));
}

// --- start-up registration -----------------------------------------------------------

TEST_F(PagesTest, TheStartupButtonCreatesAndRemovesTheBarsShortcut) {
    Open(Settings());
    const std::u16string shortcut = u"\\Windows\\StartUp\\Trelo.lnk";
    EXPECT_EQ(Text(IDC_STARTUP), u"Register to Startup");
    TapOn(IDC_STARTUP);
    EXPECT_EQ(Text(IDC_STARTUP), u"Remove from Startup");
    // The bar beside the settings tool, quoted so that the blank stays in the name.
    const std::string target = "\"" + Narrow(kBarPath) + "\"";
    // The shortcut is a text file: the number of characters in the target, a "#", then the target.
    // The two quotes count, so a path of 10 characters is written with 12 in front.
    EXPECT_EQ(HostFile(shortcut), std::to_string(target.size()) + "#" + target);

    // The next start sees it and offers to remove it.
    Post(Sheet(), WM_CLOSE);
    device().RunUntilIdle();
    // The device is not booted again, so the shortcut written before is still there for the new
    // run of the tool to find.
    setupPid_ = StartSetup();
    EXPECT_EQ(Text(IDC_STARTUP), u"Remove from Startup");
    TapOn(IDC_STARTUP);
    EXPECT_EQ(Text(IDC_STARTUP), u"Register to Startup");
    EXPECT_EQ(HostFile(shortcut), "<none>");
}

TEST_F(PagesTest, ABarPathTooLongForTheShortcutRegistersNothing) {
    Boot({.registryText = Settings()});
    // A settings tool of a short name deep in folders: its own path fits,
    // its bar's ("...\\Trelo.exe", 261 characters) would not.
    std::u16string folder = u"\\" + std::u16string(120, u'd') + u"\\" + std::u16string(129, u'e');
    // The folder has 1 + 120 + 1 + 129 = 251 characters. "\TS.exe" adds 7 and gives 258, while
    // "\Trelo.exe" adds 10 and gives 261.
    std::u16string tool = folder + u"\\TS.exe";
    ASSERT_EQ(tool.size(), 258u);
    InstallSetup(tool);
    setupPid_ = device().Start(tool);
    device().RunUntilIdle();
    ASSERT_NE(Sheet(), nullptr);
    TapOn(IDC_STARTUP);
    EXPECT_EQ(Text(IDC_STARTUP), u"Remove from Startup");  // the button changes whatever happens
    EXPECT_EQ(HostFile(u"\\Windows\\StartUp\\Trelo.lnk"), "<none>");
    EXPECT_TRUE(device().IsRunning(setupPid_));
}

// --- the Order page ------------------------------------------------------------------

TEST_F(PagesTest, OrderPageListsTheButtonsInTheStoredOrder) {
    struct Case {
        const char* order;
        std::vector<std::u16string> list;
    };
    // Each byte of "Order" is the index of a button, 0 for the menu and 1 for ok/close, and the
    // list shows them in that sequence.
    for (const Case& c : {Case{"00,01", {u"Menu button", u"OK/Close"}}, Case{"01,00", {u"OK/Close", u"Menu button"}}}) {
        Open(Settings(std::string("\"Order\"=hex:") + c.order + "\n"));
        TapTab(2);
        EXPECT_EQ(OrderList(), c.list) << c.order;
        EXPECT_EQ(Send(Control(IDC_ORDER_LIST), LB_GETCURSEL), 0);
    }
}

TEST_F(PagesTest, MovesStopAtBothEndsAndThePageShowsTheOrderLastLeft) {
    // At 192 dpi the tabs, rows and arrows lie elsewhere, so the second round checks that the page
    // works the same when scaled.
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        Open(Settings(), false, dpi);
        TapTab(2);
        // Works without choosing a row first because the page opens with the top item selected.
        TapArrow(true);  // the top item cannot go higher
        EXPECT_EQ(OrderList(), (std::vector<std::u16string>{u"Menu button", u"OK/Close"}));
        TapListRow(1);
        TapArrow(false);  // nor the bottom one lower
        EXPECT_EQ(OrderList(), (std::vector<std::u16string>{u"Menu button", u"OK/Close"}));
        EXPECT_EQ(Send(Control(IDC_ORDER_LIST), LB_GETCURSEL), 1);
        TapArrow(true);
        EXPECT_EQ(OrderList(), (std::vector<std::u16string>{u"OK/Close", u"Menu button"}));
        EXPECT_EQ(Send(Control(IDC_ORDER_LIST), LB_GETCURSEL), 0) << "the moved item stays selected";
        TapArrow(false);
        EXPECT_EQ(OrderList(), (std::vector<std::u16string>{u"Menu button", u"OK/Close"}));
        TapArrow(true);

        // Away and back: the order last left, the top item selected.
        TapTab(1);
        TapTab(2);
        EXPECT_EQ(OrderList(), (std::vector<std::u16string>{u"OK/Close", u"Menu button"}));
        EXPECT_EQ(Send(Control(IDC_ORDER_LIST), LB_GETCURSEL), 0);
        Confirm();
        EXPECT_EQ(Value(kTreloKey, "Order"), (std::vector<uint8_t>{1, 0}));
    }
}

// --- stories that end on the bar -----------------------------------------------------

// Looks at the bar's corner each time the bar's window procedure returns from
// the update notification, that is, as the settings tool's send returns.
struct UpdateWatch {
    // The members are static because a window procedure is a plain function with no object of its
    // own. The test pointer has to be set before the procedure is put in place.
    static inline PagesTest* test = nullptr;
    static inline WNDPROC barProc = nullptr;
    static inline UINT update = 0;
    static inline std::vector<uint32_t> pixels;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

TEST_F(PagesTest, ApplyingANewBackgroundColourRepaintsTheBarBeforeTheSendReturns) {
    Open(Settings("\"bgType\"=dword:0\n"), true);
    uint32_t before = BarPixel(1, 1);
    TapOn(IDC_BACKGROUND_COLOR);
    TypeInto(IDC_RED, u"200");
    TypeInto(IDC_GREEN, u"10");
    TypeInto(IDC_BLUE, u"60");
    ASSERT_NE(before, Rgb(200, 10, 60));

    // The watch is put in place only after the numbers are typed, so that it records just what
    // "Apply" causes.
    UpdateWatch::test = this;
    HWND bar = BarWindow();
    device().Call([&] {
        // Registering a name that is already registered gives the same number to every program, so
        // this is the message the settings tool sends.
        UpdateWatch::update = RegisterWindowMessageW(u"nuvik_UpdateNotify");
        // The call returns the procedure it replaces, which is kept so that the bar goes on
        // handling its messages.
        UpdateWatch::barProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UpdateWatch::Proc)));
    });
    TapOn(IDC_APPLY);
    EXPECT_TRUE(SheetOpen());
    // One entry also means one notification. The colour must be on the screen when the bar returns
    // from it, without any further run of the message loop.
    EXPECT_EQ(UpdateWatch::pixels, std::vector<uint32_t>{Rgb(200, 10, 60)});
}

LRESULT CALLBACK UpdateWatch::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The bar handles the message first and the pixel is read afterwards, but before the result
    // goes back to the sender. A repaint left for later would therefore show the old colour.
    LRESULT result = CallWindowProcW(barProc, hwnd, message, wParam, lParam);
    if (message == update) pixels.push_back(test->BarPixel(1, 1));
    return result;
}

TEST_F(PagesTest, ABackgroundImageChosenInTheFileDialogShowsOnTheBar) {
    Open(Settings(), true);
    WriteBitmap(u"\\My Documents\\back.bmp", Image(40, 40, Rgb(250, 120, 0)));
    TapOn(IDC_BACKGROUND_IMAGE);
    TapOn(IDC_BROWSE_IMAGE);
    auto dialogs = device().CommonDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, u"Browse image file");
    EXPECT_EQ(dialogs[0].flags, 0x201004u);
    device().AnswerFileDialog(u"\\My Documents\\back.bmp");
    device().RunUntilIdle();
    EXPECT_EQ(Text(IDC_IMAGE_FILE), u"\\My Documents\\back.bmp");
    ConfirmOnTheBar();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Number("bgType"), std::optional<DWORD>(2));
    EXPECT_EQ(String("ImageFile"), u"\\My Documents\\back.bmp");
    // The picture has a single colour, so the corner has that colour however the picture is placed
    // there.
    EXPECT_EQ(BarPixel(1, 1), Rgb(250, 120, 0));
}

TEST_F(PagesTest, MovingOkCloseUpAndConfirmingSwapsTheBarsPositions) {
    Open(Settings("", {"", "", ""}, "00001000"), true);
    // These are copies. Slots points at the bar's live data, which changes once the new order is
    // taken over.
    RECT menu = Slots()[SLOT_MENU].rect, ok = Slots()[SLOT_OK].rect;
    ASSERT_LT(menu.left, ok.left) << "the menu button on the left";
    TapTab(2);
    // Row 1 is ok/close in the default order. One step up puts it first.
    TapListRow(1);
    TapArrow(true);
    ConfirmOnTheBar();
    EXPECT_FALSE(SheetOpen());
    EXPECT_EQ(Value(kTreloKey, "Order"), (std::vector<uint8_t>{1, 0}));
    EXPECT_LT(Slots()[SLOT_OK].rect.left, Slots()[SLOT_MENU].rect.left) << "ok/close on the left now";
    EXPECT_EQ(Slots()[SLOT_OK].rect.left, 0) << "whole at the bar's left end, which grew for it";
    EXPECT_EQ(Slots()[SLOT_MENU].rect.right, ok.right + 3);
}

TEST_F(PagesTest, TurningTheMeterOffGivesTheMenuButtonItsArrowAgain) {
    Open(Settings(), true);
    // The meter must be running at the start, or the check for 0 after confirming would prove
    // nothing.
    ASSERT_NE(ProgramGlobal<UINT_PTR>(barPid_, "meterTimer"), 0u);
    TapTab(1);
    TapOn(IDC_BATTERY_MEMORY);
    ConfirmOnTheBar();
    EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1000));
    EXPECT_EQ(ProgramGlobal<UINT_PTR>(barPid_, "meterTimer"), 0u) << "no meter, no meter timer";
    // Checks the bar's own copy of the settings as well: the running bar has to take over the new
    // value, not just find it in the registry at its next start.
    EXPECT_EQ(ProgramGlobal<BarSettings>(barPid_, "barSettings").displayItems, 0x1000u);
}

TEST_F(PagesTest, ABarRegisteredToStartUpRunsAfterARebootWithTheSameFiles) {
    Storage storage;
    // The registry and the files are both kept in the host folder, so whatever the first boot
    // leaves there is found by the second.
    const std::string registry = storage.path() + "/registry.reg";
    auto boot = [&](bool withPrograms) {
        DeviceConfig config{.registryFile = registry, .fileSystemRoot = storage.path() + "/files"};
        if (withPrograms) {
            config.programs = {{kBarPath, ProgramImage::Module(TRELO_MODULE_PATH)},
                               {kSetupPath, ProgramImage::Module(TRELO_SETUP_MODULE_PATH)}};
        }
        return config;
    };
    std::filesystem::create_directories(storage.path() + "/files");
    {
        DeviceConfig first = boot(true);
        // Only the first boot gets settings as text. The second gets none and depends on the
        // registry file the first one left.
        first.registryText = Settings();
        Boot(first);
        EXPECT_TRUE(device().Processes(u"Trelo.exe").empty());
        setupPid_ = StartSetup();
        TapOn(IDC_STARTUP);
        // No bar yet: the shell's own ok button at the taskbar's right end confirms.
        RECT taskbar = ScreenRect(Taskbar());
        device().Tap(taskbar.right - 13, taskbar.top + 13);
        device().RunUntilIdle();
        EXPECT_FALSE(SheetOpen());
        EXPECT_EQ(Number("DisplayItems"), std::optional<DWORD>(0x1080));
    }
    // A new device over the same storage. The test does not start the bar itself, so one running
    // copy means that the shortcut in the start-up folder did it.
    Boot(boot(true));
    device().RunUntilIdle();
    EXPECT_EQ(device().Processes(u"Trelo.exe").size(), 1u);
    EXPECT_NE(BarWindow(), nullptr) << device().DescribeWindows();
}

}  // namespace
}  // namespace sim::testing
