// The device's order of events, pinned: a busy scenario runs event for event
// as recorded in tests/bar/data/busy_device_trace.txt (which thread runs when,
// and which messages each window's procedure gets in between).
//
// After a deliberate change of the order, rewrite the file with
//   TRELO_RECORD_TRACE=1 build/tests/bar_tests --gtest_filter='EventTrace*'
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "message_sequence.h"
#include "harness/trelo.h"
#include "kernel/device_state.h"
#include "wm/window_manager.h"

namespace sim::testing {
namespace {

const char* kTracePath = TRELO_SOURCE_DIR "/tests/bar/data/busy_device_trace.txt";

// Heap addresses differ from run to run (and between builds); small values do not.
std::string Value(intptr_t v) {
    if (v > 0x7fffffff || v < -0x7fffffff) return "ptr";
    return std::to_string(v);
}

// Writes a line per thread hand-over and per message a window procedure got,
// the message by its name.
class Tracer {
public:
    explicit Tracer(Device& device) : device_(device) {
        device_.State().scheduler.onRun = [this](const SimThread& t) { OnRun(t); };
    }
    ~Tracer() { device_.State().scheduler.onRun = nullptr; }

    std::vector<std::string> lines;

    void Flush() {
        for (const WindowInfo& w : device_.Windows()) {
            sim::Window* window = device_.State().wm->Get(w.hwnd);
            if (window && !window->recording) {
                device_.RecordMessages(w.hwnd);
                names_[w.hwnd] = Text(w.className) + "/" + std::to_string(w.pid);
                seen_[w.hwnd] = 0;
            }
        }
        for (auto& [hwnd, count] : seen_) {
            std::vector<MessageRecord> records = device_.Messages(hwnd);
            for (; count < records.size(); ++count) {
                const MessageRecord& m = records[count];
                std::ostringstream line;
                line << "  " << names_[hwnd] << " " << MessageName(m.message) << " "
                     << Value(static_cast<intptr_t>(m.wParam)) << " " << Value(m.lParam);
                lines.push_back(line.str());
            }
        }
    }

private:
    void OnRun(const SimThread& t) {
        Flush();
        std::ostringstream line;
        line << "t=" << device_.Now() << " run " << std::hex << t.id << std::dec << " "
             << (t.process ? Text(t.process->moduleName) : std::string("?"));
        lines.push_back(line.str());
    }

    Device& device_;
    std::map<HWND, std::string> names_;
    std::map<HWND, size_t> seen_;
};

// A program that, ten times a tenth of a second apart, sends to one program,
// posts to another and sends to the taskbar and the bar, then ends.
LRESULT CALLBACK PingerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    static int ticks = 0;
    switch (msg) {
        case WM_CREATE:
            ticks = 0;
            SetTimer(hwnd, 1, 100, nullptr);
            return 0;
        case WM_TIMER:
            if (HWND notes = FindWindowW(u"TraceNotes", nullptr)) SendMessageW(notes, WM_USER + 1, ticks, 0);
            if (HWND calc = FindWindowW(u"TraceCalc", nullptr)) PostMessageW(calc, WM_USER + 2, ticks, 0);
            if (HWND taskbar = FindWindowW(u"HHTaskBar", nullptr)) {
                SendMessageW(taskbar, WM_NULL, 0, 0);
                // The bar is the taskbar's child.
                for (HWND c = GetWindow(taskbar, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                    SendMessageW(c, WM_NULL, 0, 0);
            }
            if (++ticks == 10) DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(ticks);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int PingerMain(HINSTANCE instance, LPWSTR, int) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PingerProc;
    wc.hInstance = instance;
    wc.lpszClassName = u"TracePinger";
    RegisterClassW(&wc);
    CreateWindowExW(0, u"TracePinger", u"", 0, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    return static_cast<int>(msg.wParam);
}

std::string BusySettings() {
    return trelo::SettingsText().Dword("DisplayItems", trelo::kDisplaySaved | trelo::kDisplayMeter).Buttons().Text();
}

class EventTraceTest : public DeviceTest {};

TEST_F(EventTraceTest, ABusyDeviceRunsEventForEventAsRecorded) {
    BootWithBar({.registryText = BusySettings()});
    Tracer tracer(device());
    FakeProgram notes{.className = u"TraceNotes", .title = u"Notes"};
    FakeProgram calc{.className = u"TraceCalc", .title = u"Calc"};
    device().Install(u"\\Windows\\notes.exe", FakeProgramImage(&notes));
    device().Install(u"\\Windows\\calc.exe", FakeProgramImage(&calc));
    device().Install(u"\\Windows\\pinger.exe", ProgramImage::Function(PingerMain));
    device().Start(u"\\Windows\\notes.exe");
    device().Start(u"\\Windows\\calc.exe");
    device().RunUntilIdle();
    DWORD pinger = device().Start(u"\\Windows\\pinger.exe");
    RECT bar = ScreenRect(BarWindow());
    device().Tap(bar.left + 5, bar.top + 5, 150);          // on the bar's first button
    device().Tap(120, 200, 350);                           // on the program in front
    device().Hold(bar.left + 5, bar.top + 5, 900, 500);    // a hold on the bar
    device().RunFor(1500);
    StartBar();  // opens the bar's menu
    Send(Taskbar(), WM_NULL);  // while the second bar still starts
    Post(BarWindow(), WM_NULL);
    device().RunFor(300);
    device().Tap(120, 200);  // closes it
    device().RunFor(1200);
    EXPECT_EQ(device().ExitCode(pinger), 10u);
    tracer.Flush();

    if (const char* record = std::getenv("TRELO_RECORD_TRACE"); record && *record == '1') {
        std::ofstream out(kTracePath);
        for (const std::string& line : tracer.lines) out << line << "\n";
        GTEST_SKIP() << "recorded " << tracer.lines.size() << " lines in " << kTracePath;
    }
    std::ifstream in(kTracePath);
    ASSERT_TRUE(in) << "no recorded trace at " << kTracePath;
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    ASSERT_GT(expected.size(), 100u);
    size_t n = std::min(expected.size(), tracer.lines.size());
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(tracer.lines[i], expected[i]) << "the first difference, at line " << i + 1;
    EXPECT_EQ(tracer.lines.size(), expected.size());
}

}  // namespace
}  // namespace sim::testing
