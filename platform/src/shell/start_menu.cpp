// The Start menu: the shortcuts of the Start Menu folder and of its
// Programs folder, named after their files, in name order, each row with
// its program's small icon left of the name as on a Pocket PC. A program
// that was installed for the user has its shortcut there, so the menu lists
// whatever is installed when it opens.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/device_state.h"
#include "kernel/utf.h"
#include "ppc/gdi.h"
#include "ppc/kernel.h"
#include "ppc/shell.h"
#include "shell/folders.h"
#include "shell/shell.h"

namespace sim {

namespace {

// Menu ids of the rows: the entry's index plus this.
constexpr UINT kFirstEntryId = 100;

std::string ReadFile(const std::filesystem::path& host) {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void AddFolder(const char16_t* folder, std::vector<StartMenuEntry>& entries) {
    std::string host = K().files.Resolve(folder);
    std::error_code ec;
    if (host.empty() || !std::filesystem::is_directory(host, ec)) return;
    for (const auto& file : std::filesystem::directory_iterator(host, ec)) {
        if (!file.is_regular_file(ec) || FoldCase(Widen(file.path().extension().string())) != u".lnk") continue;
        Shortcut shortcut;
        if (!ParseShortcut(ReadFile(file.path()), &shortcut)) continue;  // not a shortcut: not listed
        StartMenuEntry entry{Widen(file.path().stem().string()),
                             std::u16string(folder) + u"\\" + Widen(file.path().filename().string()),
                             std::move(shortcut)};
        if (entry.name.empty()) continue;
        // A name the top folder already has is listed once, from there.
        bool known = std::any_of(entries.begin(), entries.end(),
                                 [&](const StartMenuEntry& e) { return EqualNoCase(e.name, entry.name); });
        if (!known) entries.push_back(std::move(entry));
    }
}

// The open menu's row of a menu id, or null. The rows belong to the device
// (a reboot while the menu is open leaves none behind for the next one).
const StartMenuRow* RowOf(UINT id) {
    const std::vector<StartMenuRow>& rows = Dev().shell->startMenuRows;
    return id >= kFirstEntryId && id - kFirstEntryId < rows.size() ? &rows[id - kFirstEntryId] : nullptr;
}

int IconSide() { return GetSystemMetrics(SM_CXSMICON); }
int IconLeft() { return Scaled(4); }
int TextLeft() { return IconLeft() + IconSide() + Scaled(6); }

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

}  // namespace

void MeasureStartMenuRow(MEASUREITEMSTRUCT* item) {
    const StartMenuRow* row = RowOf(item->itemID);
    if (!row) return;
    SIZE text{0, 0};
    HDC screen = GetDC(nullptr);
    GetTextExtentPoint32W(screen, row->name.c_str(), static_cast<int>(row->name.size()), &text);
    ReleaseDC(nullptr, screen);
    // As tall as a plain menu row, and room for the icon with a margin above and below.
    item->itemWidth = static_cast<UINT>(TextLeft() + text.cx + Scaled(12));
    item->itemHeight = static_cast<UINT>(std::max({text.cy + Scaled(6), Scaled(20), IconSide() + Scaled(4)}));
}

void DrawStartMenuRow(const DRAWITEMSTRUCT* item) {
    const StartMenuRow* row = RowOf(item->itemID);
    if (!row || item->CtlType != ODT_MENU) return;
    const RECT& r = item->rcItem;
    bool selected = (item->itemState & ODS_SELECTED) != 0;
    FillColour(item->hDC, r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    int side = IconSide();
    if (row->icon)
        DrawIconEx(item->hDC, r.left + IconLeft(), (r.top + r.bottom - side) / 2, row->icon, side, side, 0, nullptr,
                   DI_NORMAL);
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    RECT text{r.left + TextLeft(), r.top, r.right - Scaled(4), r.bottom};
    DrawTextW(item->hDC, row->name.c_str(), static_cast<int>(row->name.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

std::vector<StartMenuEntry> StartMenuEntries() {
    std::vector<StartMenuEntry> entries;
    AddFolder(SpecialFolderPath(CSIDL_STARTMENU), entries);
    AddFolder(SpecialFolderPath(CSIDL_PROGRAMS), entries);
    std::sort(entries.begin(), entries.end(), [](const StartMenuEntry& a, const StartMenuEntry& b) {
        std::u16string fa = FoldCase(a.name), fb = FoldCase(b.name);
        return fa != fb ? fa < fb : a.name < b.name;
    });
    return entries;
}

void OpenStartMenu(HWND taskbar) {
    std::vector<StartMenuRow>& shownRows = Dev().shell->startMenuRows;
    if (!shownRows.empty()) return;  // open already
    std::vector<StartMenuEntry> entries = StartMenuEntries();
    HMENU menu = CreatePopupMenu();
    if (!menu) return;  // short of memory: the tap does nothing
    // Each row's icon is the one the shell shows for its shortcut: the icon
    // the shortcut names, or its program's first.
    for (size_t i = 0; i < entries.size(); ++i) {
        SHFILEINFOW info{};
        StartMenuRow row{entries[i].name, nullptr};
        if (SHGetFileInfo(entries[i].path.c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON))
            row.icon = info.hIcon;
        shownRows.push_back(std::move(row));
        AppendMenuW(menu, MF_OWNERDRAW, kFirstEntryId + i, nullptr);
    }
    if (entries.empty()) AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, u"(no programs)");
    RECT bar;
    GetWindowRect(taskbar, &bar);
    UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD, bar.left, bar.bottom, taskbar, nullptr));
    DestroyMenu(menu);
    for (const StartMenuRow& row : shownRows)
        if (row.icon) DestroyIcon(row.icon);
    shownRows.clear();
    if (chosen < kFirstEntryId || chosen - kFirstEntryId >= entries.size()) return;
    const StartMenuEntry& entry = entries[chosen - kFirstEntryId];
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = entry.shortcut.target.c_str();
    info.lpParameters = entry.shortcut.arguments.empty() ? nullptr : entry.shortcut.arguments.c_str();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteEx(&info);  // a shortcut to a program that is gone starts nothing
}

}  // namespace sim
