// The file-open dialog, laid out as the Pocket PC's: full screen below the
// taskbar, its title and ok in the taskbar, its own empty menu bar along
// the bottom; the folder with cancel beside it, the type chooser, the name
// with its ok button, and the list of the folder's folders and matching
// files, where a tap on a file chooses it ("a filtered search ... Thus you
// have a directory filter, and file type filter and a list of files", the
// platform's open dialog as NS Basic's common dialog notes describe it).
#include <algorithm>
#include <filesystem>
#include <vector>

#include "ctl/common_dialogs.h"
#include "kernel/kernel.h"
#include "kernel/utf.h"
#include "ppc/commdlg.h"
#include "ppc/kernel.h"

namespace sim::ctl {

namespace {

// The size programs built for the device give (32-bit pointers).
constexpr DWORD kDeviceOpenFileNameSize = 76;
constexpr int kFolderText = 1090, kList = 1120, kName = 1152, kType = 1136;
// Posted by the list to the dialog when the pen leaves one of its items.
constexpr UINT kItemTapped = WM_APP + 0x3C2;

struct Filter {
    std::u16string description, patterns;
};

struct Opener {
    OPENFILENAMEW* ofn = nullptr;
    size_t record = 0;
    std::vector<Filter> filters;
    int filter = 0;
    std::u16string folder;  // without a trailing backslash; empty for the root
    std::u16string title;
    WNDPROC listProc = nullptr;  // the list box's own procedure, under the dialog's
};

Opener* OpenerOf(HWND hwnd) { return reinterpret_cast<Opener*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

bool Matches(std::u16string_view pattern, std::u16string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == u'*') {
        for (size_t i = 0; i <= name.size(); ++i)
            if (Matches(pattern.substr(1), name.substr(i))) return true;
        return false;
    }
    if (name.empty()) return false;
    bool same = pattern[0] == u'?' || EqualNoCase(std::u16string(1, pattern[0]), std::u16string(1, name[0]));
    return same && Matches(pattern.substr(1), name.substr(1));
}

bool MatchesAny(const std::u16string& patterns, const std::u16string& name) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(u';', start);
        std::u16string one = patterns.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!one.empty() && (one == u"*.*" || Matches(one, name))) return true;
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return false;
}

bool IsFolder(const std::u16string& devicePath) {
    DWORD a = GetFileAttributesW(devicePath.empty() ? u"\\" : devicePath.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void ListFolder(HWND hwnd, Opener& o) {
    SetDlgItemTextW(hwnd, kFolderText, (o.folder.empty() ? std::u16string(u"\\") : o.folder).c_str());
    HWND list = GetDlgItem(hwnd, kList);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::vector<std::u16string> folders, files;
    std::string host = K().files.Resolve(o.folder.empty() ? u"\\" : o.folder);
    std::error_code ec;
    if (!host.empty())
        for (const auto& entry : std::filesystem::directory_iterator(host, ec)) {
            std::u16string name = Widen(entry.path().filename().string());
            if (entry.is_directory(ec)) folders.push_back(name);
            else if (o.filters.empty() || MatchesAny(o.filters[static_cast<size_t>(o.filter)].patterns, name)) files.push_back(name);
        }
    auto byName = [](const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // The folder above comes first, then the folders, then the files; an item's data tells a folder.
    if (!o.folder.empty()) SendMessageW(list, LB_SETITEMDATA, SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"[..]")), 1);
    for (const auto& f : folders) {
        std::u16string shown = u"[" + f + u"]";
        SendMessageW(list, LB_SETITEMDATA, SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str())), 1);
    }
    for (const auto& f : files) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
}

void EnterFolder(HWND hwnd, Opener& o, const std::u16string& name) {
    if (name == u"..") {
        size_t cut = o.folder.rfind(u'\\');
        o.folder = cut == std::u16string::npos ? std::u16string() : o.folder.substr(0, cut);
    } else {
        o.folder += u"\\" + name;
    }
    ListFolder(hwnd, o);
}

std::u16string NameOfItem(HWND list, int index, bool* folder) {
    WCHAR text[MAX_PATH + 3] = {0};
    if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) > MAX_PATH) return {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    *folder = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0) == 1;
    std::u16string name = text;
    if (*folder && name.size() >= 2) name = name.substr(1, name.size() - 2);
    return name;
}

void Finish(HWND hwnd, Opener& o, bool ok) {
    CommonDialogInfo& info = CommonDialogAt(o.record);
    info.answered = true;
    info.confirmed = ok;
    EndDialog(hwnd, ok ? IDOK : IDCANCEL);
}

