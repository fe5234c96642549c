// The keyboard: key strokes go into the input of the foreground window's
// thread as WM_KEYDOWN and WM_KEYUP; TranslateMessage adds WM_CHAR.
//
// On the device the keyboard driver hands each key event to the system with
// the characters it makes (PostKeybdMessage: a virtual key with cCharacters
// and pCharacterBuffer, Windows CE 5.0), and TranslateMessage posts those.
// Here a stroke may bring its characters likewise (the host's keyboard, the
// input panel); one that brings none gets them from the device's own US
// English layout, with the keys held as the thread last saw them.
#include <cstring>

#include "kernel/device_state.h"
#include "ppc/kernel.h"
#include "wm/window_manager.h"

namespace sim {

namespace {
constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;

// The left and right keys also count as the generic one.
int GenericKey(int vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return vk;
    }
}

void Press(uint8_t* keys, int vk, bool down) {
    for (int k : {vk, GenericKey(vk)}) {
        if (down && !(keys[k] & kDown)) keys[k] ^= kToggled;
        keys[k] = static_cast<uint8_t>(down ? (keys[k] | kDown) : (keys[k] & ~kDown));
    }
}

// The window that gets the keys: the focus of the foreground thread, or
// its active window when nothing there has the focus.
Window* KeyTarget(WindowManager& wm) {
    Window* fg = wm.foreground;
    if (!fg || !fg->thread) return nullptr;
    if (Window* focus = wm.FocusOf(fg->thread); focus && !focus->destroyed) return focus;
    if (Window* active = wm.ActiveOf(fg->thread); active && !active->destroyed) return active;
    return fg;
}

// The device's keyboard layout, US English: the character of each key
// alone and with Shift. Letters go by Shift and Caps Lock (below).
struct LayoutKey {
    BYTE vk;
    char16_t plain, shifted;
};
constexpr LayoutKey kLayout[] = {
    {'0', u'0', u')'},          {'1', u'1', u'!'},           {'2', u'2', u'@'},         {'3', u'3', u'#'},
    {'4', u'4', u'$'},          {'5', u'5', u'%'},           {'6', u'6', u'^'},         {'7', u'7', u'&'},
    {'8', u'8', u'*'},          {'9', u'9', u'('},           {VK_OEM_1, u';', u':'},    {VK_OEM_PLUS, u'=', u'+'},
    {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'},  {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},
    {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},      {VK_OEM_5, u'\\', u'|'},   {VK_OEM_6, u']', u'}'},
    {VK_OEM_7, u'\'', u'"'},    {VK_SPACE, u' ', u' '},      {VK_RETURN, u'\r', u'\r'}, {VK_BACK, u'\b', u'\b'},
    {VK_TAB, u'\t', u'\t'},     {VK_ESCAPE, 0x1B, 0x1B},
    // The keypad last: typing a character prefers the main keys.
    {VK_NUMPAD0, u'0', u'0'},   {VK_NUMPAD1, u'1', u'1'},    {VK_NUMPAD2, u'2', u'2'},  {VK_NUMPAD3, u'3', u'3'},
    {VK_NUMPAD4, u'4', u'4'},   {VK_NUMPAD5, u'5', u'5'},    {VK_NUMPAD6, u'6', u'6'},  {VK_NUMPAD7, u'7', u'7'},
    {VK_NUMPAD8, u'8', u'8'},   {VK_NUMPAD9, u'9', u'9'},    {VK_MULTIPLY, u'*', u'*'}, {VK_ADD, u'+', u'+'},
    {VK_SUBTRACT, u'-', u'-'},  {VK_DECIMAL, u'.', u'.'},    {VK_DIVIDE, u'/', u'/'},
};

// The characters a key makes with the keys held as the thread last saw
// them, as the layout has them; empty for none (arrows, Shift, F-keys).
std::u16string LayoutChars(const uint8_t* keys, UINT vk) {
    bool shift = keys[VK_SHIFT] & kDown, control = keys[VK_CONTROL] & kDown, alt = keys[VK_MENU] & kDown;
    if (control && alt) return {};
    if (control) {
        // The control characters of the keys that have one (Ctrl+Q is 0x11).
        if (vk >= 'A' && vk <= 'Z') return std::u16string(1, static_cast<char16_t>(vk - 'A' + 1));
        switch (vk) {
            case VK_OEM_4: return u"\x1B";
            case VK_OEM_5: return u"\x1C";
            case VK_OEM_6: return u"\x1D";
            case VK_BACK: return u"\x7F";
            case VK_RETURN: return u"\n";
            default: return {};
        }
    }
    if (vk >= 'A' && vk <= 'Z') {
        bool upper = shift != static_cast<bool>(keys[VK_CAPITAL] & kToggled);
        return std::u16string(1, static_cast<char16_t>(upper ? vk : vk - 'A' + 'a'));
    }
    for (const LayoutKey& k : kLayout)
        if (k.vk == vk) return std::u16string(1, shift ? k.shifted : k.plain);
    return {};
}

// The keys that are extended keys on a PC keyboard (lParam bit 24).
bool Extended(BYTE vk) {
    switch (vk) {
        case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
        case VK_DOWN: case VK_INSERT: case VK_DELETE: case VK_DIVIDE: case VK_RCONTROL: case VK_RMENU:
        case VK_LWIN: case VK_RWIN: case VK_APPS: case VK_NUMLOCK: case VK_SNAPSHOT:
            return true;
        default:
            return false;
    }
}

// At most this many keys' characters wait for their key-down to be
// retrieved; a program that never reads its keys does not grow the queue.
constexpr size_t kMaxWaitingChars = 256;
}  // namespace

void WindowManager::KeyStroke(BYTE vk, BYTE scan, DWORD flags, const std::u16string* chars) {
    bool down = !(flags & KEYEVENTF_KEYUP);
    bool wasDown = asyncKeys[vk] & kDown;
    Press(asyncKeys, vk, down);
    Window* target = KeyTarget(*this);
    if (!target || !target->thread || target->thread->state == SimThread::State::Finished) return;
    // With Alt held (and not Ctrl) the keys are system keys, as on the
    // platform: WM_SYSKEYDOWN/WM_SYSKEYUP with the context bit (29) set.
    bool alt = (asyncKeys[VK_MENU] & kDown) || (vk == VK_MENU || GenericKey(vk) == VK_MENU);
    bool system = alt && !(asyncKeys[VK_CONTROL] & kDown);
    // Repeat count 1, the scan code, the extended flag, the context code,
    // the previous state (set on an auto-repeat) and, for a release, the
    // transition bit.
    bool extended = (flags & KEYEVENTF_EXTENDEDKEY) || Extended(vk);
    LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16) | (extended ? (1 << 24) : 0) | (system ? (1 << 29) : 0) |
                (wasDown || !down ? (1 << 30) : 0) | (down ? 0 : static_cast<LPARAM>(1u << 31));
    UINT msg = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Messages name the generic key (VK_SHIFT for either Shift); the key
    // state knows both.
    WPARAM key = static_cast<WPARAM>(GenericKey(vk));
    if (down && chars) {
        ThreadQueue& q = Queue(target->thread);
        if (q.keyChars.size() >= kMaxWaitingChars) q.keyChars.pop_front();
        q.keyChars.push_back({target->handle, key, lp, *chars});
    }
    PostInput(target, msg, key, lp, Dev().pen.pt);
}

