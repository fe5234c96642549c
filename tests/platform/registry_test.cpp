// The device registry: the Reg*W functions as programs see them, and the
// REGEDIT4 file behind it.
#include <gtest/gtest.h>
#include <ppc/registry.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "kernel/utf.h"
#include "registry/registry.h"

namespace {

namespace fs = std::filesystem;
using sim::reg::Registry;

// The Reg*W functions as a program calls them, on a small device of its own
// (no shell) whose registry starts empty.
class RegistryApi : public sim::testing::DeviceTest {
protected:
    // Tests on this fixture find a device already running, while those on RegistryText and
    // RegistryFile boot their own when they need one.
    void SetUp() override { Boot({.startShell = false}); }

    // Runs a test's calls as a program of the device.
    void AsProgram(const std::function<void()>& calls) { device().Call(calls); }
    // Reads the registry directly, past the Reg*W functions, so a test can check what those calls
    // really stored.
    Registry& registry() { return device().Registry(); }

    // Opens or creates a key under HKEY_CURRENT_USER and gives the caller a handle to close. A
    // failure is reported but does not stop the test. Call it inside AsProgram, since platform
    // calls need a running device.
    HKEY Create(LPCWSTR path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition));
        return key;
    }
};

TEST_F(RegistryApi, CreateReportsWhetherTheKeyIsNewAndOpenFindsItInAnyCase) {
    AsProgram([&] {
        DWORD disposition = 0;
        HKEY created = Create(u"Software\\Trelo", &disposition);
        EXPECT_EQ(DWORD(REG_CREATED_NEW_KEY), disposition);
        HKEY again = Create(u"SOFTWARE\\trelo", &disposition);
        EXPECT_EQ(DWORD(REG_OPENED_EXISTING_KEY), disposition);
        // Each create or open gives a handle of its own, even for the same key, and each has to be
        // closed separately.
        EXPECT_NE(created, again);
        for (HKEY h : {created, again}) {
            // The values 0x80000000 to 0x80000003 are predefined root keys, so a handle given out
            // in that range would be mistaken for a root.
            auto v = reinterpret_cast<uintptr_t>(h);
            EXPECT_TRUE(v < 0x80000000u || v > 0x80000003u);
        }

        HKEY opened = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\TRELO", 0, 0, &opened));
        HKEY same = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(opened, nullptr, 0, 0, &same));
        EXPECT_NE(opened, same);
        // Starts as a non-null value, so the null check after the failed open proves that the call
        // itself cleared it.
        HKEY missing = reinterpret_cast<HKEY>(1);
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Other", 0, 0, &missing));
        EXPECT_EQ(nullptr, missing);
        // The third argument, ulOptions, has to be 0.
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 1, 0, &missing));
        // HKEY_CLASSES_ROOT is not a root of this registry, so it counts as a bad handle and not
        // as a missing key. Import refuses that root as well.
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Software", 0, 0, &missing));
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(HKEY_CURRENT_USER, u"a\\\\b", 0, nullptr, 0, 0, nullptr,
                                                           &missing, nullptr));
        // One path component of 256 characters is too long, even though the path has no other
        // fault.
        std::u16string too_long(256, u'k');
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(HKEY_CURRENT_USER, too_long.c_str(), 0, nullptr, 0, 0,
                                                           nullptr, &missing, nullptr));

        // The key was created with the first spelling and kept it.
        EXPECT_NE(std::string::npos, registry().Export().find("[HKEY_CURRENT_USER\\Software\\Trelo]"));

        for (HKEY h : {created, again, opened, same}) EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(h));
        // A handle is dead after its first close, whereas closing a predefined root succeeds and
        // leaves it usable: the query that follows fails only because the value is missing.
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(created));
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(HKEY_CURRENT_USER, u"none", nullptr, nullptr, nullptr, nullptr));
    });
}

