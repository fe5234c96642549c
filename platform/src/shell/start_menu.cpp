// The Start menu: the shortcuts of the Start Menu folder and of its
// Programs folder, named after their files, in name order. A program that
// was installed for the user has its shortcut there, so the menu lists
// whatever is installed when it opens.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/device_state.h"
#include "kernel/utf.h"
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
        StartMenuEntry entry{Widen(file.path().stem().string()), std::move(shortcut)};
        if (entry.name.empty()) continue;
        // A name the top folder already has is listed once, from there.
        bool known = std::any_of(entries.begin(), entries.end(),
                                 [&](const StartMenuEntry& e) { return EqualNoCase(e.name, entry.name); });
        if (!known) entries.push_back(std::move(entry));
    }
}

}  // namespace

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
    std::vector<StartMenuEntry> entries = StartMenuEntries();
    HMENU menu = CreatePopupMenu();
    if (!menu) return;  // short of memory: the tap does nothing
    for (size_t i = 0; i < entries.size(); ++i)
        AppendMenuW(menu, MF_STRING, kFirstEntryId + i, entries[i].name.c_str());
    if (entries.empty()) AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, u"(no programs)");
    RECT bar;
    GetWindowRect(taskbar, &bar);
    UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD, bar.left, bar.bottom, taskbar, nullptr));
    DestroyMenu(menu);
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
