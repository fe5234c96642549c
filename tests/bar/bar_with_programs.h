// The bar with programs in front of it, as the pen and a person meet it:
// programs brought up in front with their messages recorded, the bar's
// foreground watch, what a program was sent, and the bar's own variables.
#pragma once

#include <string>

#include "appearance/appearance.h"
#include "test_programs.h"

namespace sim::testing {

inline constexpr uint32_t kTaskbarBlue = 0x1257B1;  // the bar's colour on the classic shell

// A window procedure that answers 0 to `message` (a program that refuses to
// close, or takes a command without acting on it) and leaves the rest to
// DefWindowProcW.
inline Handler Ignoring(UINT message) {
    return [message](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == message ? 0 : DefWindowProcW(h, m, w, l);
    };
}

class BarWithProgramsTest : public PlatformTest {
protected:
    // A program in front, its messages recorded; one tick of the watch has seen it.
    TestProgram& Front(const std::u16string& className, const std::u16string& title, DWORD exStyle, Handler handler) {
        TestProgram& p = Program(Widen("P" + std::to_string(++programs_)));
        p.className = className;
        p.title = title;
        p.exStyle = exStyle;
        p.handler = std::move(handler);
        Launch(p);
        device().RecordMessages(p.hwnd);
        Watch();
        return p;
    }

    // One tick of the foreground watch.
    void Watch() { device().RunFor(500); }

    // How many of a message a window got: with this wParam, or with any.
    int Count(HWND hwnd, UINT message, WPARAM wParam = ~WPARAM{0}) {
        int n = 0;
        for (const MessageRecord& m : device().Messages(hwnd))
            if (m.message == message && (wParam == ~WPARAM{0} || m.wParam == wParam)) n++;
        return n;
    }
    bool Closed(const TestProgram& p) { return Count(p.hwnd, WM_CLOSE) > 0; }
    bool Shown(HWND hwnd) { return device().Describe(hwnd) && device().Describe(hwnd)->visible; }

    // A variable of the running bar, and its button table.
    template <class T>
    T& Bar(const char* name) {
        return ProgramGlobal<T>(pid_, name);
    }
    ButtonSlot* Slots() { return &Bar<ButtonSlot>("buttonSlots"); }

    DWORD pid_ = 0;  // the bar's process
    int programs_ = 0;
};

}  // namespace sim::testing