// Ok: a folder is entered; a file is checked, given the default extension and returned.
void Choose(HWND hwnd, Opener& o) {
    WCHAR text[MAX_PATH + 1] = {0};
    GetDlgItemTextW(hwnd, kName, text, MAX_PATH + 1);
    std::u16string name = text;
    if (name.empty()) return;
    std::u16string path = name[0] == u'\\' ? name : o.folder + u"\\" + name;
    if (IsFolder(path)) {
        o.folder = path == u"\\" ? std::u16string() : path;
        SetDlgItemTextW(hwnd, kName, u"");
        ListFolder(hwnd, o);
        return;
    }
    size_t slash = path.rfind(u'\\');
    std::u16string ext = o.ofn->lpstrDefExt ? FromPtr(o.ofn->lpstrDefExt) : std::u16string();
    // A default extension may be given as a pattern ("*.bmp"): its extension counts.
    while (!ext.empty() && (ext[0] == u'*' || ext[0] == u'.')) ext.erase(0, 1);
    if (!ext.empty() && path.find(u'.', slash) == std::u16string::npos) path += u"." + ext;
    if ((o.ofn->Flags & OFN_FILEMUSTEXIST) && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::u16string message = path.substr(slash + 1) + u"\nFile not found.\nCheck the file name and try again.";
        MessageBoxW(hwnd, message.c_str(), o.title.c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (path.size() + 1 > o.ofn->nMaxFile) {
        // The buffer is too small: its first two bytes get the size it needs.
        if (o.ofn->nMaxFile >= 1) o.ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(path.size() + 1, 0xFFFF));
        SetCommDlgError(FNERR_BUFFERTOOSMALL);
        Finish(hwnd, o, false);
        return;
    }
    std::copy(path.begin(), path.end(), o.ofn->lpstrFile);
    o.ofn->lpstrFile[path.size()] = 0;
    slash = path.rfind(u'\\');
    size_t dot = path.rfind(u'.');
    o.ofn->nFileOffset = static_cast<WORD>(slash + 1);
    o.ofn->nFileExtension = static_cast<WORD>(dot != std::u16string::npos && dot > slash ? dot + 1 : path.size());
    if (o.ofn->lpstrFileTitle && o.ofn->nMaxFileTitle) lstrcpynW(o.ofn->lpstrFileTitle, path.c_str() + slash + 1,
                                                                 static_cast<int>(o.ofn->nMaxFileTitle));
    Finish(hwnd, o, true);
}

int TextWidth(HWND hwnd, const char16_t* text) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size.cx;
}

// The list tells the dialog when the pen leaves it over an item: that tap
// enters a folder or chooses a file, as the platform's list of files does.
LRESULT CALLBACK ListSubclassProc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
    HWND dialog = GetParent(list);
    Opener* o = OpenerOf(dialog);
    if (!o) return DefWindowProcW(list, msg, wp, lp);
    LRESULT result = CallWindowProcW(o->listProc, list, msg, wp, lp);
    if (msg == WM_LBUTTONUP) {
        RECT r;
        GetClientRect(list, &r);
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0), row = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
        LRESULT at = row > 0 && pt.y >= 0 ? top + pt.y / row : -1;
        // Not on the scroll bar, and on the item the pen chose.
        if (PtInRect(&r, pt) && pt.x < r.right - GetSystemMetrics(SM_CXVSCROLL) &&
            at == SendMessageW(list, LB_GETCURSEL, 0, 0) && at >= 0)
            PostMessageW(dialog, kItemTapped, static_cast<WPARAM>(at), 0);
    }
    return result;
}

void Layout(HWND hwnd, Opener& o) {
    RECT r;
    GetClientRect(hwnd, &r);
    int m = Scaled(4), gap = Scaled(4), row = Scaled(20);
    int labelW = 0;
    for (const char16_t* label : {u"Folder:", u"Type:", u"Name:"}) labelW = std::max(labelW, TextWidth(hwnd, label));
    labelW += gap;
    int bw = std::max(Scaled(50), std::max(TextWidth(hwnd, u"Cancel"), TextWidth(hwnd, u"OK")) + Scaled(12));
    int textDown = (row - LineHeight(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)))) / 2;
    int y = m;
    // The folder, with cancel beside it.
    AddControl(hwnd, u"STATIC", u"Folder:", SS_LEFT, {m, y + textDown, m + labelW, y + row}, -1);
    AddControl(hwnd, u"STATIC", u"", SS_LEFTNOWORDWRAP | SS_NOPREFIX,
               {m + labelW, y + textDown, r.right - m - bw - gap, y + row}, kFolderText);
    AddControl(hwnd, u"BUTTON", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {r.right - m - bw, y, r.right - m, y + row}, IDCANCEL);
    y += row + gap;
    AddControl(hwnd, u"STATIC", u"Type:", SS_LEFT, {m, y + textDown, m + labelW, y + row}, -1);
    HWND type = AddControl(hwnd, u"COMBOBOX", u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                           {m + labelW, y, r.right - m, y + row * 5}, kType);
    y += row + gap;
    AddControl(hwnd, u"STATIC", u"Name:", SS_LEFT, {m, y + textDown, m + labelW, y + row}, -1);
    AddControl(hwnd, u"EDIT", u"", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, {m + labelW, y, r.right - m - bw - gap, y + row},
               kName);
    AddControl(hwnd, u"BUTTON", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, {r.right - m - bw, y, r.right - m, y + row}, IDOK);
    y += row + gap;
    HWND list = AddControl(hwnd, u"LISTBOX", u"", WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_TABSTOP,
                           {m, y, r.right - m, r.bottom - m}, kList);
    o.listProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListSubclassProc)));
    for (const Filter& f : o.filters) SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
    SendMessageW(type, CB_SETCURSEL, static_cast<WPARAM>(o.filter), 0);
}

