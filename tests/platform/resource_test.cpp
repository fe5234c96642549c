// A program's resources through FindResourceW, SizeofResource, LoadResource
// and LockResource, as the resource compiler stores them: bitmaps without
// their file header, icon files split into a group and its images; and
// GetIconInfo.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gdi/objects.h"
#include "kernel/device_state.h"
#include "test_programs.h"

namespace sim::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector,
// because the stream iterator is at its end from the start; SetUp's size checks catch that for two
// of the files.
Bytes ReadSource(const std::string& relative) {
    std::ifstream in(std::string(TRELO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Both readers put little-endian values together byte by byte, so they work at odd offsets too.
// The bytes 28 00 00 00 (hex) give Dword 40. Neither checks bounds, so the caller must know that 2
// or 4 bytes are there.
unsigned Word(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Dword(const uint8_t* p) { return Word(p) | (uint32_t(Word(p + 2)) << 16); }

// What a program sees of one resource.
struct Found {
    bool found = false;
    DWORD error = 0;
    Bytes bytes;
};

// Goes through the four calls in the order a program must: find, size, load, lock. The last error
// is cleared first and read straight after FindResourceW, so `error` belongs to the search and not
// to an earlier or later call. When nothing is found, `bytes` stays empty.
Found Look(HMODULE module, LPCWSTR name, LPCWSTR type) {
    Found f;
    SetLastError(0);
    HRSRC info = FindResourceW(module, name, type);
    f.error = GetLastError();
    if (!info) return f;
    f.found = true;
    DWORD size = SizeofResource(module, info);
    HGLOBAL loaded = LoadResource(module, info);
    const uint8_t* data = static_cast<const uint8_t*>(LockResource(loaded));
    // The bytes are copied out, so a result can be compared without keeping the resource pointer.
    // A null pointer leaves `bytes` empty although `found` is true.
    if (data) f.bytes.assign(data, data + size);
    return f;
}

class ResourceTest : public PlatformTest {
protected:
    Bytes okBitmap = ReadSource("bar/resources/ok.bmp");
    Bytes closeIcon = ReadSource("bar/resources/close_box.ico");
    Bytes treloIcon = ReadSource("bar/resources/trelo.ico");
    Bytes numbers = {1, 0, 2, 0, 3, 0, 4, 0};
    Bytes config = {'o', 'n'};
    Bytes aware = {1, 0};
    // String table blocks: ids 0 to 15 with "Hello" at 1 and "End" at 15;
    // ids 32 to 47 cut short after a count that promises ten characters.
    Bytes strings = [] {
        Bytes b;
        // Appends one string table slot: a 16-bit character count, then the characters as UTF-16
        // without a terminator. The zero high bytes suit only ASCII texts shorter than 256
        // characters. "Hello" becomes 5, 0, 'H', 0 and so on, 12 bytes in all.
        auto text = [&b](const char* s) {
            b.push_back(static_cast<uint8_t>(std::strlen(s)));
            b.push_back(0);
            for (const char* p = s; *p; ++p) b.insert(b.end(), {static_cast<uint8_t>(*p), 0});
        };
        // Empty slots still need their zero count, since a slot's position is known only by
        // walking over the counts before it. The block is 14 empty slots of 2 bytes, 12 for
        // "Hello" and 8 for "End": 48 bytes.
        for (int id = 0; id < 16; ++id) text(id == 1 ? "Hello" : id == 15 ? "End" : "");
        return b;
    }();
    // Slot 0 is empty and slot 1 claims ten characters, 20 bytes, where only 4 bytes follow. As
    // block 3 starts at id 32, that slot is id 33.
    Bytes cutShort = {0, 0, 10, 0, 'a', 0, 'b', 0};

    void SetUp() override {
        // 54 bytes are the 14 of the bitmap's file header and the 40 of its info header, so a test
        // may skip the first 14. An icon file's directory starts with 6 bytes, before its entries.
        ASSERT_GT(okBitmap.size(), 54u);
        ASSERT_GT(closeIcon.size(), 6u);
        Boot();
    }

    // Runs `body` as a program whose image holds these resources.
    void RunProgram(std::function<void(HINSTANCE)> body) {
        // The entry keeps a pointer into `b`, not a copy, so `b` has to be one of the fixture's
        // vectors and must not be resized while the program can read it. A temporary would leave
        // the pointer dangling.
        auto entry = [](const char16_t* typeName, unsigned type, const char16_t* name, unsigned id, const Bytes& b) {
            return SimResourceEntry{typeName, type, name, id, b.data(), unsigned(b.size())};
        };
        // A type or a name is given either as text or, with a null pointer, as a number. String
        // tables are stored by block, id / 16 + 1, so block 1 holds ids 0 to 15 and block 3 ids 32
        // to 47. The image gets no entry count, so the empty entry at the end marks where the
        // table stops.
        table_ = {
            entry(nullptr, 2, nullptr, 101, okBitmap),
            entry(nullptr, 14, nullptr, 201, closeIcon),
            entry(nullptr, 14, u"TRELO", 0, treloIcon),
            entry(nullptr, 10, nullptr, 1, numbers),
            entry(nullptr, 10, u"CONFIG", 0, config),
            entry(u"CEUX", 0, u"HI_RES_AWARE", 0, aware),
            entry(u"CEUX", 0, nullptr, 7, numbers),
            entry(nullptr, 6, nullptr, 1, strings),
            entry(nullptr, 6, nullptr, 3, cutShort),
            SimResourceEntry{},
        };
        // `body` is captured by value, so the image does not depend on this function's parameter.
        // It runs inside the started program, which makes that program's module the one a null
        // handle stands for.
        ProgramImage image = ProgramImage::Function([body](HINSTANCE instance, LPWSTR, int) {
            body(instance);
            return 0;
        });
        // Only the address is handed over. The table is a fixture member so that it outlives this
        // call.
        image.resources = table_.data();
        device().Install(u"\\Windows\\res.exe", image);
        ASSERT_NE(device().Start(u"\\Windows\\res.exe"), 0u);
        // Lets the program run before RunProgram returns, so tests can capture their locals by
        // reference and check them afterwards.
        device().RunUntilIdle();
    }

    std::vector<SimResourceEntry> table_;
};

TEST_F(ResourceTest, FindResourceFindsEachKindByNumberNameAndType) {
    Bytes bitmapInfo(okBitmap.begin() + 14, okBitmap.end());  // the file without its header
    // The two kinds of failure differ by whether the program has any resource of the type.
    // "CONFIG" under "CEUX" is a missing name, because "CEUX" has other entries; "CEU" is a
    // missing type. `error` is compared only where `expected` is null.
    struct Case {
        LPCWSTR name;
        LPCWSTR type;
        const char* what;
        const Bytes* expected;  // null: not found
        DWORD error;
    } cases[] = {
        {MAKEINTRESOURCE(101), RT_BITMAP, "a bitmap by number", &bitmapInfo, 0},
        {u"#101", RT_BITMAP, "a bitmap by \"#number\"", &bitmapInfo, 0},
        {MAKEINTRESOURCE(1), RT_RCDATA, "data by number", &numbers, 0},
        {u"CONFIG", RT_RCDATA, "data by name", &config, 0},
        {u"config", MAKEINTRESOURCE(10), "names without regard to case", &config, 0},
        {u"HI_RES_AWARE", u"CEUX", "a named custom type", &aware, 0},
        {u"hi_res_aware", u"ceux", "custom types without regard to case", &aware, 0},
        {MAKEINTRESOURCE(7), u"CEUX", "a number in a custom type", &numbers, 0},
        {MAKEINTRESOURCE(102), RT_BITMAP, "a missing bitmap", nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"CONFIG", u"CEUX", "a name of another type", nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"#1x", RT_RCDATA, "a malformed number", nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCE(1), RT_MENU, "a type the program has none of", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {MAKEINTRESOURCE(7), u"CEU", "a custom type the program has not", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {nullptr, RT_RCDATA, "no name", nullptr, ERROR_INVALID_PARAMETER},
    };
    RunProgram([&](HINSTANCE instance) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Found f = Look(instance, c.name, c.type);
            EXPECT_EQ(f.found, c.expected != nullptr);
            if (c.expected)
                EXPECT_EQ(f.bytes, *c.expected);
            else
                EXPECT_EQ(f.error, c.error);
            // The program's own module is also reached with a null handle.
            EXPECT_EQ(Look(nullptr, c.name, c.type).bytes, f.bytes);
        }
    });
}

// Walks the group resource and the icon file side by side. Both begin with three words: 0, the
// type 1 for icons, and the image count. File entries take 16 bytes and end in a 32-bit offset to
// the image; group entries take 14 and end in a 16-bit resource id instead.
TEST_F(ResourceTest, AnIconIsAGroupWhoseEntriesNameItsImages) {
    RunProgram([&](HINSTANCE instance) {
        std::vector<unsigned> ids;
        // The order matters for the id check at the end: the groups are visited in the order in
        // which the table lists them, so the collected ids must come out ascending.
        const std::pair<LPCWSTR, const Bytes*> groups[] = {{MAKEINTRESOURCE(201), &closeIcon}, {u"TRELO", &treloIcon}};
        for (auto [name, file] : groups) {
            Found group = Look(instance, name, RT_GROUP_ICON);
            ASSERT_TRUE(group.found);
            const uint8_t* g = group.bytes.data();
            unsigned count = Word(g + 4);
            ASSERT_EQ(Word(g), 0u);
            ASSERT_EQ(Word(g + 2), 1u);
            ASSERT_EQ(count, Word(file->data() + 4));
            // Checked before the loop reads any entry, so that every index below `count` lies
            // within the bytes. Two images, for example, need 6 + 28 = 34 bytes.
            ASSERT_EQ(group.bytes.size(), 6u + 14u * count);
            for (unsigned i = 0; i < count; ++i) {
                const uint8_t* entry = g + 6 + 14 * i;
                const uint8_t* fileEntry = file->data() + 6 + 16 * i;
                SCOPED_TRACE(i);
                // Sizes, colours, planes, bits and byte count as in the file.
                EXPECT_EQ(0, std::memcmp(entry, fileEntry, 12));
                unsigned id = Word(entry + 12);
                ids.push_back(id);
                Found image = Look(instance, MAKEINTRESOURCE(id), RT_ICON);
                ASSERT_TRUE(image.found);
                // In the file entry the image's byte count is at offset 8 and its position in the
                // file at offset 12. The RT_ICON resource must be exactly that stretch, with
                // nothing before or after it.
                const uint8_t* bytes = file->data() + Dword(fileEntry + 12);
                EXPECT_EQ(image.bytes, Bytes(bytes, bytes + Dword(fileEntry + 8)));
            }
        }
        // Images are numbered from 1 across the program, as the resource compiler numbers them.
        EXPECT_EQ(ids, (std::vector<unsigned>{1, 2, 3, 4}));
        // The first id after the last image. RT_ICON has entries here, so the error is about the
        // name and not the type.
        Found none = Look(instance, MAKEINTRESOURCE(5), RT_ICON);
        EXPECT_FALSE(none.found);
        EXPECT_EQ(none.error, static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    });
}

TEST_F(ResourceTest, HandlesThatAreNoResourcesGiveNothing) {
    RunProgram([&](HINSTANCE instance) {
        HRSRC info = FindResourceW(instance, MAKEINTRESOURCE(1), RT_RCDATA);
        ASSERT_NE(info, nullptr);
        // Loading twice gives the same value, and locking gives that value back, so a program may
        // keep the pointer without a copy being made on each load.
        EXPECT_EQ(LockResource(LoadResource(instance, info)), LoadResource(instance, info)) << "the data stays put";

        // A non-null pointer that is no resource entry. The calls have to recognise this from the
        // handle's value, since what lies behind it is a local variable and not a table entry.
        HRSRC bogus = reinterpret_cast<HRSRC>(&info);
        SetLastError(0);
        EXPECT_EQ(SizeofResource(instance, bogus), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(LoadResource(instance, bogus), nullptr);
        EXPECT_EQ(LoadResource(instance, nullptr), nullptr);
        EXPECT_EQ(LockResource(nullptr), nullptr);

        // A module handle that belongs to no program. It must be told apart from a resource that
        // is merely missing, hence the invalid handle error and not one of the not-found errors.
        HINSTANCE noModule = reinterpret_cast<HINSTANCE>(uintptr_t{0x7777});
        SetLastError(0);
        EXPECT_EQ(FindResourceW(noModule, MAKEINTRESOURCE(1), RT_RCDATA), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    });
}

TEST_F(ResourceTest, TheBarsOwnResourcesAsItsResourceScriptDeclaresThem) {
    DWORD bar = BootWithBar();
    // The handle is read from the running bar's own global, and passing it on makes the lookups
    // search the bar's resources.
    HINSTANCE instance = ProgramGlobal<HINSTANCE>(bar, "barInstance");
    device().Call([&] {
        Found aware = Look(instance, u"HI_RES_AWARE", u"CEUX");
        EXPECT_EQ(aware.bytes, (Bytes{1, 0}));
        Found ok = Look(instance, MAKEINTRESOURCE(110), RT_BITMAP);  // IDB_OK
        ASSERT_GE(ok.bytes.size(), 40u);
        // The first field of a BITMAPINFOHEADER is its own size, 40. A file header left in front
        // would put the letters "BM" here instead.
        EXPECT_EQ(Dword(ok.bytes.data()), 40u) << "a BITMAPINFOHEADER first";
        Found icon = Look(instance, MAKEINTRESOURCE(103), RT_GROUP_ICON);  // IDI_TRELO
        EXPECT_TRUE(icon.found);
    });
}

// --- string tables ---------------------------------------------------------------------

TEST_F(ResourceTest, LoadStringCopiesATextOfTheStringTableAndTerminatesIt) {
    // An id picks block id / 16 + 1 and slot id % 16: 15 is the last slot of block 1, 16 the first
    // of block 2, which the table does not have, and 33 is slot 1 of block 3. `bufferChars`
    // includes the terminator, so 3 leaves room for "He" and the result 2.
    struct Case {
        UINT id;
        int bufferChars;
        int result;
        const char16_t* text;  // what the buffer holds afterwards
        DWORD error;           // when the result is 0
    } cases[] = {
        {1, 16, 5, u"Hello", 0},
        {15, 16, 3, u"End", 0},
        {1, 3, 2, u"He", 0},  // cut to fit, terminator included
        {1, 1, 0, u"", 0},    // room for the terminator only
        {2, 16, 0, u"", ERROR_RESOURCE_NAME_NOT_FOUND},   // an empty slot of a block
        {16, 16, 0, u"", ERROR_RESOURCE_NAME_NOT_FOUND},  // a block the program lacks
        {33, 16, 0, u"", ERROR_RESOURCE_NAME_NOT_FOUND},  // a text that runs past its block
        {1, -1, 0, u"?", ERROR_INVALID_PARAMETER},
    };
    RunProgram([&](HINSTANCE instance) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            SCOPED_TRACE(c.bufferChars);
            // The question mark shows whether the call wrote anything: a miss empties the buffer,
            // while a negative size leaves it as it was.
            WCHAR buffer[16] = {u'?', 0};
            SetLastError(0);
            EXPECT_EQ(LoadStringW(instance, c.id, buffer, c.bufferChars), c.result);
            EXPECT_EQ(std::u16string(buffer), c.text);
            // A result of 0 is not always a failure. With room for the terminator only, the call
            // gives 0 without an error to check, which the table marks with error 0.
            if (c.result == 0 && c.error) {
                EXPECT_EQ(GetLastError(), c.error);
            }
            if (c.bufferChars == 16) {
                EXPECT_EQ(LoadStringW(nullptr, c.id, buffer, 16), c.result) << "the own module";
            }
        }
        // With no room the buffer takes the text's read-only address and the result is its length.
        LPCWSTR text = nullptr;
        // With size 0 the buffer argument is really the address of a pointer, which the call fills
        // in. The text in the table has no terminator, so its length has to come from the result.
        EXPECT_EQ(LoadStringW(instance, 1, reinterpret_cast<LPWSTR>(&text), 0), 5);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text, 5), u"Hello");
        EXPECT_EQ(text[-1], 5) << "the count stands before the text";
    });
}

// --- GetIconInfo ---------------------------------------------------------------------------

TEST_F(ResourceTest, GetIconInfoGivesTheIconsPicturesAsNewBitmaps) {
    // These live outside the program's lambda, so that what it saw can be checked once it has run.
    // The first count is taken after the icon is loaded, so it includes the icon but not yet the
    // two bitmaps.
    ObjectCounts before{}, withBitmaps{}, after{};
    std::vector<uint32_t> color, maskPixels, iconColor;
    std::vector<uint8_t> iconMask;
    ICONINFO info{};
    RunProgram([&](HINSTANCE instance) {
        HICON icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCE(201), IMAGE_ICON, 16, 16, 0));
        ASSERT_NE(icon, nullptr);
        before = device().LiveObjects();
        ASSERT_TRUE(GetIconInfo(icon, &info));
        withBitmaps = device().LiveObjects();
        BITMAP bm{};
        ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof(bm), &bm));
        EXPECT_EQ(bm.bmWidth, 16);
        EXPECT_EQ(bm.bmHeight, 16);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        ASSERT_TRUE(GetObjectW(info.hbmMask, sizeof(bm), &bm));
        EXPECT_EQ(bm.bmWidth, 16);
        EXPECT_EQ(bm.bmHeight, 16);
        EXPECT_EQ(bm.bmBitsPixel, 1) << "the mask is monochrome";
        // Reads the 16 by 16 pixels row by row from the top, the order in which the icon's own
        // colour and mask vectors are compared with them below.
        auto pixels = [](HBITMAP b) {
            gdi::Bitmap* bitmap = G().Find<gdi::Bitmap>(b);
            std::vector<uint32_t> out;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) out.push_back(bitmap->Target().Get(x, y));
            return out;
        };
        color = pixels(info.hbmColor);
        maskPixels = pixels(info.hbmMask);
        gdi::Icon* i = G().Find<gdi::Icon>(icon);
        // Copied now, because the icon is destroyed a few lines further on.
        iconColor = i->color;
        iconMask = i->mask;
        // The bitmaps are the caller's: destroying the icon leaves them.
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_TRUE(DeleteObject(info.hbmColor));
        EXPECT_TRUE(DeleteObject(info.hbmMask));
        after = device().LiveObjects();

        SetLastError(0);
        ICONINFO none{};
        // The handle was valid until DestroyIcon above; a destroyed icon has to be refused like
        // any other invalid handle.
        EXPECT_FALSE(GetIconInfo(icon, &none));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    });
    EXPECT_EQ(info.fIcon, TRUE);
    // The hotspot of an icon is its centre: 16 / 2 = 8 both ways.
    EXPECT_EQ(info.xHotspot, 8u);
    EXPECT_EQ(info.yHotspot, 8u);
    EXPECT_EQ(withBitmaps.bitmaps, before.bitmaps + 2);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.icons, before.icons - 1);
    EXPECT_EQ(color, iconColor);
    // The loop below indexes both vectors with the same k, so unequal sizes must stop the test
    // here.
    ASSERT_EQ(maskPixels.size(), iconMask.size());
    size_t transparent = 0;
    for (size_t k = 0; k < iconMask.size(); ++k) {
        // A set mask entry means transparent and shows as white in the monochrome bitmap; a clear
        // one shows as black.
        EXPECT_EQ(maskPixels[k], iconMask[k] ? 0xFFFFFFu : 0u) << k;
        transparent += iconMask[k];
    }
    // Together these two checks rule out a mask that is all set or all clear, with which the
    // comparison above would prove little.
    EXPECT_GT(transparent, 0u) << "the close box has transparent corners";
    EXPECT_LT(transparent, iconMask.size());
}

}  // namespace
}  // namespace sim::testing
