// The kernel: starting and waiting for programs, named mutexes, module
// names, the version, screen density, file attributes and the string helpers.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "test_programs.h"

namespace sim::testing {
namespace {

using ::testing::ElementsAre;

// Runs Win32 kernel and string calls on a simulated device and compares their results, last errors
// and timing with fixed expectations. The fixture boots a default device before each test; tests
// that need another configuration or a clean device call Boot again and install their programs
// afterwards. Calls are made directly through device().Eval and device().Call, or from inside
// installed programs that RunUntilIdle or RunFor then drives. Programs hand their findings back
// through captured locals or the fixture's log, which the tests read after the device has run.
class KernelTest : public PlatformTest {
protected:
    void SetUp() override { Boot(); }
};

// --- processes ------------------------------------------------------------------

TEST_F(KernelTest, CreateProcessStartsAnInstalledProgramOnly) {
    bool started = false;
    // Returns 5 only when the command line is exactly -x, so the exit code checked below also
    // proves that the argument arrived unchanged.
    device().Install(u"\\Program Files\\Tool\\Tool.exe", ProgramImage::Function([&](HINSTANCE, LPWSTR line, int) {
                         started = true;
                         return lstrcmpW(line, u"-x") == 0 ? 5 : 6;
                     }));
    device().WriteFile(u"\\Windows\\notes.txt", "not a program");

    struct Case {
        const char16_t* path;
        bool starts;
        DWORD error;
    } cases[] = {
        {u"\\Program Files\\Tool\\Tool.exe", true, 0},
        {u"\\program files\\tool\\TOOL.EXE", true, 0},  // names ignore letter case
        {u"\\Program Files\\Tool\\Missing.exe", false, ERROR_FILE_NOT_FOUND},
        {u"\\Nowhere\\Tool.exe", false, ERROR_FILE_NOT_FOUND},
        {u"\\Windows\\notes.txt", false, ERROR_BAD_FORMAT},
        {u"\\Program Files\\Tool\\..\\Tool\\Tool.exe", false, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.path));
        started = false;
        PROCESS_INFORMATION pi{};
        DWORD error = 0;
        BOOL ok = device().Eval([&] {
            WCHAR line[] = u"-x";
            // Cleared first and read back within the same Eval, so the error belongs to this
            // CreateProcessW and not to a call before or after it.
            SetLastError(0);
            BOOL r = CreateProcessW(c.path, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi);
            error = GetLastError();
            return r;
        });
        EXPECT_EQ(ok != FALSE, c.starts);
        if (!c.starts) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_NE(pi.hProcess, nullptr);
        EXPECT_NE(pi.dwProcessId, 0u);
        device().RunUntilIdle();
        EXPECT_TRUE(started);
        EXPECT_EQ(device().ExitCode(pi.dwProcessId), 5u);
    }
}

// Every process of a program module finds the module's variables as the
// program's image has them: two processes at once, and again on a device
// booted after one where the program ran (1121 is a fresh start's code).
TEST_F(KernelTest, EachProcessOfAModuleStartsWithTheModulesOwnState) {
    for (int boot = 0; boot < 3; ++boot) {
        SCOPED_TRACE("boot " + std::to_string(boot));
        if (boot > 0) Boot();
        device().Install(u"\\Windows\\probe.exe", ProgramImage::Module(MODULE_PROBE_PATH));
        DWORD first = device().Start(u"\\Windows\\probe.exe");
        DWORD second = device().Start(u"\\Windows\\probe.exe");
        device().RunUntilIdle();
        EXPECT_EQ(device().ExitCode(first), 1121u);
        EXPECT_EQ(device().ExitCode(second), 1121u);
    }
}

TEST_F(KernelTest, WaitingForAProgramStopsOnlyTheWaitingProgram) {
    TestProgram& child = Program(u"Child");
    int childTicks = 0;
    child.started = [](HWND h) { SetTimer(h, 1, 100, nullptr); };
    child.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Five ticks of 100 ms end the child 500 ms after it starts, which fixes both the length
        // of the wait and the exit code 7 in advance.
        if (m == WM_TIMER && ++childTicks == 5) PostQuitMessage(7);
        return DefWindowProcW(h, m, w, l);
    };
    Install(child);  // the waiter starts it

