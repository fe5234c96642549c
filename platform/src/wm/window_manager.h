// The window manager: classes, windows, the Z-order, message queues,
// timers, painting requests, the foreground window and pen input.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/scheduler.h"
#include "ppc/user.h"
#include "sim/device.h"

namespace sim {

struct WindowClass {
    std::u16string name;
    WNDCLASSW wc{};
    ATOM atom = 0;
    Process* process = nullptr;  // null for the system's classes
    bool unregistered = false;   // kept while destroyed windows still point at it
    // A control of this class takes the focus when the pen goes down on it
    // (before its procedure sees WM_LBUTTONDOWN), as the platform's controls do.
    bool takesFocusOnPen = false;
};

struct Window {
    HWND handle = nullptr;
    uint64_t serial = 0;  // creation order
    WindowClass* cls = nullptr;
    std::u16string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    Window* parent = nullptr;  // null for top-level windows
    Window* owner = nullptr;
    std::vector<Window*> children;  // Z-order, topmost first
    RECT rect{};                    // in the parent's client coordinates (screen for top-level)
    WNDPROC proc = nullptr;
    SimThread* thread = nullptr;
    HINSTANCE instance = nullptr;
    HMENU id = nullptr;
    LONG_PTR userData = 0;
    HICON smallIcon = nullptr;  // as given with WM_SETICON; the window does not own them
    HICON bigIcon = nullptr;
    std::vector<LONG_PTR> extra;  // cbWndExtra bytes, in pointer-sized slots
    bool invalid = false;
    RECT invalidRect{};  // client coordinates
    bool erase = false;
    bool destroyed = false;
    bool destroying = false;
    bool recording = false;
    std::vector<MessageRecord> recorded;

    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

// A window that can become the active one: alive, shown, enabled and not
// made never to activate.
bool Activatable(const Window* w);

struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    bool noReply = false;  // nobody waits: the queue owns it and deletes it once handled
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    uint64_t due;
    TIMERPROC proc;
    SimThread* thread;
};

struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::u16string text;
};

struct Menu {
    std::vector<MenuItem> items;
};

// One menu shown by TrackPopupMenuEx: the menu tracked, or a submenu
// cascading from an item of the one before it.
struct MenuLevel {
    HMENU menu = nullptr;
    HWND window = nullptr;
    std::vector<RECT> itemRects;  // client coordinates of the menu window; empty for items scrolled away
    std::vector<SIZE> itemSizes;
    int hot = -1;
    int checkSpace = 0;  // the column at the left for check marks, when an item has one
    // A menu taller than the screen scrolls: arrows at its top and bottom,
    // the items from `first` on between them.
    bool scrolls = false;
    int first = 0;
    RECT upArrow{}, downArrow{};
};

// The popup menu being shown by TrackPopupMenuEx, with its open submenus.
struct MenuTracking {
    HMENU menu = nullptr;    // the menu tracked
    HWND owner = nullptr;
    HWND window = nullptr;   // its window, which holds the pen for every level
    std::vector<MenuLevel> levels;
    bool done = false;
    UINT_PTR chosen = 0;
};

struct ThreadQueue {
    std::deque<SentMessage*> sent;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    bool quit = false;
    int quitCode = 0;
    MSG last{};
    // The keyboard as of the key messages this thread retrieved (GetKeyState).
    uint8_t keys[256]{};
    // The characters the keyboard made with key strokes still in the input,
    // and those of the key-down retrieved last, for TranslateMessage.
    struct KeyChars {
        HWND hwnd = nullptr;
        WPARAM vk = 0;
        LPARAM lParam = 0;
        std::u16string chars;
    };
    std::deque<KeyChars> keyChars;
    std::optional<KeyChars> lastKeyChars;
    // Each thread has its own active window and focus; only the foreground
    // thread's are non-null (a thread sent to the background loses both).
    Window* active = nullptr;
    Window* focus = nullptr;
    bool ended = false;
    // Calls of the window manager on this thread that may hold a window
    // across a window procedure or a wait (procedures running, sends and
    // modal loops waiting): while any thread has one, no destroyed window
    // is given back.
    int windowCalls = 0;
};

class WindowManager {
public:
    WindowManager();
    ~WindowManager();

    // Handles. A window's handle is made from its creation serial, which
    // never repeats in a device's life: a handle kept after its window was
    // destroyed names no window (Get finds only live ones), never a newer one.
    Window* Get(HWND hwnd) const;  // null for none or a destroyed window
    // A destroyed window not yet given back (or one whose messages a test records).
    Window* GetEvenDestroyed(HWND hwnd) const;
    const std::vector<std::unique_ptr<Window>>& All() const { return storage_; }
    static uint64_t SerialOf(HWND hwnd);
    uint64_t LastSerial() const { return nextSerial_ - 1; }
    // Gives back destroyed windows, and the classes of ended programs once no
    // window is left of them, when no thread is inside a call that may still
    // hold one (checked between the threads' turns).
    void Reclaim();
    Window* Top(Window* w) const;  // the top-level ancestor