void WindowManager::KeyRetrieved(ThreadQueue& q, const MSG& msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    if (!down && msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP) return;
    Press(q.keys, static_cast<int>(msg.wParam & 0xFF), down);
    if (!down) return;
    // The characters that came with this stroke, if the keyboard gave any.
    q.lastKeyChars.reset();
    for (auto it = q.keyChars.begin(); it != q.keyChars.end(); ++it) {
        if (it->hwnd == msg.hwnd && it->vk == msg.wParam && it->lParam == msg.lParam) {
            q.lastKeyChars = std::move(*it);
            q.keyChars.erase(it);
            break;
        }
    }
}

// --- the driver's keyboard ---------------------------------------------------------

namespace {
struct KeyOfChar {
    BYTE vk = 0;  // 0: no key of the layout makes it
    bool shift = false;
};

KeyOfChar KeyFor(char16_t c) {
    if (c >= u'a' && c <= u'z') return {static_cast<BYTE>(c - u'a' + 'A'), false};
    if (c >= u'A' && c <= u'Z') return {static_cast<BYTE>(c), true};
    if (c == u'\n') return {VK_RETURN, false};
    for (const LayoutKey& k : kLayout) {
        if (k.plain == c) return {k.vk, false};
        if (k.shifted == c) return {k.vk, true};
    }
    return {};
}
}  // namespace