TEST_F(RegistryApi, QueryFollowsWin32BufferRules) {
    AsProgram([&] {
        HKEY key = Create(u"Software\\Trelo");
        const DWORD width = 240;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), 4));
        const BYTE two[2] = {0x12, 0x34};
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Short", 0, REG_BINARY, two, 2));
        // 260 characters and the terminator make 261 units of two bytes, which is 522.
        std::u16string long_text(260, u'x');  // 522 bytes with its terminator
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(long_text.c_str()),
                                                522));

        struct Case {
            const char16_t* name;
            DWORD buffer;  // bytes offered; 0 means no buffer at all
            LONG result;
            DWORD type;  // 0xFF: left untouched
            DWORD size;  // what *lpcbData holds afterwards
            std::vector<BYTE> copied;  // empty: buffer left untouched
        } cases[] = {
            {u"Width", 4, ERROR_SUCCESS, REG_DWORD, 4, {240, 0, 0, 0}},     // exact fit
            {u"width", 8, ERROR_SUCCESS, REG_DWORD, 4, {240, 0, 0, 0}},     // names ignore case
            {u"Width", 0, ERROR_SUCCESS, REG_DWORD, 4, {}},                 // size only
            {u"Width", 3, ERROR_MORE_DATA, REG_DWORD, 4, {}},               // short buffer
            {u"Short", 4, ERROR_SUCCESS, REG_BINARY, 2, {0x12, 0x34}},      // wrong type, fits a DWORD buffer
            {u"Path", 4, ERROR_MORE_DATA, REG_SZ, 522, {}},                 // wrong type, does not
            {u"Missing", 4, ERROR_FILE_NOT_FOUND, 0xFF, 4, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) + " into " +
                         std::to_string(c.buffer));
            BYTE buffer[8];
            // The 0xCC pattern shows which bytes the call wrote. For "Width" the expected buffer
            // is 240, 0, 0, 0 followed by four bytes of 0xCC; for a short buffer all eight must
            // remain 0xCC.
            std::memset(buffer, 0xCC, sizeof buffer);
            // With no buffer, size starts at 0xFF, so the 4 expected afterwards must come from the
            // call. It also shows that the incoming size does not matter when no data is wanted.
            DWORD type = 0xFF, size = c.buffer ? c.buffer : 0xFF;
            EXPECT_EQ(c.result, RegQueryValueExW(key, c.name, nullptr, &type, c.buffer ? buffer : nullptr, &size));
            EXPECT_EQ(c.type, type);
            EXPECT_EQ(c.size, size);
            std::vector<BYTE> expected = c.copied;
            expected.resize(sizeof buffer, 0xCC);
            EXPECT_EQ(expected, std::vector<BYTE>(buffer, buffer + sizeof buffer));
        }

        DWORD size = 4;
        BYTE data[4];
        // A buffer without a size is refused, as is a non-null reserved argument. With every
        // output null the call succeeds and simply tells whether the value exists.
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key, u"Width", nullptr, nullptr, data, nullptr));
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key, u"Width", &size, nullptr, data, &size));
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Width", nullptr, nullptr, nullptr, nullptr));
        RegCloseKey(key);
    });
}

TEST_F(RegistryApi, SetStoresExactBytesAndRefusesBadSizes) {
    AsProgram([&] {
        HKEY key = Create(u"Software\\Trelo");
        const BYTE bytes[6] = {1, 2, 3, 4, 5, 6};
        // A REG_DWORD must be exactly four bytes: two are not padded and six are not cut.
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(key, u"Count", 0, REG_DWORD, bytes, 2));
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(key, u"Count", 0, REG_DWORD, bytes, 6));
        // Null data is refused when the size says that there are bytes to read.
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(key, u"Count", 0, REG_BINARY, nullptr, 2));
        // One byte above the limit is the smallest size that must be refused.
        std::vector<BYTE> huge(sim::reg::kMaxDataBytes + 1);
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(key, u"Big", 0, REG_BINARY, huge.data(), DWORD(huge.size())));
        std::u16string name(256, u'n');
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(key, name.c_str(), 0, REG_BINARY, bytes, 1));
        // Dropping one character leaves 255, the longest value name accepted.
        name.pop_back();
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name.c_str(), 0, REG_BINARY, bytes, 1));

        // An odd-sized unterminated string and an unknown type come back byte for byte.
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Odd", 0, REG_SZ, bytes, 3));
        EXPECT_EQ((sim::reg::Value{REG_SZ, {1, 2, 3}}), registry().Get("HKEY_CURRENT_USER\\Software\\Trelo", "Odd"));
        // Setting a value again replaces its type along with its data. A size of 0 stores an empty
        // value, which still exists until it is deleted.
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Odd", 0, 0x42, bytes, 0));
        EXPECT_EQ((sim::reg::Value{0x42, {}}), registry().Get("HKEY_CURRENT_USER\\Software\\Trelo", "ODD"));

        EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"odd"));
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Odd", nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, u"Odd"));
        RegCloseKey(key);
    });
}