INT_PTR CALLBACK OpenerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Opener* o = msg == WM_INITDIALOG ? reinterpret_cast<Opener*>(lp) : OpenerOf(hwnd);
    if (!o) return FALSE;
    switch (msg) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(o));
            CommonDialogAt(o->record).window = hwnd;
            FillScreen(hwnd);
            Layout(hwnd, *o);
            // The first name: the file part of what the buffer holds; its folder, when it is one, opens.
            std::u16string first = o->ofn->lpstrFile ? FromPtr(o->ofn->lpstrFile) : std::u16string();
            size_t slash = first.rfind(u'\\');
            if (slash != std::u16string::npos && slash > 0 && IsFolder(first.substr(0, slash)) && !o->ofn->lpstrInitialDir)
                o->folder = first.substr(0, slash);
            SetDlgItemTextW(hwnd, kName, (slash == std::u16string::npos ? first : first.substr(slash + 1)).c_str());
            ListFolder(hwnd, *o);
            SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, kList)), TRUE);
            return FALSE;
        }
        case WM_COMMAND: {
            int id = LOWORD(wp), code = HIWORD(wp);
            if (id == IDOK) Choose(hwnd, *o);
            else if (id == IDCANCEL) Finish(hwnd, *o, false);
            else if (id == kType && code == CBN_SELCHANGE) {
                o->filter = static_cast<int>(std::max<LRESULT>(0, SendDlgItemMessageW(hwnd, kType, CB_GETCURSEL, 0, 0)));
                ListFolder(hwnd, *o);
            } else if (id == kList && code == LBN_SELCHANGE) {
                // The chosen file's name shows in the name field; the tap itself acts when the pen lifts.
                HWND list = GetDlgItem(hwnd, kList);
                bool folder = false;
                std::u16string name = NameOfItem(list, static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)), &folder);
                if (!folder) SetDlgItemTextW(hwnd, kName, name.c_str());
            }
            return TRUE;
        }
        case kItemTapped: {
            // A tap on a folder opens it, a tap on a file chooses it.
            HWND list = GetDlgItem(hwnd, kList);
            bool folder = false;
            std::u16string name = NameOfItem(list, static_cast<int>(wp), &folder);
            if (name.empty()) return TRUE;
            if (folder) {
                EnterFolder(hwnd, *o, name);
            } else {
                SetDlgItemTextW(hwnd, kName, name.c_str());
                Choose(hwnd, *o);
            }
            return TRUE;
        }
        case kAnswerMessage:
            SetDlgItemTextW(hwnd, kName, AnsweredPath(o->record).c_str());
            Choose(hwnd, *o);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

}  // namespace sim::ctl

using namespace sim;
using namespace sim::ctl;

BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn) {
    SetCommDlgError(0);
    if (!lpofn || (lpofn->lStructSize != sizeof(OPENFILENAMEW) && lpofn->lStructSize != kDeviceOpenFileNameSize)) {
        SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (!lpofn->lpstrFile || lpofn->nMaxFile == 0) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if (lpofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE | OFN_ALLOWMULTISELECT | OFN_SHOWHELP))
        Unsupported("file dialogs with hooks, templates, several files or help");
    Opener o;
    o.ofn = lpofn;
    o.title = lpofn->lpstrTitle ? FromPtr(lpofn->lpstrTitle) : std::u16string(u"Open");
    // The filter: pairs of a description and its patterns, ended by an empty text.
    for (LPCWSTR p = lpofn->lpstrFilter; p && *p;) {
        Filter f;
        f.description = p;
        p += f.description.size() + 1;
        f.patterns = p;
        p += f.patterns.size() + 1;
        o.filters.push_back(f);
    }
    if (!o.filters.empty() && lpofn->nFilterIndex >= 1 && lpofn->nFilterIndex <= o.filters.size())
        o.filter = static_cast<int>(lpofn->nFilterIndex - 1);
    std::u16string start = lpofn->lpstrInitialDir ? FromPtr(lpofn->lpstrInitialDir) : std::u16string(u"\\My Documents");
    while (!start.empty() && start.back() == u'\\') start.pop_back();
    if (!start.empty() && IsFolder(start)) o.folder = start;
    o.record = RecordCommonDialog(CommonDialogInfo::Kind::OpenFile, lpofn->hwndOwner, o.title, lpofn->Flags);
    INT_PTR result = RunPixelDialog(lpofn->hwndOwner, o.title, OpenerProc, reinterpret_cast<LPARAM>(&o), WS_EX_CAPTIONOKBTN);
    if (result == -1) SetCommDlgError(CDERR_DIALOGFAILURE);
    CommonDialogAt(o.record).answered = true;
    if (result == IDOK && o.filters.size()) lpofn->nFilterIndex = static_cast<DWORD>(o.filter + 1);
    return result == IDOK;
}