    // Classes
    WindowClass* FindClass(const std::u16string& name, Process* process) const;
    ATOM Register(const WNDCLASSW& wc, Process* process, DWORD* error);
    WindowClass* RegisterSystemClass(const std::u16string& name, WNDPROC proc, UINT style = 0,
                                     bool takesFocusOnPen = false);
    // Fails with the platform's error while windows of the class exist.
    bool Unregister(const std::u16string& name, Process* process, DWORD* error);
    size_t ClassCount() const { return classes_.size(); }

    // Windows
    Window* Create(DWORD exStyle, WindowClass* cls, LPCWSTR title, DWORD style, int x, int y, int w, int h,
                   Window* parent, HMENU menu, HINSTANCE instance, LPVOID param);
    bool Destroy(Window* w);
    // Moves, sizes, shows, hides, reorders and activates a window as
    // SetWindowPos does, then sends WM_WINDOWPOSCHANGED when anything changed.
    void SetPos(Window* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    // The desktop window: the root above the top-level windows, covering the screen.
    Window* Root();
    bool IsRoot(const Window* w) const { return w && w == root_; }
    // A window's rectangle from a position and size, kept within coordinates
    // that no sum of nested positions can overflow.
    static RECT PlaceRect(int x, int y, int w, int h);
    POINT ScreenOrigin(const Window* w) const;  // client origin in screen coordinates
    RECT ScreenRect(const Window* w) const;
    bool Visible(const Window* w) const;
    // Top-level windows, topmost first.
    const std::vector<Window*>& TopLevel() const { return topLevel_; }
    std::vector<Window*>& SiblingsOf(Window* w) { return w->parent ? w->parent->children : topLevel_; }
    void BringToTop(Window* w);
    void SendToBottom(Window* w);
    Window* WindowAt(POINT screen) const;

    // Foreground, activation and focus. The foreground window is the active
    // window of the foreground thread.
    Window* foreground = nullptr;
    Window* capture = nullptr;
    // Raises w's top-level window and makes it the foreground window, telling
    // the windows that lose and gain activation (WA_ACTIVE or WA_CLICKACTIVE).
    void SetForeground(Window* w, UINT how = WA_ACTIVE);
    // SetActiveWindow for thread t; returns the window that was active.
    Window* SetActive(SimThread* t, Window* w);
    // SetFocus for thread t (w null takes the focus away); returns the previous focus.
    Window* SetFocus(SimThread* t, Window* w);
    Window* ActiveOf(SimThread* t) { return t ? Queue(t).active : nullptr; }
    Window* FocusOf(SimThread* t) { return t ? Queue(t).focus : nullptr; }
    // Told whenever the foreground window changes (the shell shows its title).
    std::function<void()> onForegroundChanged;
    // A destroyed window is given back: what other rooms kept about it goes.
    std::function<void(HWND)> onWindowReclaimed;
    // After the foreground window went away or was hidden: the next one in Z-order.
    void ForegroundGone(Window* w);

    // Messages
    // The thread keeps a pointer to its queue (entries of queues_ stay where
    // they are until erased, which clears it): asked for every waiting thread
    // each time the scheduler looks for one to run.
    ThreadQueue& Queue(SimThread* t) {
        if (!t) return queues_[t];
        if (!t->queue) t->queue = &queues_[t];
        return *t->queue;
    }
    // The thread's queue if it has one yet (a thread that never had one has
    // nothing queued): null otherwise, and none is made.
    ThreadQueue* FindQueue(SimThread* t) {
        if (t) return t->queue;
        auto it = queues_.find(t);
        return it == queues_.end() ? nullptr : &it->second;
    }
    LRESULT CallProc(Window* w, UINT msg, WPARAM wp, LPARAM lp);  // the system calls a window's procedure
    // Counts a call that holds windows on the current thread (see windowCalls).
    class WindowCall {
    public:
        explicit WindowCall(WindowManager& wm);
        ~WindowCall();
        WindowCall(const WindowCall&) = delete;
        WindowCall& operator=(const WindowCall&) = delete;

    private:
        ThreadQueue* queue_ = nullptr;
    };
    LRESULT Send(Window* w, UINT msg, WPARAM wp, LPARAM lp);
    // Calls the procedure at once on the window's own thread; for another
    // thread, queues it as a sent message nobody waits for (the receiver
    // handles it when it next looks for messages).
    void SendNotify(Window* w, UINT msg, WPARAM wp, LPARAM lp);
    bool Post(Window* w, UINT msg, WPARAM wp, LPARAM lp);
    void PostToThread(SimThread* t, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void PostInput(Window* w, UINT msg, WPARAM wp, LPARAM lp, POINT screen);
    // Handles the messages other threads sent to this one.
    void HandleSentMessages(SimThread* t);
    // Retrieval in the platform's order; false when nothing is there.
    bool Peek(SimThread* t, MSG* msg, HWND filter, UINT min, UINT max, bool remove);
    // Whether Peek with this filter would find something (sent messages always count).
    bool HasWork(SimThread* t, HWND filter = nullptr, UINT min = 0, UINT max = 0);
    // When the next timer that passes the filter is due.
    uint64_t NextTimer(SimThread* t, HWND filter = nullptr, UINT min = 0, UINT max = 0) const;
    // Runs messages of this thread until done() holds (a modal loop).
    void ModalLoop(const std::function<bool()>& done);
    UINT RegisterMessage(const std::u16string& name);

    // Timers; a timer of no window belongs to thread t and gets an id of its own.
    UINT_PTR SetTimer(Window* w, UINT_PTR id, UINT elapse, TIMERPROC proc, SimThread* t = nullptr);
    bool KillTimer(HWND hwnd, UINT_PTR id, SimThread* t = nullptr);

    // Painting requests
    void Invalidate(Window* w, const RECT* r, bool erase);
    void Validate(Window* w, const RECT* r);

    // Menus
    HMENU NewMenu();
    Menu* GetMenu(HMENU menu);
    bool DestroyMenu(HMENU menu);
    size_t LiveMenus() const { return menus_.size(); }
    MenuTracking* tracking = nullptr;

    // Keyboard: the keys as they are now (GetAsyncKeyState), a key stroke
    // for the foreground thread, and a key message being retrieved.
    uint8_t asyncKeys[256]{};
    // A key stroke; `chars`, when given, are the characters it makes (the
    // keyboard driver's), else TranslateMessage takes them from the layout.
    void KeyStroke(BYTE vk, BYTE scan, DWORD flags, const std::u16string* chars = nullptr);
    // The strokes of one character: its key on the US layout, with Shift
    // where it needs it, or VK_PACKET when no key makes it.
    void TypeCharacter(char16_t c);
    void KeyRetrieved(ThreadQueue& q, const MSG& msg);

    // A thread ended: its windows go without messages, its senders are released.
    void ThreadEnded(SimThread* t);
    // A thread finished: its queue goes (nothing reads a finished thread's queue).
    void ThreadFinished(SimThread* t);
    size_t QueueCount() const { return queues_.size(); }

private:
    // Whether a message for hwnd passes a window filter (the window or its descendants).
    bool ForWindow(HWND hwnd, HWND filter) const;
    void Unlink(Window* w);
    void DestroyTree(Window* w);
    // Makes `next` (or nothing) the foreground window: the old foreground
    // thread loses its activation and focus, then `next` is activated.
    void ChangeForeground(Window* next, UINT how);
    // Makes w the active window of its thread; `other` is the window that lost
    // activation in another thread, for WM_ACTIVATE's lParam.
    void ActivateInThread(Window* w, UINT how, Window* other);
    // Takes the focus from w and its descendants (w is going or hidden).
    void FocusLeaves(Window* w, bool toParent);
    // Places w in its siblings' Z-order after `insertAfter` (a window or HWND_*).
    void Reorder(Window* w, HWND insertAfter);

    std::unordered_map<uintptr_t, Window*> windows_;
    std::vector<std::unique_ptr<Window>> storage_;  // live windows, and destroyed ones until given back
    size_t destroyedKept_ = 0;     // destroyed windows in storage_
    bool programsEnded_ = false;   // classes of ended programs may go
    std::vector<ATOM> freeAtoms_;  // of classes that went
    std::vector<Window*> topLevel_;
    std::vector<std::unique_ptr<WindowClass>> classes_;
    std::unordered_map<SimThread*, ThreadQueue> queues_;
    std::vector<Timer> timers_;
    // Windows with an update region (invalid set): while there are none, no
    // thread has a WM_PAINT to find and the windows are not looked through.
    size_t invalidWindows_ = 0;
    std::map<std::u16string, UINT> registeredMessages_;
    std::unordered_map<uintptr_t, Menu> menus_;
    uintptr_t nextMenu_ = 0x300000;
    UINT nextMessage_ = 0xC000;
    ATOM nextAtom_ = 0xC000;
    uint64_t nextSerial_ = 1;
    UINT_PTR nextThreadTimer_ = 1;
    Window* root_ = nullptr;
};

}  // namespace sim