TEST_F(RegistryApi, HandleOfADeletedKeyIsABadKey) {
    AsProgram([&] {
        // Both handles are opened before the deletion, one on the key that is deleted and one on a
        // key below it, because both must go bad.
        HKEY child = Create(u"Software\\Trelo\\Plugins");
        HKEY parent = Create(u"Software\\Trelo");
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyW(HKEY_CURRENT_USER, nullptr));
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Nothing"));
        // The whole subtree goes, as on Windows CE.
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, u"software\\trelo"));
        EXPECT_FALSE(registry().KeyExists("HKEY_CURRENT_USER\\Software\\Trelo"));
        EXPECT_TRUE(registry().KeyExists("HKEY_CURRENT_USER\\Software"));

        // The old handles must not come back to life because a key of the same path exists again;
        // they belong to the deleted key, not to its name.
        HKEY recreated = Create(u"Software\\Trelo\\Plugins");  // a new key, not the old one
        DWORD v = 1;
        for (HKEY h : {child, parent}) {
            // A handle to a deleted key stays open: using it gives ERROR_BADKEY, and it can still
            // be closed. Only after the close does it become ERROR_INVALID_HANDLE.
            EXPECT_EQ(ERROR_BADKEY, RegQueryValueExW(h, u"x", nullptr, nullptr, nullptr, nullptr));
            EXPECT_EQ(ERROR_BADKEY, RegSetValueExW(h, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
            EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(h));
            EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExW(h, u"x", nullptr, nullptr, nullptr, nullptr));
        }
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(recreated, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
        RegCloseKey(recreated);
    });
}

TEST(RegistryDevice, CallsWithoutADeviceFailLoudly) {
    // EXPECT_DEATH runs the call in a child process and matches the text against what that process
    // writes to stderr, so the test run itself survives.
    EXPECT_DEATH(RegCloseKey(HKEY_CURRENT_USER), "unsupported: a platform call with no simulated device running");
}

// Contents that exercise every way of writing a value: the driver's setters
// on a device's registry, then a program's Reg* calls.
void Fill(sim::Device& device) {
    Registry& r = device.Registry();
    const std::string trelo = "HKEY_CURRENT_USER\\Software\\Trelo";
    // The empty name stands for the key's default value, which is exported as @.
    ASSERT_TRUE(r.SetString(trelo, "", u"default"));
    ASSERT_TRUE(r.SetString(trelo, "Path", u"C:\\Program Files\\\"Trelo\""));
    // The name's literal is split before the e because a hex escape takes every hex digit that
    // follows, and \x9Fe would be read as one number. The text has a character beyond 16 bits,
    // which needs a surrogate pair.
    ASSERT_TRUE(r.SetString(trelo, "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe \u2603 \U0001D11E"));
    ASSERT_TRUE(r.SetDword(trelo, "Width", 0xA0));
    std::vector<uint8_t> bytes(100);
    // The products wrap at 256, so the bytes do not simply rise: index 37 gives 259, stored as 3.
    // A hundred bytes are also enough to make the exported list wrap.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    ASSERT_TRUE(r.SetBinary(trelo + "\\Layout", "Slots", bytes));
    ASSERT_TRUE(r.SetBinary(trelo + "\\Layout", "None", {}));
    ASSERT_FALSE(r.SetString(trelo, "Two\nLines", u"x"));  // names stay on one line
    device.Call([] {
        HKEY key = nullptr;
        // A key without values has to appear in the export too, or it would be lost on the way
        // through the file.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Empty", 0, nullptr, 0, 0, nullptr,
                                                 &key, nullptr));
        const BYTE raw[5] = {'a', 0, 'b', 0, 0};  // odd length: kept as hex(1)
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(HKEY_LOCAL_MACHINE, u"Raw", 0, REG_SZ, raw, 5));
        const BYTE multi[8] = {'a', 0, 0, 0, 'b', 0, 0, 0};
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(HKEY_LOCAL_MACHINE, u"Multi", 0, REG_MULTI_SZ, multi, 8));
        // A quoted string must end on the line where it starts, so a text with a line break inside
        // checks that the export can be read back at all.
        const BYTE crlf[8] = {'a', 0, '\r', 0, '\n', 0, 0, 0};
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(HKEY_LOCAL_MACHINE, u"Lines", 0, REG_SZ, crlf, 8));
        RegCloseKey(key);
    });
}