void WindowManager::TypeCharacter(char16_t c) {
    KeyOfChar k = KeyFor(c);
    std::u16string chars(1, c == u'\n' ? u'\r' : c);  // a new line is typed with Return
    if (!k.vk) {
        // One stroke of VK_PACKET, as the platform's SendInput sends a
        // character that no key makes.
        KeyStroke(VK_PACKET, 0, 0, &chars);
        KeyStroke(VK_PACKET, 0, KEYEVENTF_KEYUP);
        return;
    }
    if (k.shift) KeyStroke(VK_LSHIFT, 0, 0);
    KeyStroke(k.vk, 0, 0, &chars);
    KeyStroke(k.vk, 0, KEYEVENTF_KEYUP);
    if (k.shift) KeyStroke(VK_LSHIFT, 0, KEYEVENTF_KEYUP);
}

void Device::KeyDown(BYTE vk) { state_->wm->KeyStroke(vk, 0, 0); }
void Device::KeyDown(BYTE vk, const std::u16string& chars) { state_->wm->KeyStroke(vk, 0, 0, &chars); }
void Device::KeyUp(BYTE vk) { state_->wm->KeyStroke(vk, 0, KEYEVENTF_KEYUP); }

void Device::TypeCharacters(const std::u16string& text) {
    for (char16_t c : text) {
        std::u16string unit(1, c);
        state_->wm->KeyStroke(VK_PACKET, 0, 0, &unit);
        state_->wm->KeyStroke(VK_PACKET, 0, KEYEVENTF_KEYUP);
    }
}

void Device::Type(const std::u16string& text) {
    for (char16_t c : text) state_->wm->TypeCharacter(c);
}

}  // namespace sim

using namespace sim;

void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, DWORD dwExtraInfo) {
    (void)dwExtraInfo;  // carried by the device's keyboard driver only
    if (dwFlags & ~static_cast<DWORD>(KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY | KEYEVENTF_SILENT))
        Unsupported("keybd_event with these flags");
    WM().KeyStroke(bVk, bScan, dwFlags);
}

SHORT GetKeyState(int nVirtKey) {
    if (nVirtKey < 0 || nVirtKey > 255) return 0;
    SimThread* t = Scheduler::Current();
    const uint8_t* keys = t ? WM().Queue(t).keys : WM().asyncKeys;
    uint8_t k = keys[nVirtKey];
    return static_cast<SHORT>(((k & kDown) ? 0x8000 : 0) | ((k & kToggled) ? 1 : 0));
}

SHORT GetAsyncKeyState(int vKey) {
    if (vKey < 0 || vKey > 255) return 0;
    return static_cast<SHORT>((WM().asyncKeys[vKey] & kDown) ? 0x8000 : 0);
}

BOOL TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
    SimThread* t = Scheduler::Current();
    if (!t) return FALSE;
    WindowManager& wm = WM();
    ThreadQueue& q = wm.Queue(t);
    // The characters the keyboard sent with this stroke, else the layout's
    // for the key with the keys held as the thread saw them.
    const auto& given = q.lastKeyChars;
    bool fromKeyboard = given && given->hwnd == lpMsg->hwnd && given->vk == lpMsg->wParam &&
                        given->lParam == lpMsg->lParam;
    std::u16string chars = fromKeyboard ? given->chars : LayoutChars(q.keys, static_cast<UINT>(lpMsg->wParam));
    if (chars.empty()) return FALSE;
    // The characters come next, in order, before anything posted meanwhile;
    // each carries the key-down's lParam.
    UINT message = lpMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    for (auto c = chars.rbegin(); c != chars.rend(); ++c) {
        MSG m = *lpMsg;
        m.message = message;
        m.wParam = *c;
        q.posted.push_front(m);
    }
    return TRUE;
}
