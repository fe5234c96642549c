// Simulated threads as fibers: their stacks, their end, and the driver's calls.
#include <cstring>
#include <string>
#include <vector>

#include "device_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#include "kernel/device_state.h"

namespace sim::testing {
namespace {

class FiberTest : public DeviceTest {
protected:
    void SetUp() override { Boot({.startShell = false}); }
};

// Keeps the compiler from folding the recursion into a loop.
int Deep(volatile char* above, int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    frame[4095] = above ? above[0] : 0;
    return depth == 0 ? frame[0] : Deep(frame, depth - 1) + frame[4095];
}

TEST_F(FiberTest, AThreadHasRoomForAMegabyteOfStack) {
    int result = -1;
    device().Install(u"\\Windows\\deep.exe", ProgramImage::Function([&](HINSTANCE, LPWSTR, int) {
        result = Deep(nullptr, 256);  // 256 frames of 4 KB
        return 0;
    }));
    DWORD pid = device().Start(u"\\Windows\\deep.exe");
    device().RunUntilIdle();
    EXPECT_EQ(device().ExitCode(pid), 0u);
    EXPECT_NE(result, -1);
}

TEST_F(FiberTest, AStackOverflowStopsTheDeviceLoudly) {
    // The device runs on one host thread, so the dying child can be forked.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            device().Install(u"\\Windows\\runaway.exe", ProgramImage::Function([](HINSTANCE, LPWSTR, int) {
                return Deep(nullptr, 1 << 20);  // 4 GB of frames: far past any stack
            }));
            device().Start(u"\\Windows\\runaway.exe");
            device().RunUntilIdle();
        },
        "");
}

// A local object's destructor shows that the thread's stack was unwound.
struct Unwound {
    std::vector<std::string>* log;
    const char* name;
    ~Unwound() { log->push_back(name); }
};

TEST_F(FiberTest, ShuttingTheDeviceDownUnwindsEveryWaitingThread) {
    std::vector<std::string> log;
    for (const char16_t* path : {u"\\Windows\\a.exe", u"\\Windows\\b.exe"}) {
        device().Install(path, ProgramImage::Function([&log, path](HINSTANCE, LPWSTR, int) {
            Unwound guard{&log, path[9] == u'a' ? "a" : "b"};
            Sleep(INFINITE);
            return 0;
        }));
        device().Start(path);
    }
    device().RunFor(1000);
    EXPECT_TRUE(log.empty());
    device_.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

#if defined(__SANITIZE_ADDRESS__)
// A stack goes back without the marks its frames left on it: memory mapped
// there next (another stack, a program's module) reads and writes freely.
// The frames that start and finish a thread never return, so their redzones
// stay marked until the stack goes.
TEST_F(FiberTest, AFinishedThreadsStackGoesBackUnmarked) {
    char* bottom = nullptr;
    size_t size = 0;
    device().Install(u"\\Windows\\brief.exe", ProgramImage::Function([&](HINSTANCE, LPWSTR, int) {
        volatile char buffer[64] = {};
        const char* at = const_cast<const char*>(buffer);
        for (auto& t : device().State().scheduler.Threads()) {
            char* b = static_cast<char*>(const_cast<void*>(t->context.stackBottom));
            if (b && at >= b && at < b + t->context.stackSize) bottom = b, size = t->context.stackSize;
        }
        return static_cast<int>(buffer[0]);
    }));
    DWORD pid = device().Start(u"\\Windows\\brief.exe");
    device().RunUntilIdle();
    ASSERT_EQ(device().ExitCode(pid), std::optional<DWORD>(0));
    ASSERT_NE(bottom, nullptr);
    device_.reset();
    EXPECT_EQ(__asan_region_is_poisoned(bottom, size), nullptr);
}
#endif

TEST_F(FiberTest, EachCallFromTheDriverIsAThreadOfItsOwnOnTheDriversStack) {
    auto& scheduler = device().State().scheduler;
    DWORD first = device().Eval([] { return GetCurrentThreadId(); });
    uint64_t stacks = scheduler.StacksStarted();
    DWORD second = device().Eval([] { return GetCurrentThreadId(); });
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(scheduler.StacksStarted(), stacks);
    EXPECT_EQ(Scheduler::Current(), nullptr) << "back on the driver";
}

}  // namespace
}  // namespace sim::testing