// A registry filled on a device, in memory.
using RegistryText = sim::testing::DeviceTest;

TEST_F(RegistryText, ExportImportExportIsStable) {
    Fill(Boot({.startShell = false}));
    const Registry& original = device().Registry();
    std::string text = original.Export();
    EXPECT_NE(std::string::npos, text.find("@=\"default\"\n"));
    // In the file each backslash and each quote inside the text has a backslash before it; the
    // literal here escapes those once more for C++.
    EXPECT_NE(std::string::npos, text.find("\"Path\"=\"C:\\\\Program Files\\\\\\\"Trelo\\\"\"\n"));
    EXPECT_NE(std::string::npos, text.find("\"Width\"=dword:000000a0\n"));
    EXPECT_NE(std::string::npos, text.find("\"None\"=hex:\n"));
    EXPECT_NE(std::string::npos, text.find("[HKEY_LOCAL_MACHINE\\Software\\Empty]\n"));
    EXPECT_NE(std::string::npos, text.find("\"Raw\"=hex(1):61,00,62,00,00\n"));
    EXPECT_NE(std::string::npos, text.find("\"Multi\"=hex(7):61,00,00,00,62,00,00,00\n"));
    EXPECT_NE(std::string::npos, text.find(",\\\n  "));  // the long list wrapped

    Registry copy;
    std::string error;
    ASSERT_TRUE(copy.Import(text, &error)) << error;
    // Comparing the two exports covers every key and value at once, while the lookups below also
    // check the stored values, one of them by a name in another letter case.
    EXPECT_EQ(text, copy.Export());
    EXPECT_EQ(original.Get("HKEY_CURRENT_USER\\Software\\Trelo", "Gr\xC3\xBC\xC3\x9F" "e"),
              copy.Get("HKEY_CURRENT_USER\\Software\\Trelo", "GR\xC3\xBC\xC3\x9F" "E"));
    EXPECT_EQ(original.Get("HKEY_CURRENT_USER\\Software\\Trelo\\Layout", "Slots"),
              copy.Get("HKEY_CURRENT_USER\\Software\\Trelo\\Layout", "Slots"));
}

TEST_F(RegistryText, ImportReadsWhatPeopleWrite) {
    Registry r;
    std::string error;
    // This text is unlike what Export writes: a byte-order mark, CRLF line ends, a comment, a root
    // in lower case, an indented continuation line and a dword of only two digits. Import must
    // accept all of it.
    ASSERT_TRUE(r.Import("\xEF\xBB\xBFREGEDIT4\r\n\r\n; preset\r\n[hkey_current_user\\Software\\Trelo]\r\n"
                         "\"Name\"=\"Bar\"\r\n\"Data\"=hex:01,02,\\\r\n   03\r\n\"N\"=dword:FF\r\n",
                         &error))
        << error;
    // A string is stored as UTF-16, low byte first, with its terminator, so three letters take
    // eight bytes.
    EXPECT_EQ((sim::reg::Value{REG_SZ, {'B', 0, 'a', 0, 'r', 0, 0, 0}}),
              r.Get("HKEY_CURRENT_USER\\Software\\Trelo", "name"));
    EXPECT_EQ((sim::reg::Value{REG_BINARY, {1, 2, 3}}), r.Get("HKEY_CURRENT_USER\\Software\\Trelo", "Data"));
    EXPECT_EQ((sim::reg::Value{REG_DWORD, {0xFF, 0, 0, 0}}), r.Get("HKEY_CURRENT_USER\\Software\\Trelo", "N"));
}

