// The device's storage when the power goes: what a cut leaves is what real
// storage would keep, and the device cleans up after it at its next boot.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_programs.h"

namespace sim::testing {
namespace {

namespace fs = std::filesystem;

void WriteHostFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Storage that outlives the devices booted on it: the device's files and
// its registry file beside them.
class Storage {
public:
    Storage() : path_(ThrowawayFolder("storage_test")) { fs::create_directories(files()); }
    ~Storage() { fs::remove_all(path_); }
    std::string files() const { return path_ + "/files"; }
    std::string registry() const { return path_ + "/registry.reg"; }
    DeviceConfig Config() const { return {.registryFile = registry(), .fileSystemRoot = files()}; }
    // The names in a folder, sorted.
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

class StorageTest : public PlatformTest {};

const std::u16string kLink = u"\\Windows\\StartUp\\Trelo.lnk";
const char* kLinkText = "32#\"\\Program Files\\Trelo\\Trelo.exe\"";

DWORD CreateTheShortcut() {
    std::u16string path = kLink, target = u"\"\\Program Files\\Trelo\\Trelo.exe\"";
    return SHCreateShortcut(path.data(), target.data());
}

// A shortcut is put in place whole: the power cut at each of its storage
// operations in turn leaves no shortcut or the whole of it, never a part,
// and the next boot leaves nothing else behind.
TEST_F(StorageTest, AShortcutCutAtAnyStepIsMissingOrWholeAndLeavesNothingElse) {
    Storage storage;
    Boot(storage.Config());
    uint64_t before = device().StorageOperations();
    ASSERT_TRUE(device().Eval(CreateTheShortcut));
    const uint64_t steps = device().StorageOperations() - before;
    ASSERT_GE(steps, 3u);  // written, synced, renamed at least
    std::string host = device().HostPath(kLink);
    device().Eval([] { return DeleteFileW(kLink.c_str()); });

    for (uint64_t step = 1; step <= steps; ++step) {
        SCOPED_TRACE("power cut at step " + std::to_string(step));
        Boot(storage.Config());
        device().CutPowerAt(device().StorageOperations() + step);
        device().Eval(CreateTheShortcut);
        EXPECT_TRUE(device().PowerLost());
        device_.reset();
        std::string text = ReadHostFile(host);
        EXPECT_TRUE(text.empty() || text == kLinkText) << text;
        // The next boot finds the shortcut or none, and no file half written.
        Boot(storage.Config());
        EXPECT_EQ(ReadHostFile(host), text);
        for (const std::string& name : Storage::Names(storage.files())) EXPECT_NE(name[0], '.') << name;
        fs::remove(host);
    }
}

// What a cut can leave beside the registry's file and in the device's files
// (a file being written before its rename, a copy of a program module) goes
// at boot; files that only look alike stay.
TEST_F(StorageTest, LeftoversOfACutGoAtBoot) {
    Storage storage;
    WriteHostFile(storage.registry(), "REGEDIT4\n");
    WriteHostFile(storage.registry() + ".a1B2c3", "REGEDIT4\n[HKEY_CURR");
    WriteHostFile(storage.registry() + ".bak", "kept");
    WriteHostFile(storage.files() + "/.image-7.so", std::string(4096, 'x'));
    WriteHostFile(storage.files() + "/.pending-Zz9Yy8", "21#\\windows\\sol");
    WriteHostFile(storage.files() + "/notes.txt", "kept");
    Boot(storage.Config());
    fs::path folder = fs::path(storage.registry()).parent_path();
    EXPECT_EQ(Storage::Names(folder.string()), (std::vector<std::string>{"files", "registry.reg", "registry.reg.bak"}));
    EXPECT_EQ(Storage::Names(storage.files()), (std::vector<std::string>{"My Documents", "Windows", "notes.txt"}));
}

// With the power gone no program runs again and the clock stands: a file a
// program was about to delete is still there at the next boot.
TEST_F(StorageTest, AfterTheCutNoProgramRunsAndNothingMoreReachesTheStorage) {
    Storage storage;
    Boot(storage.Config());
    device().WriteFile(u"\\My Documents\\a.txt", "a");
    device().Install(u"\\Windows\\tidy.exe", ProgramImage::Function([](HINSTANCE, LPWSTR, int) {
                         Sleep(500);
                         return DeleteFileW(u"\\My Documents\\a.txt") ? 0 : 1;
                     }));
    DWORD pid = device().Start(u"\\Windows\\tidy.exe");
    device().RunFor(100);
    device().CutPower();
    uint64_t now = device().Now();
    device().RunFor(1000);
    EXPECT_EQ(device().Now(), now);
    EXPECT_TRUE(device().IsRunning(pid));
    Boot(storage.Config());
    EXPECT_EQ(ReadHostFile(device().HostPath(u"\\My Documents\\a.txt")), "a");
}

// The power goes while a call made on the device waits for a program's
// answer: the call ends without it, and the device stays off.
TEST_F(StorageTest, APowerCutEndsACallThatWaitsForAProgram) {
    Storage storage;
    Boot(storage.Config());
    TestProgram& p = Program(u"slow");
    p.handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_APP) return DefWindowProcW(h, m, w, l);
        DeleteFileW(u"\\My Documents\\a.txt");  // the storage operation the power goes at
        Sleep(1000);
        return 1;
    };
    Launch(p);
    device().WriteFile(u"\\My Documents\\a.txt", "a");
    device().CutPowerAt(device().StorageOperations() + 1);
    LRESULT answer = 0;
    device().Call([&] { answer = SendMessageW(p.hwnd, WM_APP, 0, 0); });
    EXPECT_TRUE(device().PowerLost());
    EXPECT_EQ(answer, 0);
    uint64_t now = device().Now();
    device().RunFor(1000);
    EXPECT_EQ(device().Now(), now);
}

// What a program writes to the registry without flushing it reaches the
// registry's file on the system's own schedule (a second after the last
// change) or as the device shuts down; a power cut before either loses it,
// and the file keeps what it held.
TEST_F(StorageTest, UnflushedRegistryChangesReachTheFileOnTheSystemsScheduleOrAreLostWithThePower) {
    auto write = [&](DWORD value) {
        return device().Eval([value] {
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Notes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) != ERROR_SUCCESS)
                return false;
            bool ok = RegSetValueExW(key, u"Zoom", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) ==
                      ERROR_SUCCESS;
            RegCloseKey(key);
            return ok;
        });
    };
    auto zoom = [](const Storage& storage) {
        std::string text = ReadHostFile(storage.registry());
        size_t at = text.find("\"Zoom\"=dword:");
        return at == std::string::npos ? std::string("none") : text.substr(at + 13, 8);
    };
    Storage storage;
    Boot(storage.Config());
    // Something runs meanwhile, as on a device in use (the system flushes
    // between the programs' turns).
    TestProgram& ticker = Program(u"Ticker");
    ticker.started = [](HWND h) { SetTimer(h, 1, 100, nullptr); };
    Launch(ticker);
    ASSERT_TRUE(write(1));
    device().RunFor(500);
    EXPECT_EQ(zoom(storage), "none");
    device().RunFor(1000);
    EXPECT_EQ(zoom(storage), "00000001");
    ASSERT_TRUE(write(2));
    device_.reset();  // shut down: saved
    EXPECT_EQ(zoom(storage), "00000002");
    Boot(storage.Config());
    ASSERT_TRUE(write(3));
    device().CutPower();
    device_.reset();
    EXPECT_EQ(zoom(storage), "00000002");
}

}  // namespace
}  // namespace sim::testing
