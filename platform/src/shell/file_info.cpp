// SHGetFileInfo: the icon the shell shows for a file. A program shows the
// first icon of its own resources, a shortcut the icon it names after "?"
// or else its target's; any other file the shell's plain document icon.
#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>
#include <span>

#include "gdi/bitmaps.h"
#include "kernel/device_state.h"
#include "kernel/kernel.h"
#include "ppc/gdi.h"
#include "ppc/kernel.h"
#include "ppc/shell.h"
#include "ppc/user.h"
#include "shell/shell.h"

using namespace sim;

namespace {

constexpr unsigned kRtGroupIcon = 14;
constexpr int kMaxShortcutHops = 4;  // a shortcut to a shortcut to ...
constexpr std::streamsize kMaxShortcutBytes = 4096;

std::u16string Lower(std::u16string s) { return FoldCase(std::move(s)); }

bool EndsWith(const std::u16string& s, const std::u16string& tail) {
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

bool IsFile(const std::u16string& devicePath) {
    std::string host = K().files.Resolve(devicePath);
    struct stat st {};
    return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A relative name in a shortcut means a file of \Windows.
std::u16string Absolute(std::u16string path) {
    if (!path.empty() && path[0] != u'\\') path = u"\\Windows\\" + path;
    return path;
}

// The icon data of a resource table: the icon resource with the given
// number, or the first one when id is 0.
std::span<const uint8_t> IconData(const SimResourceEntry* r, unsigned id) {
    for (; r && r->data; ++r)
        if (!r->typeName && r->typeId == kRtGroupIcon && (id == 0 || (!r->name && r->id == id)))
            return {r->data, r->size};
    return {};
}

// The icon of an installed program, from its resources: those of a running
// copy, or of its module opened for the moment.
HICON ProgramIcon(const std::u16string& path, unsigned id, int size) {
    const ProgramImage* image = K().InstalledImage(path);
    if (!image) return nullptr;
    if (image->modulePath.empty()) {
        auto data = IconData(image->resources, id);
        return data.empty() ? nullptr : gdi::NewIconFromIco(data, size, size);
    }
    for (auto& p : K().Processes())
        if (!p->ended && EqualNoCase(p->exePath, path)) {
            auto data = IconData(p->image.resources, id);
            return data.empty() ? nullptr : gdi::NewIconFromIco(data, size, size, p.get());
        }
    void* module = dlopen(image->modulePath.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!module) return nullptr;
    auto* table = static_cast<const SimResourceEntry*>(dlsym(module, "SimResources"));
    auto data = IconData(table, id);
    HICON icon = data.empty() ? nullptr : gdi::NewIconFromIco(data, size, size);
    dlclose(module);
    return icon;
}

// A 16-pixel 32-bit icon file of a page with a folded corner.
std::vector<uint8_t> DocumentIconFile() {
    std::vector<uint8_t> ico;
    auto put16 = [&](unsigned v) { ico.push_back(v & 0xFF), ico.push_back((v >> 8) & 0xFF); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    const int n = 16;  // drawn at 16 and scaled
    const uint32_t maskRow = 4, colourBytes = n * n * 4, maskBytes = n * maskRow;
    put16(0), put16(1), put16(1);
    ico.push_back(n), ico.push_back(n), ico.push_back(0), ico.push_back(0);
    put16(1), put16(32), put32(40 + colourBytes + maskBytes), put32(22);
    put32(40), put32(n), put32(2 * n), put16(1), put16(32), put32(0), put32(colourBytes + maskBytes);
    put32(0), put32(0), put32(0), put32(0);
    auto inside = [](int x, int y) { return x >= 3 && x <= 12 && y >= 1 && y <= 14 && !(x > 8 && y < 1 + (x - 8)); };
    for (int row = n - 1; row >= 0; --row)  // bottom-up
        for (int x = 0; x < n; ++x) {
            bool edge = inside(x, row) && (!inside(x - 1, row) || !inside(x + 1, row) || !inside(x, row - 1) ||
                                           !inside(x, row + 1) || (x == 8 + (row - 1) && row <= 5));
            uint32_t c = !inside(x, row) ? 0 : edge ? 0xFF404040u : (row >= 5 && row <= 11 && row % 2 && x >= 5 &&
                                                                      x <= 10) ? 0xFF6080C0u : 0xFFFFFFFFu;
            put32(c);
        }
    for (int row = n - 1; row >= 0; --row) {
        uint32_t bits = 0;
        for (int x = 0; x < n; ++x)
            if (!inside(x, row)) bits |= 1u << (31 - x);
        ico.push_back(static_cast<uint8_t>(bits >> 24)), ico.push_back(static_cast<uint8_t>(bits >> 16));
        ico.push_back(0), ico.push_back(0);
    }
    return ico;
}

// The shell's icon for a file it knows nothing else about: a page with a
// folded corner. Its icon file is made once; the shell keeps its pixels
// decoded, as it keeps its own resources.
HICON DocumentIcon(int size) {
    static const std::vector<uint8_t> ico = DocumentIconFile();
    Process* shell = K().FindProcess(Dev().shell->pid);
    return gdi::NewIconFromIco(ico, size, size, shell && !shell->ended ? shell : nullptr);
}

struct Shortcut {
    std::u16string target;
    std::u16string iconModule;  // after "?": the file whose icon resource to show
    unsigned iconId = 0;
};

// "N#target args?module,-id", with an optional ";comment" line first. The
// count is not trusted: shortcuts in the wild carry wrong ones.
bool ReadShortcut(const std::u16string& path, Shortcut* out) {
    std::ifstream in(K().files.Resolve(path), std::ios::binary);
    std::string bytes(static_cast<size_t>(kMaxShortcutBytes), '\0');
    in.read(bytes.data(), kMaxShortcutBytes);
    bytes.resize(static_cast<size_t>(in.gcount()));
    std::u16string text = Widen(bytes);
    std::u16string line;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos) end = text.size();
        std::u16string l = text.substr(at, end - at);
        at = end + 1;
        while (!l.empty() && (l.back() == u'\r' || l.back() == u' ')) l.pop_back();
        if (l.empty() || l[0] == u';') continue;
        line = l;
        break;
    }
    size_t hash = line.find(u'#');
    if (hash == std::u16string::npos) return false;
    std::u16string command = line.substr(hash + 1);
    size_t question = command.find(u'?');
    if (question != std::u16string::npos) {
        std::u16string icon = command.substr(question + 1);
        command.resize(question);
        size_t comma = icon.rfind(u",-");
        if (comma != std::u16string::npos) {
            out->iconId = 0;
            for (size_t i = comma + 2; i < icon.size() && icon[i] >= u'0' && icon[i] <= u'9' && out->iconId < 65536; ++i)
                out->iconId = out->iconId * 10 + (icon[i] - u'0');
            icon.resize(comma);
        }
        out->iconModule = Absolute(icon);
    }
    if (!command.empty() && command[0] == u'"') {
        size_t close = command.find(u'"', 1);
        out->target = command.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
    } else {
        out->target = command.substr(0, command.find(u' '));
    }
    out->target = Absolute(out->target);
    return !out->target.empty() || !out->iconModule.empty();
}

// The icon of a file that exists; a shortcut's target is looked for.
HICON FileIcon(std::u16string path, int size) {
    for (int hop = 0; hop <= kMaxShortcutHops; ++hop) {
        if (hop > 0 && !IsFile(path)) return nullptr;
        if (!EndsWith(path, u".lnk")) {
            if (EndsWith(path, u".exe"))
                if (HICON icon = ProgramIcon(path, 0, size)) return icon;
            return DocumentIcon(size);
        }
        Shortcut s;
        if (!ReadShortcut(path, &s)) return DocumentIcon(size);
        if (!s.iconModule.empty() && IsFile(s.iconModule))
            if (HICON icon = ProgramIcon(s.iconModule, s.iconId, size)) return icon;
        path = s.target;
    }
    return nullptr;
}

}  // namespace

DWORD_PTR SHGetFileInfo(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFOW* psfi, UINT cbFileInfo, UINT uFlags) {
    if (uFlags & ~static_cast<UINT>(SHGFI_ICON | SHGFI_SMALLICON | SHGFI_DISPLAYNAME))
        Unsupported("SHGetFileInfo with these flags");
    (void)dwFileAttributes;  // used only with SHGFI_USEFILEATTRIBUTES, which this shell does not take
    if (!pszPath || !psfi || cbFileInfo < sizeof(SHFILEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string path = pszPath;
    if (!IsFile(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (uFlags & SHGFI_ICON) {
        // Small icons follow the screen's density: 16 pixels at 96 dpi, 32 at 192.
        int size = GetSystemMetrics((uFlags & SHGFI_SMALLICON) ? SM_CXSMICON : SM_CXICON);
        psfi->hIcon = FileIcon(path, size);
        psfi->iIcon = 0;
        if (!psfi->hIcon) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
    }
    if (uFlags & SHGFI_DISPLAYNAME) {
        std::u16string name = path.substr(path.rfind(u'\\') + 1);
        if (EndsWith(name, u".lnk") || EndsWith(name, u".exe")) name.resize(name.size() - 4);
        CopyOut(name, psfi->szDisplayName, MAX_PATH);
    }
    return 1;
}