// Owns a throwaway folder for the registry files of one test and deletes it, with whatever is
// still inside, when destroyed.
class TempDir {
public:
    TempDir() {
        path_ = sim::testing::ThrowawayFolder("registry_test");
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Registry files in a throwaway folder, which stays until the device that
// keeps its registry there has shut down (and flushed it).
class RegistryFile : public sim::testing::DeviceTest {
protected:
    TempDir dir;
};

// What programs change stays in memory until it is flushed (RegFlushKey, or
// the system's own flush); the driver's changes go to the file at once.
// Either way the file holds the whole registry, and nothing else is left.
TEST_F(RegistryFile, ProgramsChangesReachTheFileWhenFlushedAndTheDriversAtOnce) {
    const std::string file = dir / "registry.reg";
    Registry& r = Boot({.registryFile = file, .startShell = false}).Registry();
    EXPECT_FALSE(fs::exists(file));  // nothing written until something changes

    Fill(device());  // the setters at once, the Reg* calls in memory
    // The copy of the file after the setters have run; the program's later changes are compared
    // against it to show that they have not reached the disk.
    std::string written = sim::testing::ReadHostFile(file);
    EXPECT_NE(r.Export(), written);
    EXPECT_EQ(written.find("Multi"), std::string::npos);
    EXPECT_TRUE(r.Dirty());
    device().Call([&] {
        // Deletions wait in memory like other changes, so the file still equals the earlier copy
        // after both.
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(HKEY_LOCAL_MACHINE, u"Multi"));
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software"));
        EXPECT_EQ(written, sim::testing::ReadHostFile(file));
        // Although any key flushes everything, the handle is still checked first.
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegFlushKey(reinterpret_cast<HKEY>(uintptr_t{0x1234})));
        EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(HKEY_CURRENT_USER));  // any key flushes the whole registry
    });
    EXPECT_EQ(r.Export(), sim::testing::ReadHostFile(file));
    EXPECT_FALSE(r.Dirty());
    // Only the registry file is left: no temporary files behind.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));

    std::string error;
    // Reading the file into a second registry shows that the text on disk is complete, not merely
    // equal to the export.
    auto reopened = Registry::Open(file, &error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_EQ(r.Export(), reopened->Export());
}

// A registry file made read-only is never replaced: the registry runs on
// what it read, a flush fails (and says why once), the file keeps its mode
// and its text.
TEST_F(RegistryFile, AReadOnlyFileIsReadAndNeverReplaced) {
    const std::string file = dir / "registry.reg";
    const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"DisplayItems\"=dword:00001000\n\n";
    std::ofstream(file, std::ios::binary) << text;
    // The mode has to be set before Boot, since the registry finds out that the file is read-only,
    // and says so, when it is opened.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ::testing::internal::CaptureStderr();
    Registry& r = Boot({.registryFile = file, .startShell = false}).Registry();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file + ": the file is read-only"), std::string::npos) << said;
    device().Call([] {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Trelo", 0, 0, &key));
        DWORD value = 0x1080;
        // A program's change goes to memory only, so it succeeds even here; the refusal shows up
        // at the flush.
        EXPECT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, u"DisplayItems", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ERROR_ACCESS_DENIED, RegFlushKey(key));
        EXPECT_EQ(ERROR_ACCESS_DENIED, RegFlushKey(key));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // said once, at the start
        RegCloseKey(key);
    });
    // The driver's setters write the file as part of the change, so this one fails where the
    // program's call succeeded.
    EXPECT_FALSE(r.SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "bgType", 1));
    // What the registry holds now is what programs set; the file is as it was.
    EXPECT_EQ((sim::reg::Value{REG_DWORD, {0x80, 0x10, 0, 0}}), r.Get("HKEY_CURRENT_USER\\Software\\Trelo", "DisplayItems"));
    EXPECT_EQ(text, sim::testing::ReadHostFile(file));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask keeps only the permission bits, because st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

