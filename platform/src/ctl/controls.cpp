// What the controls share: their state table, fonts, notifications and the
// drawing helpers of the Pocket PC look.
#include "ctl/controls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ppc/kernel.h"
#include "shell/shell.h"
#include "wm/window_manager.h"

namespace sim::ctl {

ModuleState& Module() {
    DeviceState& d = Dev();
    if (!d.controls) d.controls = std::make_unique<ModuleState>();
    return *d.controls;
}

void Forget(HWND hwnd) { Module().controls.erase(hwnd); }

bool CommonMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    switch (msg) {
        case WM_SETFONT: {
            auto& slot = Module().controls[hwnd];
            if (!slot) return false;  // the control makes its state first
            slot->font = reinterpret_cast<HFONT>(wp);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            *result = 0;
            return true;
        }
        case WM_GETFONT: {
            auto it = Module().controls.find(hwnd);
            *result = it == Module().controls.end() ? 0 : reinterpret_cast<LRESULT>(it->second->font);
            return true;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            *result = 0;
            return true;
        case WM_ERASEBKGND:
            *result = 1;  // each control paints its whole face
            return true;
        default:
            return false;
    }
}

HFONT FontOf(HWND hwnd) {
    auto it = Module().controls.find(hwnd);
    if (it != Module().controls.end() && it->second->font) return it->second->font;
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

void Notify(HWND control, int code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    int id = GetDlgCtrlID(control);
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void Frame(HDC dc, const RECT& r, COLORREF colour, int t) {
    Fill(dc, {r.left, r.top, r.right, r.top + t}, colour);
    Fill(dc, {r.left, r.bottom - t, r.right, r.bottom}, colour);
    Fill(dc, {r.left, r.top + t, r.left + t, r.bottom - t}, colour);
    Fill(dc, {r.right - t, r.top + t, r.right, r.bottom - t}, colour);
}

void Text(HDC dc, HWND control, const std::u16string& text, RECT r, UINT format, COLORREF colour) {
    HGDIOBJ old = SelectObject(dc, FontOf(control));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SelectObject(dc, old);
}

std::vector<std::u16string> WrapLines(HDC dc, const std::u16string& text, int width) {
    auto fits = [&](const std::u16string& s) {
        SIZE size{};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return size.cx <= width;
    };
    // Lines break at line ends and between words; a word wider than the line breaks where it must.
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        std::u16string para = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!para.empty() && para.back() == u'\r') para.pop_back();
        std::u16string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t next = para.find(u' ', i);
            std::u16string word = para.substr(i, next == std::u16string::npos ? std::u16string::npos : next - i);
            std::u16string candidate = line.empty() ? word : line + u" " + word;
            if (fits(candidate)) {
                line = candidate;
            } else {
                if (!line.empty()) lines.push_back(line);
                line.clear();
                while (!word.empty() && !fits(word)) {
                    size_t n = word.size() - 1;
                    while (n > 1 && !fits(word.substr(0, n))) --n;
                    lines.push_back(word.substr(0, n));
                    word = word.substr(n);
                }
                line = word;
            }
            if (next == std::u16string::npos) break;
            i = next + 1;
        }
        lines.push_back(line);
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return lines;
}

void WrappedText(HDC dc, HWND control, const std::u16string& text, RECT r, UINT align, COLORREF colour) {
    HFONT font = FontOf(control);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<std::u16string> lines = WrapLines(dc, text, r.right - r.left);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    int height = LineHeight(font);
    RECT line = r;
    for (const std::u16string& l : lines) {
        if (line.top >= r.bottom) break;
        line.bottom = std::min<LONG>(r.bottom, line.top + height);
        DrawTextW(dc, l.c_str(), static_cast<int>(l.size()), &line, align | DT_SINGLELINE | DT_NOPREFIX);
        line.top += height;
    }
    SelectObject(dc, old);
}

void Arrow(HDC dc, const RECT& r, bool down, COLORREF colour) {
    // Rows of a triangle, each one pixel narrower at each side than the last.
    int width = std::min(r.right - r.left - Scaled(4), Scaled(9));
    width -= (width % 2 == 0) ? 1 : 0;
    if (width < 1) return;
    int rows = (width + 1) / 2;
    int left = r.left + (r.right - r.left - width) / 2;
    int top = r.top + (r.bottom - r.top - rows) / 2;
    for (int i = 0; i < rows; ++i) {
        int row = down ? top + i : top + rows - 1 - i;
        Fill(dc, {left + i, row, left + width - i, row + 1}, colour);
    }
}

void Disc(HDC dc, int x, int y, int d, COLORREF colour) {
    // Scan lines of a circle through pixel centres: crisp at every size.
    double radius = d / 2.0;
    for (int row = 0; row < d; ++row) {
        double dy = row + 0.5 - radius;
        double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        int from = static_cast<int>(std::lround(radius - half)), to = static_cast<int>(std::lround(radius + half));
        if (to > from) Fill(dc, {x + from, y + row, x + to, y + row + 1}, colour);
    }
}

int LineHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight;
}

std::u16string WindowText(HWND hwnd) {
    Window* w = WM().Get(hwnd);
    return w ? w->title : std::u16string();
}

DialogUnits BaseUnitsOf(HFONT font) {
    // The average width of the 52 letters, rounded, and the font's height,
    // as the dialog manager of Windows measures a dialog's font. They are
    // measured on the font as it is at 96 dpi and scaled to the screen, so
    // that a dialog keeps its proportions at every density. Where the scale
    // leaves a fraction (144 dpi) it is dropped: a dialog drawn to fill the
    // screen at 96 dpi must not grow past it.
    int dpi = Dev().config.dpi;
    LOGFONTW lf{};
    GetObjectW(font, sizeof(lf), &lf);
    lf.lfHeight = MulDivRound(lf.lfHeight, 96, dpi);
    HFONT plain = CreateFontIndirectW(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, plain);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    GetTextExtentPoint32W(dc, kLetters, 52, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(plain);
    return {(size.cx / 26 + 1) / 2 * dpi / 96, tm.tmHeight * dpi / 96};
}

RECT WorkArea() {
    DeviceState& d = Dev();
    int top = 0;
    if (d.shell)
        if (Window* taskbar = WM().Get(d.shell->taskbar)) top = std::max<int>(0, taskbar->rect.bottom);
    return {0, top, d.screenWidth, d.screenHeight};
}

}  // namespace sim::ctl

namespace sim::ctl {

LRESULT CALLBACK ButtonWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticWindowProc(HWND, UINT, WPARAM, LPARAM);

void RegisterListClasses();

void RegisterStandardClasses() {
    WindowManager& wm = WM();
    RegisterDialogClass();
    RegisterListClasses();
    struct Entry {
        const char16_t* name;
        WNDPROC proc;
    } const entries[] = {{u"BUTTON", ButtonWindowProc}, {u"EDIT", EditWindowProc}, {u"STATIC", StaticWindowProc}};
    for (const Entry& e : entries)
        if (!wm.FindClass(e.name, nullptr)) wm.RegisterSystemClass(e.name, e.proc, CS_DBLCLKS);
}

}  // namespace sim::ctl
