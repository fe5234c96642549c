// Window classes: registered by programs and by the system, found by name
// (letter case aside), unregistered once no window uses them.
#include "wm/window_manager.h"

#include <algorithm>

#include "kernel/device_state.h"
#include "kernel/kernel.h"

namespace sim {

// Registration appends to classes_, lookups scan it, and unregistering only sets a flag that the
// scans skip, so destroyed windows can still point at their class. Names are unique per process,
// with null standing for the system. A lookup prefers the process's own class and falls back on
// the system's, so a program can shadow a system class.
WindowClass* WindowManager::FindClass(const std::u16string& name, Process* process) const {
    WindowClass* system = nullptr;
    for (auto& c : classes_) {
        if (c->unregistered || !EqualNoCase(c->name, name)) continue;
        if (c->process == process) return c.get();
        if (!c->process) system = c.get();
    }
    return system;
}

ATOM WindowManager::Register(const WNDCLASSW& wc, Process* process, DWORD* error) {
    // An atom in place of a name is refused here, before the name is read as text.
    if (!wc.lpszClassName || !wc.lpfnWndProc || IS_INTRESOURCE(wc.lpszClassName)) {
        *error = ERROR_INVALID_PARAMETER;
        return 0;
    }
    std::u16string name = wc.lpszClassName;
    for (auto& c : classes_)
        if (!c->unregistered && c->process == process && EqualNoCase(c->name, name)) {
            *error = ERROR_CLASS_ALREADY_EXISTS;
            return 0;
        }
    if (freeAtoms_.empty() && nextAtom_ == 0) {
        *error = ERROR_NOT_ENOUGH_MEMORY;  // every atom is taken
        return 0;
    }
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->wc = wc;
    c->wc.lpszClassName = nullptr;  // the caller's text may not outlive the call
    c->wc.lpszMenuName = nullptr;
    // Atoms that Reclaim took back from ended programs go first.
    if (!freeAtoms_.empty()) {
        c->atom = freeAtoms_.back();
        freeAtoms_.pop_back();
    } else {
        c->atom = nextAtom_++;  // up to 0xFFFF; then 0, none left
    }
    c->process = process;
    classes_.push_back(std::move(c));
    return classes_.back()->atom;
}

WindowClass* WindowManager::RegisterSystemClass(const std::u16string& name, WNDPROC proc, UINT style,
                                                bool takesFocusOnPen) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name.c_str();
    DWORD error = 0;
    // A name already registered keeps its existing class, whose takesFocusOnPen stays as it was.
    if (!Register(wc, nullptr, &error)) return FindClass(name, nullptr);
    classes_.back()->takesFocusOnPen = takesFocusOnPen;
    return classes_.back().get();
}

bool WindowManager::Unregister(const std::u16string& name, Process* process, DWORD* error) {
    for (auto& c : classes_) {
        if (c->unregistered || c->process != process || !EqualNoCase(c->name, name)) continue;
        // A window still handling WM_DESTROY counts as using the class, since destroyed is set
        // only afterwards.
        for (auto& w : storage_)
            if (w->cls == c.get() && !w->destroyed) {
                *error = ERROR_CLASS_HAS_WINDOWS;
                return false;
            }
        // The name can be registered again at once, but under another atom: this one stays taken
        // until Reclaim drops the entry.
        c->unregistered = true;
        return true;
    }
    *error = ERROR_CLASS_DOES_NOT_EXIST;
    return false;
}

}  // namespace sim