// regedit's own exports: "Windows Registry Editor Version 5.00" in UTF-16LE
// with a byte-order mark (as regedit saves), or converted to UTF-8; the
// registry reads both and writes REGEDIT4 back.
TEST_F(RegistryFile, RegeditsVersion5FilesAreReadAndREGEDIT4IsWritten) {
    const std::string body = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Trelo]\r\n"
                             "\"DisplayItems\"=dword:00001080\r\n\"ImageFile\"=\"\\\\My Documents\\\\B\u00E4r.bmp\"\r\n"
                             "\"Order\"=hex:01,00\r\n\r\n";
    std::u16string wide;
    ASSERT_TRUE(sim::Utf8ToUtf16(body, &wide));
    std::string utf16 = "\xFF\xFE";
    // Appends each unit low byte first, matching the FF FE mark in front.
    for (char16_t c : wide) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    const std::string file = dir / "registry.reg";
    for (const std::string& bytes : {utf16, body, "\xEF\xBB\xBF" + body}) {
        // Each pass writes the file anew, since the SetDword at the end of the pass before has
        // turned it into REGEDIT4.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        std::string error;
        auto r = Registry::Open(file, &error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ((sim::reg::Value{REG_DWORD, {0x80, 0x10, 0, 0}}), r->Get("HKEY_CURRENT_USER\\Software\\Trelo", "DisplayItems"));
        EXPECT_EQ((sim::reg::Value{REG_BINARY, {1, 0}}), r->Get("HKEY_CURRENT_USER\\Software\\Trelo", "Order"));
        std::vector<uint8_t> path;
        for (char16_t c : std::u16string(u"\\My Documents\\B\u00E4r.bmp")) path.insert(path.end(), {uint8_t(c), uint8_t(c >> 8)});
        path.insert(path.end(), {0, 0});
        EXPECT_EQ((sim::reg::Value{REG_SZ, path}), r->Get("HKEY_CURRENT_USER\\Software\\Trelo", "ImageFile"));
        // Open only reads; it takes a change to make the registry write the file, and that write
        // uses its own format whatever it read.
        ASSERT_TRUE(r->SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "bgType", 0));
        EXPECT_EQ(sim::testing::ReadHostFile(file).rfind("REGEDIT4\n", 0), 0u);
    }
    // UTF-16 cut in half, or with a lone surrogate, is no registry file.
    for (const std::string& bytes : {utf16.substr(0, utf16.size() - 1), std::string("\xFF\xFE\x00\xD8\x41\x00", 6)}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        std::string error;
        EXPECT_EQ(nullptr, Registry::Open(file, &error));
        EXPECT_EQ(0u, error.rfind(file + ":1: ", 0)) << error;
    }
}

// Tens of thousands of sibling keys, as a program that keeps a key per
// item leaves them, read back and found in any letter case.
TEST_F(RegistryFile, AFileOfManySiblingKeysIsReadWhole) {
    std::string text = "REGEDIT4\n\n";
    for (int i = 0; i < 20000; ++i)
        text += "[HKEY_CURRENT_USER\\Software\\Items\\Item" + std::to_string(i) + "]\n\"N\"=dword:" + std::to_string(i % 10) + "\n\n";
    // This registry has no file behind it, so the test measures only the parsing and the lookup
    // among many siblings.
    Registry r;
    std::string error;
    ASSERT_TRUE(r.Import(text, &error)) << error;
    EXPECT_TRUE(r.KeyExists("HKEY_CURRENT_USER\\Software\\ITEMS\\item19999"));
    EXPECT_FALSE(r.KeyExists("HKEY_CURRENT_USER\\Software\\Items\\Item20000"));
    EXPECT_TRUE(r.DeleteKey("HKEY_CURRENT_USER\\Software\\Items\\item7"));
    EXPECT_FALSE(r.KeyExists("HKEY_CURRENT_USER\\Software\\Items\\Item7"));
    // Exporting, importing and exporting again must give the same text after the deletion, so
    // removing one sibling has not disturbed the others.
    EXPECT_EQ(r.Export(), [&] {
        Registry again;
        again.Import(r.Export(), nullptr);
        return again.Export();
    }());
}

