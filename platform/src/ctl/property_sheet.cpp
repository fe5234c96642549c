// Property sheets in the Pocket PC form: the sheet fills the screen below
// the taskbar, its title shows in the taskbar with the ok button there, and
// its tabs run along the bottom. A page is made when its tab is first shown.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ctl/controls.h"
#include "ppc/kernel.h"
#include "ppc/prsht.h"
#include "wm/window_manager.h"

namespace sim::ctl {

namespace {

// The sizes programs built for the device give (32-bit pointers).
constexpr DWORD kDeviceHeaderSize = 40;
constexpr DWORD kDevicePageSize = 40;
constexpr UINT kMostPages = 64;

struct Page {
    std::vector<uint64_t> copy;  // the program's PROPSHEETPAGEW, kept for the page's life
    HWND hwnd = nullptr;
    std::u16string title;
    PROPSHEETPAGEW& psp() { return *reinterpret_cast<PROPSHEETPAGEW*>(copy.data()); }
};

struct Sheet {
    PROPSHEETHEADERW header{};
    std::vector<Page> pages;
    HWND hwnd = nullptr;
    int active = -1;
    int scroll = 0;  // pixels the shown page's controls are moved up (the page scrolls)
    bool done = false;
    INT_PTR result = 0;
    std::vector<RECT> tabs;
};

// The sheets whose PropertySheetW runs now, by window.
std::unordered_map<HWND, void*>& Sheets() { return Module().sheets; }

Sheet* SheetOf(HWND hwnd) {
    auto it = Sheets().find(hwnd);
    return it == Sheets().end() ? nullptr : static_cast<Sheet*>(it->second);
}

// A title given as a text, or as the id of a text of the module's string table.
std::u16string TextOrString(HINSTANCE instance, LPCWSTR text) {
    if (!text) return {};
    if (!IS_INTRESOURCE(text)) return FromPtr(text);
    LPCWSTR found = nullptr;
    int length = LoadStringW(instance, static_cast<UINT>(reinterpret_cast<uintptr_t>(text)),
                             reinterpret_cast<LPWSTR>(&found), 0);
    return length > 0 ? std::u16string(found, found + length) : std::u16string();
}

bool CopyPage(const PROPSHEETPAGEW* psp, Page* out) {
    if (!psp || (psp->dwSize != sizeof(PROPSHEETPAGEW) && psp->dwSize != kDevicePageSize) ||
        psp->dwSize < kDevicePageSize)
        return false;
    // A program may append data of its own to the record: it is kept too.
    size_t size = std::max<size_t>(psp->dwSize, sizeof(PROPSHEETPAGEW));
    out->copy.assign((size + 7) / 8, 0);
    std::memcpy(out->copy.data(), psp, psp->dwSize == kDevicePageSize ? sizeof(PROPSHEETPAGEW) : psp->dwSize);
    PROPSHEETPAGEW& p = out->psp();
    if (p.dwFlags & (PSP_USEHICON | PSP_USEICONID | PSP_HASHELP | PSP_RTLREADING))
        Unsupported("property pages with icons, help or right-to-left reading");
    LPCDLGTEMPLATEW tmpl = (p.dwFlags & PSP_DLGINDIRECT) ? p.pResource : FindDialogTemplate(p.hInstance, p.pszTemplate);
    if (!tmpl) return false;
    if ((p.dwFlags & PSP_USETITLE) && p.pszTitle)
        out->title = TextOrString(p.hInstance, p.pszTitle);
    else
        out->title = TemplateCaption(tmpl);
    return true;
}

int TabHeight() { return Scaled(22); }

RECT PageRect(const Sheet& s) {
    RECT r;
    GetClientRect(s.hwnd, &r);
    r.bottom = std::max<LONG>(r.top, r.bottom - TabHeight());
    return r;
}

LRESULT NotifyPage(Sheet& s, int index, UINT code, LPARAM lParam) {
    HWND page = s.pages[static_cast<size_t>(index)].hwnd;
    if (!page) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = s.hwnd;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

INT_PTR CALLBACK NoPageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

bool MakePage(Sheet& s, int index) {
    Page& page = s.pages[static_cast<size_t>(index)];
    if (page.hwnd) return true;
    PROPSHEETPAGEW& p = page.psp();
    if ((p.dwFlags & PSP_USECALLBACK) && p.pfnCallback && !p.pfnCallback(nullptr, PSPCB_CREATE, &p)) return false;
    LPCDLGTEMPLATEW tmpl = (p.dwFlags & PSP_DLGINDIRECT) ? p.pResource : FindDialogTemplate(p.hInstance, p.pszTemplate);
    if (!tmpl) return false;
    // A page is a child of the sheet whatever its template says.
    constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME |
                             DS_MODALFRAME | WS_VISIBLE | WS_DISABLED;
    HWND hwnd = CreateDialogFrom(p.hInstance, tmpl, s.hwnd, p.pfnDlgProc ? p.pfnDlgProc : NoPageProc,
                                 reinterpret_cast<LPARAM>(&p), WS_CHILD | DS_CONTROL, kFrame);
    if (!hwnd) return false;
    page.hwnd = hwnd;
    RECT r = PageRect(s);
    MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    return true;
}

void FocusFirst(HWND page) {
    HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
    if (first) SendMessageW(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

void Layout(Sheet& s);
void ScrollTo(Sheet& s, int to);

// Shows page `index`: the shown page may refuse to be left, the new one to be shown.
bool Activate(Sheet& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
    if (index == s.active) return true;
    if (s.active >= 0 && NotifyPage(s, s.active, PSN_KILLACTIVE, 0)) return false;
    if (!MakePage(s, index)) return false;
    if (NotifyPage(s, index, PSN_SETACTIVE, 0) != 0) return false;
    HWND old = s.active >= 0 ? s.pages[static_cast<size_t>(s.active)].hwnd : nullptr;
    ScrollTo(s, 0);  // a page left behind is back at its top when shown again
    s.active = index;
    HWND page = s.pages[static_cast<size_t>(index)].hwnd;
    ShowWindow(page, SW_SHOW);
    if (old) ShowWindow(old, SW_HIDE);
    FocusFirst(page);
    Layout(s);
    return true;
}

// Every page with a window applies; false when one refuses.
bool ApplyAll(Sheet& s, bool closing) {
    for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) {
        if (!s.pages[static_cast<size_t>(i)].hwnd) continue;
        LRESULT answer = NotifyPage(s, i, PSN_APPLY, closing);
        if (answer == PSNRET_INVALID) {
            Activate(s, i);  // the page that refused comes to the front
            return false;
        }
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    return true;
}

void Confirm(Sheet& s) {
    // The shown page is asked to leave, then every page that exists to apply.
    if (s.active >= 0 && NotifyPage(s, s.active, PSN_KILLACTIVE, 0)) return;
    if (!ApplyAll(s, true)) return;
    s.done = true;
    s.result = 1;
}

void Cancel(Sheet& s) {
    if (s.active >= 0 && NotifyPage(s, s.active, PSN_QUERYCANCEL, 0)) return;
    for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) NotifyPage(s, i, PSN_RESET, 0);
    s.done = true;
    s.result = 0;
}

// --- a page taller than its room ---------------------------------------------------------
// When the sheet is shorter than a page (the input panel is up and the sheet
// ends above it), the page scrolls: a bar along its right edge moves its
// controls up and down, so that none is out of reach.

int ScrollBarWidth() { return Scaled(13); }

HWND ActivePage(const Sheet& s) { return s.active >= 0 ? s.pages[static_cast<size_t>(s.active)].hwnd : nullptr; }

// A child's rectangle in its page's client coordinates.
RECT ChildRect(HWND page, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(page, &a);
    ScreenToClient(page, &b);
    return {a.x, a.y, b.x, b.y};
}

// How tall the page's controls stand, unscrolled, with a margin below.
int ContentHeight(const Sheet& s) {
    HWND page = ActivePage(s);
    if (!page) return 0;
    int bottom = 0;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) bottom = std::max<int>(bottom, ChildRect(page, c).bottom + s.scroll);
    return bottom + Scaled(4);
}

int Room(const Sheet& s) {
    RECT r = PageRect(s);
    return r.bottom - r.top;
}

bool Scrolls(const Sheet& s) { return ContentHeight(s) > Room(s); }

RECT ScrollBarRect(const Sheet& s) {
    RECT r = PageRect(s);
    return {r.right - ScrollBarWidth(), r.top, r.right, r.bottom};
}

// Moves the shown page's controls so that `to` pixels of it are above its top.
void ScrollTo(Sheet& s, int to) {
    HWND page = ActivePage(s);
    if (!page) return;
    to = std::clamp(to, 0, std::max(0, ContentHeight(s) - Room(s)));
    int dy = s.scroll - to;
    if (dy == 0) return;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r = ChildRect(page, c);
        MoveWindow(c, r.left, r.top + dy, r.right - r.left, r.bottom - r.top, FALSE);
    }
    s.scroll = to;
    InvalidateRect(page, nullptr, TRUE);
    InvalidateRect(s.hwnd, nullptr, FALSE);
}

void PaintScrollBar(const Sheet& s, HDC dc) {
    if (!Scrolls(s)) return;
    RECT bar = ScrollBarRect(s);
    int w = ScrollBarWidth(), t = Scaled(1);
    Fill(dc, bar, RGB(236, 236, 236));
    Fill(dc, {bar.left, bar.top, bar.left + t, bar.bottom}, kGrey);
    RECT up{bar.left, bar.top, bar.right, bar.top + w}, down{bar.left, bar.bottom - w, bar.right, bar.bottom};
    Arrow(dc, up, false, kBlack);
    Arrow(dc, down, true, kBlack);
    // The thumb: where the room stands in the page.
    int track = bar.bottom - bar.top - 2 * w, content = ContentHeight(s), room = Room(s);
    if (track <= 0 || content <= 0) return;
    int top = up.bottom + track * s.scroll / content, height = std::max(Scaled(6), track * room / content);
    Fill(dc, {bar.left + Scaled(3), top, bar.right - Scaled(2), std::min<int>(down.top, top + height)}, kGrey);
}

// A tap on the bar: its arrows move a line, the track a room's height.
void ScrollBarTapped(Sheet& s, POINT pt) {
    RECT bar = ScrollBarRect(s);
    int w = ScrollBarWidth(), line = Scaled(16), room = Room(s);
    if (pt.y < bar.top + w) {
        ScrollTo(s, s.scroll - line);
    } else if (pt.y >= bar.bottom - w) {
        ScrollTo(s, s.scroll + line);
    } else {
        int track = bar.bottom - bar.top - 2 * w, content = ContentHeight(s);
        int thumb = bar.top + w + (content > 0 ? track * s.scroll / content : 0);
        ScrollTo(s, s.scroll + (pt.y < thumb ? -room * 3 / 4 : room * 3 / 4));
    }
}

void Layout(Sheet& s) {
    RECT r = PageRect(s);
    // The shown page narrows for its bar when it does not fit; the focused
    // control stays in view (it is where the user types).
    ScrollTo(s, s.scroll);
    bool scrolls = Scrolls(s);
    for (Page& p : s.pages) {
        if (!p.hwnd) continue;
        int right = scrolls && p.hwnd == ActivePage(s) ? r.right - ScrollBarWidth() : r.right;
        MoveWindow(p.hwnd, r.left, r.top, right - r.left, r.bottom - r.top, TRUE);
    }
    HWND page = ActivePage(s), focus = GetFocus();
    if (scrolls && page && focus && GetParent(focus) == page) {
        RECT f = ChildRect(page, focus);
        if (f.bottom > Room(s)) ScrollTo(s, s.scroll + f.bottom - Room(s) + Scaled(4));
        else if (f.top < 0) ScrollTo(s, s.scroll + f.top);
    }
    InvalidateRect(s.hwnd, nullptr, TRUE);
}

void PaintTabs(Sheet& s, HDC dc) {
    RECT client;
    GetClientRect(s.hwnd, &client);
    RECT strip{client.left, client.bottom - TabHeight(), client.right, client.bottom};
    Fill(dc, strip, RGB(236, 236, 236));
    int t = Scaled(1);
    Fill(dc, {strip.left, strip.top, strip.right, strip.top + t}, kBlack);
    HFONT font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    s.tabs.clear();
    int x = strip.left + Scaled(2);
    for (size_t i = 0; i < s.pages.size(); ++i) {
        const std::u16string& title = s.pages[i].title;
        SIZE size{};
        GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &size);
        RECT tab{x, strip.top, x + size.cx + Scaled(12), strip.bottom - Scaled(2)};
        s.tabs.push_back(tab);
        bool active = static_cast<int>(i) == s.active;
        if (active) {
            // The shown tab hangs from the page: white, open at the top.
            Fill(dc, tab, kWhite);
            Fill(dc, {tab.left, tab.top, tab.left + t, tab.bottom}, kBlack);
            Fill(dc, {tab.right - t, tab.top, tab.right, tab.bottom}, kBlack);
            Fill(dc, {tab.left, tab.bottom - t, tab.right, tab.bottom}, kBlack);
        } else {
            Fill(dc, {tab.right - t, tab.top + Scaled(4), tab.right, tab.bottom - Scaled(3)}, kGrey);
        }
        SetTextColor(dc, kBlack);
        RECT text = tab;
        DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        x = tab.right;
    }
    SelectObject(dc, old);
}

INT_PTR Answer(HWND hwnd, LRESULT value) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Sheet* s = SheetOf(hwnd);
    if (msg == WM_INITDIALOG) {
        s = reinterpret_cast<Sheet*>(lp);
        s->hwnd = hwnd;
        Sheets()[hwnd] = s;
        RECT work = WorkArea();
        MoveWindow(hwnd, work.left, work.top, work.right - work.left, work.bottom - work.top, FALSE);
        UINT start = (s->header.dwFlags & PSH_USEPSTARTPAGE) ? 0 : s->header.nStartPage;
        if (start >= s->pages.size()) start = 0;
        if (!Activate(*s, static_cast<int>(start))) Activate(*s, 0);
        if ((s->header.dwFlags & PSH_USECALLBACK) && s->header.pfnCallback)
            s->header.pfnCallback(hwnd, PSCB_INITIALIZED, 0);
        return FALSE;
    }
    if (!s) return FALSE;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintTabs(*s, dc);
            PaintScrollBar(*s, dc);
            EndPaint(hwnd, &ps);
            return TRUE;
        }
        case WM_SIZE:
            Layout(*s);
            return FALSE;
        case WM_SETFOCUS:
            // The sheet passes the focus on to its shown page, which gives it to its control.
            if (s->active >= 0) SetFocus(s->pages[static_cast<size_t>(s->active)].hwnd);
            return TRUE;
        case WM_LBUTTONDOWN: {
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            RECT bar = ScrollBarRect(*s);
            if (Scrolls(*s) && PtInRect(&bar, pt)) ScrollBarTapped(*s, pt);
            for (size_t i = 0; i < s->tabs.size(); ++i)
                if (PtInRect(&s->tabs[i], pt)) Activate(*s, static_cast<int>(i));
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK) Confirm(*s);
            else if (LOWORD(wp) == IDCANCEL) Cancel(*s);
            return TRUE;
        case WM_DESTROY:
            Sheets().erase(hwnd);
            return FALSE;
        case PSM_SETCURSEL: {
            int index = static_cast<int>(wp);
            if (lp)
                for (size_t i = 0; i < s->pages.size(); ++i)
                    if (reinterpret_cast<LPARAM>(s->pages[i].hwnd) == lp) index = static_cast<int>(i);
            return Answer(hwnd, Activate(*s, index));
        }
        case PSM_GETCURRENTPAGEHWND:
            return Answer(hwnd, s->active >= 0 ? reinterpret_cast<LRESULT>(s->pages[static_cast<size_t>(s->active)].hwnd) : 0);
        case PSM_CHANGED:
        case PSM_UNCHANGED:
        case PSM_CANCELTOCLOSE:
            return Answer(hwnd, TRUE);
        case PSM_APPLY:
            if (s->active >= 0 && NotifyPage(*s, s->active, PSN_KILLACTIVE, 0)) return Answer(hwnd, FALSE);
            return Answer(hwnd, ApplyAll(*s, false));
        case PSM_PRESSBUTTON:
            if (wp == PSBTN_OK) Confirm(*s);
            else if (wp == PSBTN_CANCEL) Cancel(*s);
            else if (wp == PSBTN_APPLYNOW) ApplyAll(*s, false);
            return Answer(hwnd, TRUE);
        case PSM_SETTITLEW:
            SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lp));
            return Answer(hwnd, TRUE);
        case PSM_ISDIALOGMESSAGE:
            return Answer(hwnd, s->active >= 0 && IsDialogMessageW(s->pages[static_cast<size_t>(s->active)].hwnd,
                                                                   reinterpret_cast<LPMSG>(lp)));
        default:
            // The sheet draws its tabs itself: it has no tab control to give
            // (PSM_GETTABCONTROL), and what else it does not do stops the device.
            RefuseFamilyMessage(ControlFamily::Sheet, msg);
            return FALSE;
    }
}

