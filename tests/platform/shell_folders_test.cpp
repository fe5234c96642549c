// Special folders, item lists, the shell's allocator, shortcut files and the
// start-up folder the shell runs at boot.
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_programs.h"

namespace sim::testing {
namespace {

namespace fs = std::filesystem;

// A device's storage that outlives one boot.
class Storage {
public:
    // Creates the folder, and the destructor deletes it with everything in it, so the object must
    // stay in scope across all the boots that are meant to share its files.
    Storage() {
        path_ = sim::testing::ThrowawayFolder("shell_folders_test");
    }
    ~Storage() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What a special folder resolves to, as a program asks for it: the item
// list from the shell, its path, and the list freed with the shell's allocator.
struct FolderAnswer {
    // The defaults describe a failure, so a success can only come from the calls themselves.
    HRESULT result = E_FAIL;
    bool listMade = false;
    BOOL pathFound = FALSE;
    std::u16string path;
};

FolderAnswer AskFolder(int csidl) {
    FolderAnswer a;
    // A non-null value to begin with: `listMade` can only become false if the failing call itself
    // sets the pointer to null. The "x" in `path` does the same for the path, which must be
    // emptied when there is no folder.
    LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
    a.result = SHGetSpecialFolderLocation(nullptr, csidl, &list);
    a.listMade = list != nullptr;
    WCHAR path[MAX_PATH] = u"x";
    // Asked even when no list was made, so that a null list is covered too: it must give FALSE and
    // an empty path.
    a.pathFound = SHGetPathFromIDList(list, path);
    a.path = path;
    LPMALLOC malloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&malloc)) && malloc) {
        // The list belongs to the caller and must go back to the shell's allocator. After a
        // failure it is null, which Free accepts.
        malloc->Free(list);
        malloc->Release();
    }
    return a;
}

class ShellFoldersTest : public PlatformTest {};

TEST_F(ShellFoldersTest, SpecialFoldersAreThePocketPcFolders) {
    Boot();
    struct Case {
        int csidl;
        const char16_t* path;
    } cases[] = {
        {CSIDL_STARTUP, u"\\Windows\\StartUp"},
        {CSIDL_PROGRAMS, u"\\Windows\\Start Menu\\Programs"},
        {CSIDL_PERSONAL, u"\\My Documents"},
        {CSIDL_STARTMENU, u"\\Windows\\Start Menu"},
        {CSIDL_FAVORITES, u"\\Windows\\Favorites"},
        {CSIDL_FONTS, u"\\Windows\\Fonts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.path));
        FolderAnswer a = device().Eval([&] { return AskFolder(c.csidl); });
        EXPECT_EQ(a.result, S_OK);
        EXPECT_TRUE(a.listMade);
        EXPECT_TRUE(a.pathFound);
        EXPECT_EQ(a.path, c.path);
        // The device's storage has the folder.
        EXPECT_EQ(device().Eval([&] { return GetFileAttributesW(c.path); }), DWORD{FILE_ATTRIBUTE_DIRECTORY});
    }
}

TEST_F(ShellFoldersTest, AFolderTheDeviceLacksGivesNoListAndNoPath) {
    Boot();
    // CSIDL_INTERNET (1) and CSIDL_CONTROLS (3) are virtual folders Pocket PC does not offer.
    for (int csidl : {1, 3, 0x7fff, -1}) {
        SCOPED_TRACE(csidl);
        FolderAnswer a = device().Eval([&] { return AskFolder(csidl); });
        EXPECT_EQ(a.result, E_INVALIDARG);
        EXPECT_FALSE(a.listMade);
        EXPECT_FALSE(a.pathFound);
        EXPECT_EQ(a.path, u"");
    }
    EXPECT_EQ(device().Eval([] { return SHGetSpecialFolderLocation(nullptr, CSIDL_STARTUP, nullptr); }), E_INVALIDARG);
    // A list the shell did not make names no folder.
    BOOL foreign = device().Eval([] {
        // Well formed as an item list: a first item of 6 bytes, counting its own 2-byte size, then
        // a zero size as the end. The refusal therefore has to come from what the item holds and
        // not from a broken layout.
        BYTE list[8] = {6, 0, 'a', 0, 'b', 0, 0, 0};
        WCHAR path[MAX_PATH];
        return SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(list), path);
    });
    EXPECT_FALSE(foreign);
}

