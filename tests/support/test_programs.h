// Small programs written inside the platform's tests.
//
//   TestProgram& b = Program(u"B");
//   b.handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
//       if (m == WM_APP) return 42;
//       return DefWindowProcW(h, m, w, l);
//   };
//   Launch(b);
//   EXPECT_EQ(Send(b.hwnd, WM_APP), 42);
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "device_fixture.h"

namespace sim::testing {

// A window procedure made of a function object. It gets every message;
// what it does not handle it passes on to DefWindowProcW itself.
using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// The class procedure of every test window: runs the handler the window
// was created with (passed as the creation parameter, kept in the user data).
inline LRESULT CALLBACK HandlerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const Handler* handler = nullptr;
    if (msg == WM_CREATE) {
        handler = static_cast<const Handler*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handler));
    } else {
        handler = reinterpret_cast<const Handler*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (handler && *handler) return (*handler)(hwnd, msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Creates a window run by `handler`, which must outlive it; registers the
// class in the calling program when it is new there.
inline HWND MakeWindow(const Handler* handler, LPCWSTR className, LPCWSTR title, DWORD style, RECT r,
                       HWND parent = nullptr, DWORD exStyle = 0, HINSTANCE instance = nullptr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HandlerProc;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    RegisterClassW(&wc);  // fails harmlessly when the program has it already
    return CreateWindowExW(exStyle, className, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           parent, nullptr, instance, const_cast<Handler*>(handler));
}

// Runs the calling program's message loop until WM_QUIT; returns its code.
inline int MessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// A program with one top-level window that runs until the window is destroyed.
struct TestProgram {
    std::u16string path;
    std::u16string className = u"TestWindow";
    std::u16string title = u"Test";
    DWORD style = WS_VISIBLE;
    DWORD exStyle = 0;
    RECT rect{0, 26, 240, 294};
    bool hiResAware = true;
    Handler handler;                    // the window's procedure; DefWindowProcW when empty
    std::function<void(HWND)> started;  // runs once the window exists, before the loop

    // Known once it runs
    HWND hwnd = nullptr;
    DWORD pid = 0;
    DWORD thread = 0;

    Handler main;  // the handler, and the quit when the window goes
};

class PlatformTest : public DeviceTest {
protected:
    // A program kept by the fixture, installed at \Windows\<name>.exe on Launch.
    TestProgram& Program(const std::u16string& name) {
        TestProgram& p = programs_.emplace_back();
        p.path = u"\\Windows\\" + name + u".exe";
        p.title = name;
        return p;
    }

    // Installs the program and starts it; by default runs the device until idle.
    DWORD Launch(TestProgram& p, bool runUntilIdle = true) {
        Install(p);
        p.pid = device().Start(p.path);
        if (runUntilIdle) device().RunUntilIdle();
        return p.pid;
    }

    // Installs the program for others to start.
    void Install(TestProgram& p) {
        p.main = [&p](HWND h, UINT m, WPARAM w, LPARAM l) {
            LRESULT r = p.handler ? p.handler(h, m, w, l) : DefWindowProcW(h, m, w, l);
            if (m == WM_DESTROY && h == p.hwnd) PostQuitMessage(0);
            return r;
        };
        device().Install(p.path, ProgramImage::Function(
                                     [&p](HINSTANCE instance, LPWSTR, int) {
                                         p.thread = GetCurrentThreadId();
                                         p.pid = GetCurrentProcessId();
                                         p.hwnd = MakeWindow(&p.main, p.className.c_str(), p.title.c_str(),
                                                             p.style, p.rect, nullptr, p.exStyle, instance);
                                         if (p.started) p.started(p.hwnd);
                                         return MessageLoop();
                                     },
                                     p.hiResAware));
    }

    // What the programs did, in order.
    std::vector<std::string> log;

private:
    std::deque<TestProgram> programs_;
};

}  // namespace sim::testing