    TestProgram& waiter = Program(u"Waiter");
    TestProgram& other = Program(u"Other");
    int waiterTicks = 0, otherTicks = 0;
    waiter.started = [](HWND h) { SetTimer(h, 1, 100, nullptr); };
    other.started = [](HWND h) { SetTimer(h, 1, 100, nullptr); };
    other.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) ++otherTicks;
        return DefWindowProcW(h, m, w, l);
    };
    // Timer messages are counted and everything else but WM_APP goes to DefWindowProcW. During the
    // wait this handler has not returned, so the waiter's message loop cannot deliver a tick and
    // waiterTicks has to stay 0.
    waiter.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) {
            ++waiterTicks;
            return 0;
        }
        if (m != WM_APP) return DefWindowProcW(h, m, w, l);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(child.path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
            return 0;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        log.push_back("running: " + std::to_string(code == STILL_ACTIVE));
        DWORD start = GetTickCount();
        DWORD waited = WaitForSingleObject(pi.hProcess, INFINITE);
        // The 0 logged for the wait is WAIT_OBJECT_0, meaning the process ended. waiterTicks is
        // sampled here, before the handler returns, because the loop may deliver a tick right
        // afterwards.
        log.push_back("waited " + std::to_string(waited) + " for " + std::to_string(GetTickCount() - start) +
                      " ms, my ticks " + std::to_string(waiterTicks));
        GetExitCodeProcess(pi.hProcess, &code);
        log.push_back("exit code " + std::to_string(code));
        CloseHandle(pi.hProcess);
        return 0;
    };
    Launch(waiter);
    Launch(other);

    Post(waiter.hwnd, WM_APP);
    // 550 ms lies between the fifth tick at 500 and the sixth at 600, so the third program has
    // ticked exactly five times and the waiter has had 50 ms to resume.
    device().RunFor(550);
    EXPECT_EQ(childTicks, 5);
    EXPECT_EQ(otherTicks, 5);
    EXPECT_THAT(log, ElementsAre("running: 1", "waited 0 for 500 ms, my ticks 0", "exit code 7"));
    // The timer fell due five times during the wait, yet one WM_TIMER arrives: missed periods are
    // merged into a single message and not queued one by one.
    EXPECT_EQ(waiterTicks, 1);  // its loop runs again once the wait is over
}

TEST_F(KernelTest, AWaitWithATimeoutGivesUp) {
    TestProgram& p = Program(u"P");
    Launch(p);
    device().Call([&] {
        HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, p.pid);
        ASSERT_NE(h, nullptr);
        DWORD start = GetTickCount();
        EXPECT_EQ(WaitForSingleObject(h, 250), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_EQ(GetTickCount() - start, 250u);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(h, &code));
        EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
        EXPECT_TRUE(CloseHandle(h));
        // Once closed, the handle is dead: a second close and an exit-code query return FALSE, and
        // a wait reports WAIT_FAILED instead of WAIT_TIMEOUT, even though the program itself is
        // still running.
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_FALSE(GetExitCodeProcess(h, &code));
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    });
}

// --- named mutexes -----------------------------------------------------------------

TEST_F(KernelTest, ANamedMutexIsSharedUntilItsLastHandleCloses) {
    device().Call([] {
        // CreateMutexW returns a handle whether the name is new or taken, so only the last error
        // tells the two apart. It has to be read before another call replaces it.
        HANDLE first = CreateMutexW(nullptr, FALSE, u"Trelo.Instance");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        HANDLE second = CreateMutexW(nullptr, FALSE, u"Trelo.Instance");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

        // Names are compared exactly.
        HANDLE other = CreateMutexW(nullptr, FALSE, u"trelo.instance");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        CloseHandle(other);

        // Two handles were open; closing the first leaves one, so the third call still finds the
        // mutex. Closing the third and the second brings the count to zero, and the next creation
        // must report a new object.
        CloseHandle(first);
        HANDLE third = CreateMutexW(nullptr, FALSE, u"Trelo.Instance");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));  // the second handle keeps it
        CloseHandle(third);
        CloseHandle(second);

        HANDLE fresh = CreateMutexW(nullptr, FALSE, u"Trelo.Instance");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        CloseHandle(fresh);
    });
}