TEST_F(ShellFoldersTest, TheAllocatorIsOneObjectThatCountsItsUsers) {
    Boot();
    bool same = device().Eval([] {
        LPMALLOC a = nullptr, b = nullptr;
        SHGetMalloc(&a);
        SHGetMalloc(&b);
        void* block = a->Alloc(32);
        std::memset(block, 0xAB, 32);
        // Realloc may move the block, so the old pointer is replaced at once. The block is then
        // freed through `b`, which works because both pointers are the same object.
        block = a->Realloc(block, 64);
        b->Free(block);
        b->Free(nullptr);  // freeing nothing is harmless
        // AddRef takes a third reference on top of the two from SHGetMalloc, so two releases
        // through `a` and one through `b` balance the count. The check is "at least 2" because
        // others may hold references as well.
        bool result = a == b && a->AddRef() >= 2;
        a->Release();
        a->Release();
        b->Release();
        return result;
    });
    EXPECT_TRUE(same);
    EXPECT_EQ(device().Eval([] { return SHGetMalloc(nullptr); }), E_INVALIDARG);
}

TEST_F(ShellFoldersTest, AShortcutIsWrittenInTheDeviceTextFormAndNeverOverwritten) {
    Boot();
    const std::u16string link = u"\\Windows\\StartUp\\Trelo.lnk";
    struct Step {
        const char16_t* target;
        DWORD created;
        DWORD error;
    } steps[] = {
        {u"\"\\Program Files\\Trelo\\Trelo.exe\"", TRUE, 0},
        {u"\\Windows\\other.exe", FALSE, ERROR_ALREADY_EXISTS},  // the file exists: refused, kept
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(Text(s.target));
        auto [created, error] = device().Eval([&] {
            // Fresh copies for each step, because SHCreateShortcut takes writable strings.
            std::u16string path = link, target = s.target;
            SetLastError(0);
            DWORD ok = SHCreateShortcut(path.data(), target.data());
            // The error is read inside the same Eval, straight after the call, before anything
            // else can change it. It is reported as 0 on success.
            return std::pair<DWORD, DWORD>(ok, ok ? 0 : GetLastError());
        });
        EXPECT_EQ(created, s.created);
        EXPECT_EQ(error, s.error);
        // Compared after both steps, so the refused second one must leave the first one's text in
        // place. The number before "#" is the target's length with its quotes: 30 characters and 2
        // quotes make 32.
        EXPECT_EQ(ReadHostFile(device().HostPath(link)), "32#\"\\Program Files\\Trelo\\Trelo.exe\"");
    }

    // No folder to put it in, no target, or a target over the documented 256 characters.
    std::u16string longTarget(257, u'a');
    for (std::u16string target : {std::u16string(u"\\Windows\\x.exe"), std::u16string(), longTarget}) {
        // Each case fails for a single reason: the short target is valid and only its folder is
        // missing, while the other two go to an existing folder with a bad target.
        bool inMissingFolder = target == u"\\Windows\\x.exe";
        std::u16string path = inMissingFolder ? u"\\No Such Folder\\x.lnk" : u"\\Windows\\StartUp\\y.lnk";
        DWORD ok = device().Eval([&] { return SHCreateShortcut(path.data(), target.data()); });
        EXPECT_FALSE(ok);
        // A refused shortcut must not leave an empty or partial file behind.
        EXPECT_EQ(device().Eval([&] { return GetFileAttributesW(path.c_str()); }), INVALID_FILE_ATTRIBUTES);
    }

    // Removing the registration: the file goes, and a second delete reports that nothing is there.
    EXPECT_TRUE(device().Eval([&] { return DeleteFileW(link.c_str()); }));
    auto [again, error] = device().Eval([&] {
        BOOL ok = DeleteFileW(link.c_str());
        return std::pair<BOOL, DWORD>(ok, GetLastError());
    });
    EXPECT_FALSE(again);
    EXPECT_EQ(error, DWORD{ERROR_FILE_NOT_FOUND});
}

// A program that notes each start and the command line it got.
struct Recorder {
    std::vector<std::u16string> starts;
    // The image writes to this very object through `this`, so the recorder must outlive each
    // device that can start the program and must not be moved meanwhile.
    ProgramImage Image() {
        return ProgramImage::Function([this](HINSTANCE, LPWSTR commandLine, int) {
            starts.push_back(commandLine ? commandLine : u"");
            return 0;
        });
    }
};

