// Window messages by name and message sequences checked side by side.
#include "message_sequence.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

namespace sim::testing {
namespace {

// Every message of the system below WM_USER the platform's headers define;
// above it numbers mean what the window's class makes of them.
const std::map<UINT, const char*>& Names() {
    static const std::map<UINT, const char*> names = {
    {WM_NULL, "WM_NULL"},
    {WM_CREATE, "WM_CREATE"},
    {WM_DESTROY, "WM_DESTROY"},
    {WM_MOVE, "WM_MOVE"},
    {WM_SIZE, "WM_SIZE"},
    {WM_ACTIVATE, "WM_ACTIVATE"},
    {WM_SETFOCUS, "WM_SETFOCUS"},
    {WM_KILLFOCUS, "WM_KILLFOCUS"},
    {WM_ENABLE, "WM_ENABLE"},
    {WM_SETTEXT, "WM_SETTEXT"},
    {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
    {WM_PAINT, "WM_PAINT"},
    {WM_CLOSE, "WM_CLOSE"},
    {WM_QUIT, "WM_QUIT"},
    {WM_ERASEBKGND, "WM_ERASEBKGND"},
    {WM_SYSCOLORCHANGE, "WM_SYSCOLORCHANGE"},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
    {WM_SETTINGCHANGE, "WM_SETTINGCHANGE"},
    {WM_CANCELMODE, "WM_CANCELMODE"},
    {WM_SETCURSOR, "WM_SETCURSOR"},
    {WM_NEXTDLGCTL, "WM_NEXTDLGCTL"},
    {WM_DRAWITEM, "WM_DRAWITEM"},
    {WM_MEASUREITEM, "WM_MEASUREITEM"},
    {WM_DELETEITEM, "WM_DELETEITEM"},
    {WM_SETFONT, "WM_SETFONT"},
    {WM_GETFONT, "WM_GETFONT"},
    {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
    {WM_NOTIFY, "WM_NOTIFY"},
    {WM_HELP, "WM_HELP"},
    {WM_GETICON, "WM_GETICON"},
    {WM_SETICON, "WM_SETICON"},
    {WM_GETDLGCODE, "WM_GETDLGCODE"},
    {EM_GETSEL, "EM_GETSEL"},
    {EM_SETSEL, "EM_SETSEL"},
    {EM_GETRECT, "EM_GETRECT"},
    {EM_SCROLLCARET, "EM_SCROLLCARET"},
    {EM_GETMODIFY, "EM_GETMODIFY"},
    {EM_SETMODIFY, "EM_SETMODIFY"},
    {EM_REPLACESEL, "EM_REPLACESEL"},
    {EM_LIMITTEXT, "EM_LIMITTEXT"},
    {EM_SETREADONLY, "EM_SETREADONLY"},
    {EM_GETLIMITTEXT, "EM_GETLIMITTEXT"},
    {EM_LINESCROLL, "EM_LINESCROLL"},
    {EM_GETLINECOUNT, "EM_GETLINECOUNT"},
    {EM_LINEINDEX, "EM_LINEINDEX"},
    {EM_LINELENGTH, "EM_LINELENGTH"},
    {EM_LINEFROMCHAR, "EM_LINEFROMCHAR"},
    {EM_GETFIRSTVISIBLELINE, "EM_GETFIRSTVISIBLELINE"},
    {BM_GETCHECK, "BM_GETCHECK"},
    {BM_SETCHECK, "BM_SETCHECK"},
    {BM_GETSTATE, "BM_GETSTATE"},
    {BM_SETSTATE, "BM_SETSTATE"},
    {BM_SETSTYLE, "BM_SETSTYLE"},
    {BM_CLICK, "BM_CLICK"},
    {WM_KEYDOWN, "WM_KEYDOWN"},
    {WM_KEYUP, "WM_KEYUP"},
    {WM_CHAR, "WM_CHAR"},
    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
    {WM_SYSKEYUP, "WM_SYSKEYUP"},
    {WM_SYSCHAR, "WM_SYSCHAR"},
    {WM_INITDIALOG, "WM_INITDIALOG"},
    {WM_COMMAND, "WM_COMMAND"},
    {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
    {WM_TIMER, "WM_TIMER"},
    {WM_HSCROLL, "WM_HSCROLL"},
    {WM_VSCROLL, "WM_VSCROLL"},
    {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"},
    {WM_MENUSELECT, "WM_MENUSELECT"},
    {WM_ENTERIDLE, "WM_ENTERIDLE"},
    {WM_CTLCOLORMSGBOX, "WM_CTLCOLORMSGBOX"},
    {WM_CTLCOLOREDIT, "WM_CTLCOLOREDIT"},
    {WM_CTLCOLORLISTBOX, "WM_CTLCOLORLISTBOX"},
    {WM_CTLCOLORBTN, "WM_CTLCOLORBTN"},
    {WM_CTLCOLORDLG, "WM_CTLCOLORDLG"},
    {WM_CTLCOLORSCROLLBAR, "WM_CTLCOLORSCROLLBAR"},
    {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
    {CB_GETEDITSEL, "CB_GETEDITSEL"},
    {CB_LIMITTEXT, "CB_LIMITTEXT"},
    {CB_SETEDITSEL, "CB_SETEDITSEL"},
    {CB_ADDSTRING, "CB_ADDSTRING"},
    {CB_DELETESTRING, "CB_DELETESTRING"},
    {CB_GETCOUNT, "CB_GETCOUNT"},
    {CB_GETCURSEL, "CB_GETCURSEL"},
    {CB_GETLBTEXT, "CB_GETLBTEXT"},
    {CB_GETLBTEXTLEN, "CB_GETLBTEXTLEN"},
    {CB_INSERTSTRING, "CB_INSERTSTRING"},
    {CB_RESETCONTENT, "CB_RESETCONTENT"},
    {CB_FINDSTRING, "CB_FINDSTRING"},
    {CB_SELECTSTRING, "CB_SELECTSTRING"},
    {CB_SETCURSEL, "CB_SETCURSEL"},
    {CB_SHOWDROPDOWN, "CB_SHOWDROPDOWN"},
    {CB_GETITEMDATA, "CB_GETITEMDATA"},
    {CB_SETITEMDATA, "CB_SETITEMDATA"},
    {CB_GETDROPPEDCONTROLRECT, "CB_GETDROPPEDCONTROLRECT"},
    {CB_SETITEMHEIGHT, "CB_SETITEMHEIGHT"},
    {CB_GETITEMHEIGHT, "CB_GETITEMHEIGHT"},
    {CB_GETDROPPEDSTATE, "CB_GETDROPPEDSTATE"},
    {CB_FINDSTRINGEXACT, "CB_FINDSTRINGEXACT"},
    {STM_SETICON, "STM_SETICON"},
    {STM_GETICON, "STM_GETICON"},
    {STM_SETIMAGE, "STM_SETIMAGE"},
    {STM_GETIMAGE, "STM_GETIMAGE"},
    {LB_ADDSTRING, "LB_ADDSTRING"},
    {LB_INSERTSTRING, "LB_INSERTSTRING"},
    {LB_DELETESTRING, "LB_DELETESTRING"},
    {LB_RESETCONTENT, "LB_RESETCONTENT"},
    {LB_SETSEL, "LB_SETSEL"},
    {LB_SETCURSEL, "LB_SETCURSEL"},
    {LB_GETSEL, "LB_GETSEL"},
    {LB_GETCURSEL, "LB_GETCURSEL"},
    {LB_GETTEXT, "LB_GETTEXT"},
    {LB_GETTEXTLEN, "LB_GETTEXTLEN"},
    {LB_GETCOUNT, "LB_GETCOUNT"},
    {LB_SELECTSTRING, "LB_SELECTSTRING"},
    {LB_GETTOPINDEX, "LB_GETTOPINDEX"},
    {LB_FINDSTRING, "LB_FINDSTRING"},
    {LB_SETTOPINDEX, "LB_SETTOPINDEX"},
    {LB_GETITEMRECT, "LB_GETITEMRECT"},
    {LB_GETITEMDATA, "LB_GETITEMDATA"},
    {LB_SETITEMDATA, "LB_SETITEMDATA"},
    {LB_SETITEMHEIGHT, "LB_SETITEMHEIGHT"},
    {LB_GETITEMHEIGHT, "LB_GETITEMHEIGHT"},
    {LB_FINDSTRINGEXACT, "LB_FINDSTRINGEXACT"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
    {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
    {WM_ENTERMENULOOP, "WM_ENTERMENULOOP"},
    {WM_EXITMENULOOP, "WM_EXITMENULOOP"},
    {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
    {WM_HOTKEY, "WM_HOTKEY"},
    };
    return names;
}

std::map<UINT, std::string>& Registered() {
    static std::map<UINT, std::string> registered;
    return registered;
}

// The message each thread is dispatching from its queue now, by thread.
std::map<DWORD, MSG>& DispatchingNow() {
    static std::map<DWORD, MSG> now;
    return now;
}

// Calls of DefWindowProcW under way, by thread.
std::map<DWORD, int>& InDefProc() {
    static std::map<DWORD, int> depth;
    return depth;
}

std::string Hex(uintptr_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// A parameter as printed: small numbers in decimal, the rest in hex.
std::string Param(intptr_t v) { return v >= -0xFFFF && v <= 0xFFFF ? std::to_string(v) : Hex(static_cast<uintptr_t>(v)); }

std::string How(unsigned flags) {
    std::string how = flags & kSent ? " sent" : flags & kPosted ? " posted" : "";
    if (flags & kDefWinProc) how += " defwinproc";
    return how;
}

std::string Describe(const MessageEntry& e) {
    std::string text = (e.window ? std::string(e.window) + " " : "") + MessageName(e.message) + How(e.flags);
    if (e.flags & kWParam) text += " w=" + Param(static_cast<intptr_t>(e.wParam));
    if (e.flags & kLParam) text += " l=" + Param(e.lParam);
    if (e.flags & kOptional) text += " (optional)";
    return text;
}

std::string Describe(const SeenMessage& s) {
    return (s.window.empty() ? "" : s.window + " ") + MessageName(s.message) + How(s.flags) +
           " w=" + Param(static_cast<intptr_t>(s.wParam)) + " l=" + Param(s.lParam);
}

constexpr unsigned kHow = kSent | kPosted;

bool Matches(const MessageEntry& e, const SeenMessage& s) {
    if (e.message != s.message) return false;
    if (e.window && s.window != e.window) return false;
    if ((e.flags & kHow) && (e.flags & kHow) != (s.flags & kHow)) return false;
    if ((e.flags & kDefWinProc) != (s.flags & kDefWinProc)) return false;
    if ((e.flags & kWParam) && e.wParam != s.wParam) return false;
    if ((e.flags & kLParam) && e.lParam != s.lParam) return false;
    return true;
}

}  // namespace

std::string MessageName(UINT message) {
    if (auto it = Names().find(message); it != Names().end()) return it->second;
    if (auto it = Registered().find(message); it != Registered().end()) return it->second;
    if (message >= WM_APP && message < 0xC000) return "WM_APP+" + std::to_string(message - WM_APP);
    if (message >= WM_USER && message < WM_APP) return "WM_USER+" + std::to_string(message - WM_USER);
    return Hex(message);
}

void NameMessage(UINT message, const std::string& name) { Registered()[message] = name; }

std::vector<SeenMessage> SeenFrom(const std::vector<MessageRecord>& records, const std::string& window) {
    std::vector<SeenMessage> seen;
    for (const MessageRecord& r : records) seen.push_back({r.message, 0, r.wParam, r.lParam, window});
    return seen;
}

::testing::AssertionResult MatchesSequence(const std::vector<SeenMessage>& seen,
                                           const std::vector<MessageEntry>& expected) {
    struct Row {
        std::string expected, seen;
        bool differs;
    };
    std::vector<Row> rows;
    bool same = true;
    size_t e = 0, s = 0;
    while (e < expected.size() || s < seen.size()) {
        if (e < expected.size() && s < seen.size() && Matches(expected[e], seen[s])) {
            rows.push_back({Describe(expected[e++]), Describe(seen[s++]), false});
        } else if (e < expected.size() && (expected[e].flags & kOptional)) {
            rows.push_back({Describe(expected[e++]), "", false});
        } else {
            same = false;
            rows.push_back({e < expected.size() ? Describe(expected[e++]) : "(nothing more)",
                            s < seen.size() ? Describe(seen[s++]) : "(nothing more)", true});
        }
    }
    if (same) return ::testing::AssertionSuccess();
    size_t width = 8;
    for (const Row& r : rows) width = std::max(width, r.expected.size());
    std::ostringstream out;
    out << "the messages differ from the expected sequence:\n  " << std::string("expected") << std::string(width - 8 + 3, ' ')
        << "seen\n";
    for (const Row& r : rows)
        out << (r.differs ? "> " : "  ") << r.expected << std::string(width - r.expected.size() + 3, ' ') << r.seen << "\n";
    return ::testing::AssertionFailure() << out.str();
}

Handler MessageRecorder::Spy(const std::string& name, std::function<bool(UINT)> keep, Handler next) {
    return [this, name, keep, next](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (!keep || keep(m)) {
            const DWORD self = GetCurrentThreadId();
            auto dispatching = DispatchingNow().find(self);
            bool posted = dispatching != DispatchingNow().end() && dispatching->second.hwnd == h &&
                          dispatching->second.message == m && dispatching->second.wParam == w &&
                          dispatching->second.lParam == l;
            // Sent again from within its own handling, the same message is a sent one.
            if (posted) dispatching->second.hwnd = nullptr;
            unsigned flags = posted ? kPosted : kSent;
            if (InDefProc()[self] > 0) flags |= kDefWinProc;
            LPARAM noted = m == WM_WINDOWPOSCHANGED ? reinterpret_cast<const WINDOWPOS*>(l)->flags : l;
            seen.push_back({m, flags, w, noted, name});
        }
        return next ? next(h, m, w, l) : DefProc(h, m, w, l);
    };
}

LRESULT MessageRecorder::DefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD self = GetCurrentThreadId();
    ++InDefProc()[self];
    LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
    --InDefProc()[self];
    return result;
}

int RecordingMessageLoop() {
    MSG msg;
    const DWORD self = GetCurrentThreadId();
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        // A modal loop within the handler dispatches messages of its own.
        auto outer = DispatchingNow().find(self);
        std::optional<MSG> before = outer == DispatchingNow().end() ? std::nullopt : std::optional<MSG>(outer->second);
        DispatchingNow()[self] = msg;
        DispatchMessageW(&msg);
        if (before)
            DispatchingNow()[self] = *before;
        else
            DispatchingNow().erase(self);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace sim::testing