TEST_F(KernelTest, ANamedMutexGoesWithTheProgramThatHeldIt) {
    struct Case {
        const char* what;
        bool closesItsHandle;
    } cases[] = {{"closed before the end", true}, {"left open", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        TestProgram& holder = Program(u"Holder");
        holder.started = [&](HWND) {
            // TRUE makes the holder own the mutex from the start, so the zero-length wait at the
            // end can tell whether ownership ended too.
            HANDLE m = CreateMutexW(nullptr, TRUE, u"Held");
            if (c.closesItsHandle) {
                // The handler is set only now because it needs the handle, which it copies; the
                // local m is gone by the time WM_DESTROY arrives.
                holder.handler = [m](HWND hh, UINT mm, WPARAM w, LPARAM l) -> LRESULT {
                    if (mm == WM_DESTROY) CloseHandle(m);
                    return DefWindowProcW(hh, mm, w, l);
                };
            }
        };
        Launch(holder);
        EXPECT_EQ(device().Eval([] {
            HANDLE m = CreateMutexW(nullptr, FALSE, u"Held");
            DWORD error = GetLastError();
            // The probe closes its own handle, or it would keep the name alive and spoil the
            // second probe.
            CloseHandle(m);
            return error;
        }),
                  static_cast<DWORD>(ERROR_ALREADY_EXISTS));

        // WM_CLOSE leads through DefWindowProcW to WM_DESTROY, where the first case closes its
        // handle. The assertion stops the test if the program has not ended, since the second
        // probe means nothing before that.
        Post(holder.hwnd, WM_CLOSE);
        device().RunUntilIdle();
        ASSERT_FALSE(device().IsRunning(holder.pid));
        EXPECT_EQ(device().Eval([] {
            HANDLE m = CreateMutexW(nullptr, FALSE, u"Held");
            DWORD error = GetLastError();
            // Nobody owns it any more: it can be taken at once.
            DWORD wait = WaitForSingleObject(m, 0);
            CloseHandle(m);
            return error == ERROR_SUCCESS && wait == WAIT_OBJECT_0;
        }),
                  true);
    }
}

// --- modules, version, density -----------------------------------------------------

TEST_F(KernelTest, GetModuleFileNameNamesTheProgramsOwnFile) {
    const std::u16string path = u"\\Program Files\\Test\\App.exe";
    std::vector<std::string> seen;
    device().Install(path, ProgramImage::Function([&](HINSTANCE instance, LPWSTR, int) {
        WCHAR full[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, full, MAX_PATH);
        seen.push_back(Text(full) + " " + std::to_string(n));
        n = GetModuleFileNameW(instance, full, MAX_PATH);
        seen.push_back(Text(full) + " " + std::to_string(n));

        // Two units larger than the size passed below, so the # at index 10 reveals a write past
        // the stated end.
        WCHAR small[12];
        for (auto& ch : small) ch = u'#';
        SetLastError(0);
        // A size of 10 holds nine characters and the terminator, so the name is cut to its first
        // nine, 9 is returned and the last error becomes 122, ERROR_INSUFFICIENT_BUFFER.
        n = GetModuleFileNameW(nullptr, small, 10);
        seen.push_back(Text(small) + " " + std::to_string(n) + " " + std::to_string(GetLastError()) +
                       (small[10] == u'#' ? " intact" : " overrun"));
        return 0;
    }));
    device().Start(path);
    device().RunUntilIdle();
    const std::string full = Text(path);
    EXPECT_THAT(seen, ElementsAre(full + " 27", full + " 27", full.substr(0, 9) + " 9 122 intact"));
}

TEST_F(KernelTest, GetVersionExReportsTheShellsVersion) {
    struct Case {
        int shellVersion;
        DWORD major;
    } cases[] = {{4, 4}, {5, 5}};
    for (const Case& c : cases) {
        DeviceConfig config;
        config.shellVersion = c.shellVersion;
        Boot(config);
        device().Call([&] {
            OSVERSIONINFOW info{};
            // The caller states the structure's size before the call; the second structure, which
            // claims four bytes less, is refused with ERROR_INVALID_PARAMETER.
            info.dwOSVersionInfoSize = sizeof(info);
            ASSERT_TRUE(GetVersionExW(&info));
            EXPECT_EQ(info.dwMajorVersion, c.major);
            EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_CE));

            OSVERSIONINFOW wrong{};
            wrong.dwOSVersionInfoSize = sizeof(wrong) - 4;
            EXPECT_FALSE(GetVersionExW(&wrong));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
            EXPECT_FALSE(GetVersionExW(nullptr));
        });
    }
}