TEST_F(ShellFoldersTest, ARegistrationMadeByAProgramStartsItsTargetAfterAReboot) {
    Storage storage;
    const std::u16string bar = u"\\Program Files\\Trelo\\Trelo.exe";
    Recorder recorder;
    {
        // This device only prepares the storage. The program is installed after the boot, and
        // writing the shortcut does not start it.
        Boot({.fileSystemRoot = storage.path()});
        device().Install(bar, recorder.Image());
        // The settings tool's steps: find the start-up folder, write the shortcut.
        DWORD created = device().Eval([&] {
            LPITEMIDLIST list = nullptr;
            WCHAR path[MAX_PATH];
            if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_STARTUP, &list))) return DWORD{0};
            SHGetPathFromIDList(list, path);
            LPMALLOC malloc;
            SHGetMalloc(&malloc);
            malloc->Free(list);
            malloc->Release();
            lstrcatW(path, u"\\Trelo.lnk");
            // The path contains a space, so the target is written in quotes, which keeps it apart
            // from any arguments.
            WCHAR target[] = u"\"\\Program Files\\Trelo\\Trelo.exe\"";
            return SHCreateShortcut(path, target);
        });
        ASSERT_TRUE(created);
        EXPECT_TRUE(recorder.starts.empty());  // nothing starts until the device boots again
    }
    // The same storage, booted again with the programs it holds.
    Boot({.fileSystemRoot = storage.path(), .programs = {{bar, recorder.Image()}}});
    // Exactly one start, with an empty command line: the quoted target is not passed on as an
    // argument.
    EXPECT_EQ(recorder.starts, std::vector<std::u16string>{u""});

    // Removed again: the next boot starts nothing.
    device().Eval([] { return DeleteFileW(u"\\Windows\\StartUp\\Trelo.lnk"); });
    // Forgets the start of the previous boot, so that the check below sees only the next one.
    recorder.starts.clear();
    Boot({.fileSystemRoot = storage.path(), .programs = {{bar, recorder.Image()}}});
    EXPECT_TRUE(recorder.starts.empty());
}

TEST_F(ShellFoldersTest, TheShellReadsShortcutsTolerantlyAtBoot) {
    // The count before "#" does not have to match or even be there, but anything else than digits
    // in its place makes the file no shortcut. Quotes separate the target from its arguments;
    // without them the rest of the text is the target, spaces included, as the "zero count" case
    // shows.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::u16string> starts;  // command lines the program got
    } cases[] = {
        {"exact count, quoted", "24#\"\\Program Files\\A\\A.exe\"", {u""}},
        {"wrong count", "3#\"\\Program Files\\A\\A.exe\"", {u""}},
        {"zero count", "0#\\Program Files\\A\\A.exe", {u""}},
        {"no count", "#\"\\Program Files\\A\\A.exe\"", {u""}},
        {"quoted with arguments", "30#\"\\Program Files\\A\\A.exe\" -quiet x", {u"-quiet x"}},
        {"line end after the target", "24#\"\\Program Files\\A\\A.exe\"\r\n", {u""}},
        {"not a shortcut", "\\Program Files\\A\\A.exe", {}},
        {"count that is no number", "x1#\\Program Files\\A\\A.exe", {}},
        {"unclosed quote", "5#\"\\Program Files\\A\\A.exe", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Storage storage;
        Recorder recorder;
        {
            // The writer exists only within this block, so it is gone before Boot opens the same
            // storage.
            Device writer({.fileSystemRoot = storage.path()});
            writer.WriteFile(u"\\Windows\\StartUp\\A.lnk", c.text);
            writer.WriteFile(u"\\Program Files\\A\\A.exe", "program");
        }
        Boot({.fileSystemRoot = storage.path(), .programs = {{u"\\Program Files\\A\\A.exe", recorder.Image()}}});
        // Comparing the whole list also checks the number of starts: one for a readable shortcut,
        // none for the others.
        EXPECT_EQ(recorder.starts, c.starts);
        // Drops the device before this round's storage and recorder go out of scope, since its
        // program image still points to the recorder.
        device_.reset();
    }
}

TEST_F(ShellFoldersTest, OnlyLinkFilesStartAndAMissingTargetIsPassedOver) {
    Storage storage;
    Recorder a, b;
    {
        Device writer({.fileSystemRoot = storage.path()});
        // The target does not exist. Passing over it must not keep the shell from starting the
        // program of the next shortcut.
        writer.WriteFile(u"\\Windows\\StartUp\\1 gone.lnk", "17#\\Windows\\gone.exe");
        // The upper-case extension must count as a link file too.
        writer.WriteFile(u"\\Windows\\StartUp\\2 b.LNK", "12#\\Windows\\b.exe");
        // Holds a shortcut's text and names an installed program, so only its extension can be
        // what keeps it from starting.
        writer.WriteFile(u"\\Windows\\StartUp\\3 a.txt", "12#\\Windows\\a.exe");
    }
    Boot({.fileSystemRoot = storage.path(),
          .programs = {{u"\\Windows\\a.exe", a.Image()}, {u"\\Windows\\b.exe", b.Image()}}});
    EXPECT_TRUE(a.starts.empty());
    EXPECT_EQ(b.starts.size(), 1u);
}

}  // namespace
}  // namespace sim::testing