// Setting a value to what it holds changes nothing, so nothing is written
// (each write makes a new file, renamed over the old one).
TEST_F(RegistryFile, AValueSetToWhatItHoldsWritesNothing) {
    const std::string file = dir / "registry.reg";
    auto r = Registry::Open(file, nullptr);
    ASSERT_TRUE(r);
    // The first change creates the file, so there is an inode to compare with.
    ASSERT_TRUE(r->SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "Width", 1));
    struct stat before {}, after {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    EXPECT_TRUE(r->SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "Width", 1));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // An unchanged inode proves that no new file was put in place, which comparing the text could
    // not show.
    EXPECT_EQ(before.st_ino, after.st_ino) << "the same value";
    EXPECT_TRUE(r->SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "Width", 2));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // The new file exists beside the old one before the rename, so its inode must differ.
    EXPECT_NE(before.st_ino, after.st_ino) << "another value";
    EXPECT_EQ(r->Export(), sim::testing::ReadHostFile(file));
}

TEST_F(RegistryFile, AChangeThatCannotBeWrittenIsUndone) {
    fs::create_directory(dir / "gone");
    auto r = Registry::Open(dir / "gone/registry.reg", nullptr);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "Width", 1));
    // With the folder gone no file can be written there, so every change from here on fails.
    fs::remove_all(dir / "gone");

    EXPECT_FALSE(r->SetDword("HKEY_CURRENT_USER\\Software\\Trelo", "Width", 2));
    // The keys made on the way to the value must be undone too, not only the value, which is why
    // New may not exist afterwards.
    EXPECT_FALSE(r->SetDword("HKEY_CURRENT_USER\\Software\\New", "Width", 2));
    EXPECT_EQ((sim::reg::Value{REG_DWORD, {1, 0, 0, 0}}), r->Get("HKEY_CURRENT_USER\\Software\\Trelo", "Width"));
    EXPECT_FALSE(r->KeyExists("HKEY_CURRENT_USER\\Software\\New"));
    // A failed deletion has to bring back the whole subtree, including Trelo below the key named
    // here.
    EXPECT_FALSE(r->DeleteKey("HKEY_CURRENT_USER\\Software"));
    EXPECT_TRUE(r->KeyExists("HKEY_CURRENT_USER\\Software\\Trelo"));
}

TEST_F(RegistryFile, MalformedTextIsRefusedNamingTheLineAndChangesNothing) {
    const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trelo]\n\"Keep\"=dword:00000001\n";
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"Windows Registry Editor Version 4.00\n\n[HKEY_CURRENT_USER\\A]\n", 1},
        {"", 1},
        {"REGEDIT4\n\n\"Orphan\"=dword:00000001\n", 3},
        {head + "\"Bad\"=dword:1234567890\n", 5},
        {head + "\"Bad\"=dword:12x4\n", 5},
        {head + "\"Bad\"=\"no end\n", 5},
        {head + "\"Bad\"=\"a\\q\"\n", 5},
        {head + "\"Bad\"=hex:01,zz\n", 5},
        {head + "\"Bad\"=hex:01,\\\n  02,\\\n", 5},
        {head + "\"Bad\"=hex(4):01,02\n", 5},
        {head + "\"Bad\"=\"\xC3\x28\"\n", 5},
        {head + "[HKEY_CLASSES_ROOT\\X]\n", 5},
        {head + "[HKEY_CURRENT_USER\\X\n", 5},
        {head + "\"" + std::string(256, 'n') + "\"=dword:00000001\n", 5},
        {head + "\n\"Good\"=dword:2\nnonsense\n", 7},
    };
    // Written exactly as Export would write it, so the live registry's export can be compared with
    // it directly.
    const std::string before = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Before]\n\"V\"=dword:00000007\n\n";
    const std::string file = dir / "registry.reg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(file, std::ios::binary) << c.text;
        std::string error;
        EXPECT_EQ(nullptr, Registry::Open(file, &error));
        EXPECT_EQ(0u, error.rfind(file + ":" + std::to_string(c.line) + ": ", 0)) << error;
        // A file that cannot be read is left as it was, so its owner can still repair it.
        EXPECT_EQ(c.text, sim::testing::ReadHostFile(file));

        // Imported into a live registry, nothing of it is applied.
        Registry live;
        ASSERT_TRUE(live.Import(before, &error));
        EXPECT_FALSE(live.Import(c.text, &error));
        EXPECT_EQ(0u, error.rfind("line " + std::to_string(c.line) + ": ", 0)) << error;
        EXPECT_EQ(before, live.Export());
    }
}

}  // namespace