TEST_F(KernelTest, ScreenDensityAsEachProgramSeesIt) {
    struct Case {
        int dpi;
        bool hiResAware;
        int seen;
    } cases[] = {{96, true, 96}, {144, true, 144}, {192, true, 192}, {192, false, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + (c.hiResAware ? " aware" : " unaware"));
        DeviceConfig config;
        config.dpi = c.dpi;
        Boot(config);
        // Declared inside the loop and starting at 0, which is no expected density, so a program
        // that never ran fails the check.
        int x = 0, y = 0;
        device().Install(u"\\Windows\\Dpi.exe", ProgramImage::Function(
                                                    [&](HINSTANCE, LPWSTR, int) {
                                                        HDC dc = GetDC(nullptr);
                                                        x = GetDeviceCaps(dc, LOGPIXELSX);
                                                        y = GetDeviceCaps(dc, LOGPIXELSY);
                                                        ReleaseDC(nullptr, dc);
                                                        return 0;
                                                    },
                                                    c.hiResAware));
        device().Start(u"\\Windows\\Dpi.exe");
        device().RunUntilIdle();
        EXPECT_EQ(x, c.seen);
        EXPECT_EQ(y, c.seen);
    }
}

// --- files -------------------------------------------------------------------------

TEST_F(KernelTest, FileAttributesOfDevicePaths) {
    device().Install(u"\\Program Files\\Test\\App.exe", ProgramImage::Function([](HINSTANCE, LPWSTR, int) { return 0; }));
    // One backslash and 300 letters make 301 characters, beyond MAX_PATH, which is 260. The string
    // has to outlive the table, which keeps only its pointer.
    const std::u16string tooLong = u"\\" + std::u16string(300, u'a');
    // Two kinds of refusal are told apart: a well-formed path with nothing there gives
    // ERROR_FILE_NOT_FOUND, whereas one that is relative, empty, null, too long, or contains .. or
    // a forward slash gives ERROR_INVALID_NAME. The .. is refused even where the path would
    // resolve to an existing file.
    struct Case {
        const char16_t* path;
        DWORD attributes;  // INVALID_FILE_ATTRIBUTES when refused
        DWORD error;
    } cases[] = {
        {u"\\Program Files\\Test\\App.exe", FILE_ATTRIBUTE_ARCHIVE, 0},
        {u"\\PROGRAM FILES\\test\\app.EXE", FILE_ATTRIBUTE_ARCHIVE, 0},
        {u"\\Program Files\\Test", FILE_ATTRIBUTE_DIRECTORY, 0},
        {u"\\Program Files\\Test\\Missing.exe", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {u"\\Nowhere\\App.exe", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {u"\\Program Files\\..\\Program Files\\Test\\App.exe", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\..\\..\\etc\\passwd", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\Program Files/Test\\App.exe", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"App.exe", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {tooLong.c_str(), INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {nullptr, INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? Text(c.path).substr(0, 60) : "(null)");
        DWORD error = 0;
        DWORD attributes = device().Eval([&] {
            SetLastError(0);
            DWORD a = GetFileAttributesW(c.path);
            error = GetLastError();
            return a;
        });
        EXPECT_EQ(attributes, c.attributes);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(error, c.error);
        }
    }
}

// --- strings -----------------------------------------------------------------------

TEST_F(KernelTest, WsprintfFormatsLikeWindows) {
    // Each row wraps its call in a function because the argument types and counts differ. A width
    // covers the sign too: -42 under %05d becomes -0042, five characters, with the zeros after the
    // minus.
    struct Case {
        const char* expected;
        std::function<int(LPWSTR)> format;
    } cases[] = {
        {"Icon3", [](LPWSTR out) { return wsprintfW(out, u"%s%d", u"Icon", 3); }},
        {"-42|42", [](LPWSTR out) { return wsprintfW(out, u"%d|%i", -42, 42); }},
        {"-2147483648", [](LPWSTR out) { return wsprintfW(out, u"%d", INT32_MIN); }},
        {"4294967295", [](LPWSTR out) { return wsprintfW(out, u"%u", 0xFFFFFFFFu); }},
        {"ff FF 00ab", [](LPWSTR out) { return wsprintfW(out, u"%x %X %04x", 255, 255, 0xab); }},
        {"007|-0042|  -42", [](LPWSTR out) { return wsprintfW(out, u"%03d|%05d|%5d", 7, -42, -42); }},
        {"[ab   ][   ab]", [](LPWSTR out) { return wsprintfW(out, u"[%-5s][%5s]", u"ab", u"ab"); }},
        {"hi 100%", [](LPWSTR out) { return wsprintfW(out, u"%c%c 100%%", u'h', u'i'); }},
        {"7 8", [](LPWSTR out) { return wsprintfW(out, u"%ld %lu", LONG{7}, ULONG{8}); }},
        {"", [](LPWSTR out) { return wsprintfW(out, u""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        WCHAR out[64];
        int n = c.format(out);
        EXPECT_EQ(Text(out), c.expected);
        EXPECT_EQ(n, lstrlenW(out));
    }
}

TEST_F(KernelTest, WsprintfStopsAtItsLimit) {
    std::u16string huge(3000, u'x');
    // The output limit is 1024 units including the terminator. The buffer has 1100, so the # at
    // index 1024 shows whether anything was written past the limit.
    std::vector<WCHAR> out(1100, u'#');
    int n = wsprintfW(out.data(), u"%s%s", huge.c_str(), u"tail");
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out[1023], 0);
    EXPECT_EQ(out[1024], u'#');

    std::fill(out.begin(), out.end(), u'#');
    // The widths exceed a 32-bit integer and must neither wrap nor run on. The first pads 5 on the
    // left, so the output fills with spaces up to index 1022 and is cut before the digit.
    n = wsprintfW(out.data(), u"%99999999999d|%-99999999999s|", 5, u"x");
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out[1022], u' ');
    EXPECT_EQ(out[1023], 0);
    EXPECT_EQ(out[1024], u'#');
}

TEST_F(KernelTest, StringHelpers) {
    WCHAR buffer[16];
    for (auto& ch : buffer) ch = u'#';
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrcpyW(buffer, u"Tre"), buffer);
    EXPECT_EQ(lstrcatW(buffer, u"lo"), buffer);
    EXPECT_EQ(Text(buffer), "Trelo");

    for (auto& ch : buffer) ch = u'#';
    // The count includes the terminator: 4 gives abc at 0 to 2 and a null at 3, leaving index 4
    // untouched. A count of 1, tried next, has room for the terminator alone and yields an empty
    // string.
    lstrcpynW(buffer, u"abcdef", 4);
    EXPECT_EQ(Text(buffer), "abc");
    EXPECT_EQ(buffer[4], u'#');
    lstrcpynW(buffer, u"abcdef", 1);
    EXPECT_EQ(Text(buffer), "");

    struct Case {
        const char16_t* a;
        const char16_t* b;
        int exact;     // sign of lstrcmpW
        int folded;    // sign of lstrcmpiW
    } cases[] = {
        {u"Trelo", u"Trelo", 0, 0}, {u"abc", u"abd", -1, -1},
        {u"ab", u"abc", -1, -1},    {u"", u"", 0, 0},           {u"b", u"A", 1, 1},
    };
    EXPECT_NE(lstrcmpW(u"Trelo", u"TRELO"), 0);
    EXPECT_EQ(lstrcmpiW(u"Trelo", u"TRELO"), 0);
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.a) + " vs " + Text(c.b));
        EXPECT_EQ(sign(lstrcmpW(c.a, c.b)), c.exact);
        EXPECT_EQ(sign(lstrcmpiW(c.a, c.b)), c.folded);
        // Swapping the arguments must flip the sign: abc against abd gives -1, abd against abc
        // gives 1.
        EXPECT_EQ(sign(lstrcmpiW(c.b, c.a)), -c.folded);
    }
}

}  // namespace
}  // namespace sim::testing