struct PageHandle {
    Page page;
};

}  // namespace

}  // namespace sim::ctl

using namespace sim;
using namespace sim::ctl;

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW lppsp) {
    auto* handle = new PageHandle;
    if (!CopyPage(lppsp, &handle->page)) {
        delete handle;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HPROPSHEETPAGE>(handle);
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
    delete reinterpret_cast<PageHandle*>(hPSPage);
    return hPSPage != nullptr;
}

INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
    if (!Scheduler::Current()) Unsupported("PropertySheetW from the test driver; use Device::Call");
    if (!header || (header->dwSize != sizeof(PROPSHEETHEADERW) && header->dwSize != kDeviceHeaderSize) ||
        header->nPages == 0 || header->nPages > kMostPages) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (header->dwFlags & (PSH_MODELESS | PSH_WIZARD | PSH_HASHELP | PSH_USEHICON | PSH_USEICONID))
        Unsupported("modeless, wizard, help or icon property sheets");
    Sheet sheet;
    std::memcpy(&sheet.header, header, sizeof(PROPSHEETHEADERW));
    bool ok = true;
    for (UINT i = 0; i < header->nPages; ++i) {
        Page page;
        if (header->dwFlags & PSH_PROPSHEETPAGE) {
            // The records lie one after the other, each as long as its size says.
            const BYTE* at = reinterpret_cast<const BYTE*>(header->ppsp);
            for (UINT k = 0; k < i && at; ++k) at += reinterpret_cast<const PROPSHEETPAGEW*>(at)->dwSize;
            ok = at && CopyPage(reinterpret_cast<const PROPSHEETPAGEW*>(at), &page) && ok;
        } else {
            auto* handle = reinterpret_cast<PageHandle*>(header->phpage ? header->phpage[i] : nullptr);
            if (handle) page = handle->page;
            ok = handle && ok;
        }
        sheet.pages.push_back(std::move(page));
    }
    // The sheet owns the page handles it was given.
    if (!(header->dwFlags & PSH_PROPSHEETPAGE) && header->phpage)
        for (UINT i = 0; i < header->nPages; ++i) DestroyPropertySheetPage(header->phpage[i]);
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }

    // The sheet is a dialog of its own: no controls, the caption as its title,
    // and the ok button in the taskbar.
    std::u16string caption = TextOrString(header->hInstance, header->pszCaption);
    if (header->dwFlags & PSH_PROPTITLE) caption = u"Properties for " + caption;
    std::vector<uint16_t> tmpl(32 + caption.size(), 0);
    DLGTEMPLATE head{};
    head.style = WS_POPUP | WS_CAPTION;
    head.dwExtendedStyle = WS_EX_CAPTIONOKBTN;
    std::memcpy(tmpl.data(), &head, sizeof(head));
    size_t at = sizeof(head) / 2 + 2;  // no menu, the dialog class
    std::copy(caption.begin(), caption.end(), tmpl.begin() + static_cast<ptrdiff_t>(at));

    HWND owner = header->hwndParent && IsWindow(header->hwndParent) ? WM().Top(WM().Get(header->hwndParent))->handle : nullptr;
    HWND hwnd = CreateDialogFrom(header->hInstance, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), owner, SheetProc,
                                 reinterpret_cast<LPARAM>(&sheet), 0, 0);
    if (!hwnd) return -1;
    bool ownerDisabled = owner && IsWindowEnabled(owner);
    if (ownerDisabled) EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    DialogLoop(
        [&sheet] { return sheet.active >= 0 ? sheet.pages[static_cast<size_t>(sheet.active)].hwnd : sheet.hwnd; },
        [&sheet, hwnd] { return sheet.done || !IsWindow(hwnd); });
    if (ownerDisabled) EnableWindow(owner, TRUE);
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    Sheets().erase(hwnd);
    for (Page& p : sheet.pages)
        if ((p.psp().dwFlags & PSP_USECALLBACK) && p.psp().pfnCallback) p.psp().pfnCallback(nullptr, PSPCB_RELEASE, &p.psp());
    return sheet.done ? sheet.result : 0;
}
