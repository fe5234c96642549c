// The Images page, the colour chooser and the bar's start-up shortcut.
#include "PropImages.h"

#include "PropIcons.h"
#include "SetupDlg.h"

namespace {

// The key must match the one SaveSetupSettings writes, because the colour chooser reads the
// history straight from the registry and not from the sheet's record.
const WCHAR kSettingsKey[] = TEXT("Software\\Trelo");
// These two captions also carry state: OnStartup compares the button's text with kRegisterText to
// decide what a press does. The dialog's initial caption therefore has to match it exactly.
const WCHAR kRegisterText[] = TEXT("Register to Startup");
const WCHAR kRemoveText[] = TEXT("Remove from Startup");
// The leading backslash is needed: SetStartupRegistration copies this text over the last backslash
// of the program's own path.
const WCHAR kBarFile[] = TEXT("\\Trelo.exe");
const WCHAR kShortcutFile[] = TEXT("Trelo.lnk");
const COLORREF kWhite = 0x00FFFFFF;

BOOL IsChecked(const CButton& button) { return button.GetCheck() == BST_CHECKED; }

}  // namespace

// --- the colour chooser -----------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd) {
    // The colour history as the last save left it; anything else offers white.
    BOOL loaded = FALSE;
    HKEY key;
    // Creating rather than opening means a missing key is no error; the value query below then
    // fails and white is used.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) ==
        ERROR_SUCCESS) {
        DWORD size = sizeof(m_clrCustom);
        // The bytes go into the array unchanged, which fits the low-byte-first order
        // SaveSetupSettings writes. A value of another length fails either the query or the size
        // test.
        loaded = RegQueryValueExW(key, TEXT("bgCustom"), NULL, NULL, reinterpret_cast<BYTE*>(m_clrCustom), &size) ==
                     ERROR_SUCCESS &&
                 size == sizeof(m_clrCustom);
        RegCloseKey(key);
    }
    // Every entry is overwritten, so nothing of a value with the wrong length remains in the
    // array.
    if (!loaded)
        for (int i = 0; i < BACKGROUND_HISTORY; ++i) m_clrCustom[i] = kWhite;

    m_cc = CHOOSECOLOR();
    m_cc.lStructSize = sizeof(m_cc);  // 36 on the device
    // The structure points into this very object, so the chooser must run on the instance that was
    // constructed, not on a copy.
    m_cc.lpCustColors = m_clrCustom;
    m_cc.Flags = dwFlags | CC_ENABLEHOOK;
    // Black is 0 and so sets no CC_RGBINIT; the platform's chooser starts at black without the
    // flag.
    if (clrInit != 0) m_cc.Flags |= CC_RGBINIT;
    m_cc.lpfnHook = AfxCommDlgProc;
    m_cc.rgbResult = clrInit;
}

// Takes back the hook flag the constructor set, so AfxCommDlgProc is not called. ChooseColor
// answers TRUE, which is 1 and equals IDOK, so callers can compare the result with IDOK.
INT_PTR CColorDialog::DoModal() {
    m_cc.Flags &= ~static_cast<DWORD>(CC_ENABLEHOOK);
    m_cc.Flags |= CC_ANYCOLOR;
    m_cc.hwndOwner = PreModal();
    BOOL chosen = ChooseColor(&m_cc);
    PostModal();
    return chosen ? chosen : IDCANCEL;
}

// --- the page -------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CPropImages, CPropertyPage)

BEGIN_MESSAGE_MAP(CPropImages, CPropertyPage)
    ON_BN_CLICKED(IDC_BROWSE_IMAGE, OnBrowseImage)
    ON_BN_CLICKED(IDC_APPLY, OnApplyButton)
    ON_BN_CLICKED(IDC_STARTUP, OnStartup)
    ON_BN_CLICKED(IDC_CHANGE_COLOR, OnChangeColor)
    ON_BN_CLICKED(IDC_BACKGROUND_COLOR, OnColorChosen)
    ON_BN_CLICKED(IDC_SYSTEM_BACKGROUND, OnSystemChosen)
    ON_BN_CLICKED(IDC_BACKGROUND_IMAGE, OnImageChosen)
END_MESSAGE_MAP()

CPropImages::CPropImages() : CPropertyPage(CPropImages::IDD) {}

// The first exchange attaches the controls to their members, so no member control may be used
// before the base OnInitDialog has run. When reading back, the first number that does not parse
// ends the exchange and UpdateData returns FALSE.
void CPropImages::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHANGE_COLOR, m_change);
    DDX_Control(pDX, IDC_APPLY, m_apply);
    DDX_Control(pDX, IDC_BROWSE_IMAGE, m_browse);
    DDX_Control(pDX, IDC_IMAGE_FILE, m_imagePath);
    DDX_Control(pDX, IDC_STARTUP, m_startup);
    DDX_Control(pDX, IDC_SYSTEM_BACKGROUND, m_useSystem);
    DDX_Control(pDX, IDC_BACKGROUND_COLOR, m_useColor);
    DDX_Control(pDX, IDC_BACKGROUND_IMAGE, m_useImage);
    DDX_Control(pDX, IDC_RED, m_redField);
    DDX_Control(pDX, IDC_GREEN, m_greenField);
    DDX_Control(pDX, IDC_BLUE, m_blueField);
    DDX_Text(pDX, IDC_BLUE, m_blue);
    DDX_Text(pDX, IDC_GREEN, m_green);
    DDX_Text(pDX, IDC_RED, m_red);
}

// Needs m_pSettings, which the sheet's constructor sets. Each case sets all three choices, since
// the handlers and OnApply rely on exactly one being checked.
BOOL CPropImages::OnInitDialog() {
    CPropertyPage::OnInitDialog();  // the number fields show the members: "0"
    switch (m_pSettings->bgType) {
        case 2:
            m_useSystem.SetCheck(BST_UNCHECKED);
            SetColorControls(FALSE);
            SetImageControls(TRUE);
            if (m_pSettings->ImageFile[0] != 0) m_imagePath.SetWindowText(m_pSettings->ImageFile);
            break;
        case 1:
            m_useSystem.SetCheck(BST_UNCHECKED);
            SetColorControls(TRUE);
            SetImageControls(FALSE);
            ShowColorNumbers(m_pSettings->bgColor);
            break;
        default:  // the system's background, also for kinds this tool does not know
            m_useSystem.SetCheck(BST_CHECKED);
            SetColorControls(FALSE);
            SetImageControls(FALSE);
            break;
    }
    WCHAR shortcut[MAX_PATH];
    // The shortcut file itself is the only record of the registration; no setting is kept for it.
    if (GetStartupShortcutPath(shortcut) && GetFileAttributesW(shortcut) != INVALID_FILE_ATTRIBUTES)
        m_startup.SetWindowText(kRemoveText);
    return TRUE;
}

// Checks or clears the colour choice together with its controls, so the two cannot disagree. The
// labels have no member variables, hence the lookup by id.
void CPropImages::SetColorControls(BOOL on) {
    m_useColor.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    static const int kColorControls[] = {IDC_RED_LABEL, IDC_GREEN_LABEL, IDC_BLUE_LABEL, IDC_RED,
                                         IDC_GREEN,     IDC_BLUE,        IDC_CHANGE_COLOR};
    for (int id : kColorControls)
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
}

void CPropImages::SetImageControls(BOOL on) {
    m_useImage.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    m_browse.EnableWindow(on);
    m_imagePath.EnableWindow(on);
}

// A COLORREF holds red in its lowest byte: 0x00336699 shows as red 153, green 102, blue 51. Only
// the fields change here; m_red, m_green and m_blue follow at UpdateData(TRUE).
void CPropImages::ShowColorNumbers(COLORREF color) {
    SetDlgItemInt(IDC_RED, color & 0xFF, FALSE);
    SetDlgItemInt(IDC_GREEN, (color >> 8) & 0xFF, FALSE);
    SetDlgItemInt(IDC_BLUE, (color >> 16) & 0xFF, FALSE);
}

void CPropImages::OnSystemChosen() {
    m_useSystem.SetCheck(BST_CHECKED);
    SetColorControls(FALSE);
    SetImageControls(FALSE);
}

// Numbers typed but not yet applied are replaced by the record's colour.
void CPropImages::OnColorChosen() {
    m_useSystem.SetCheck(BST_UNCHECKED);
    SetColorControls(TRUE);
    SetImageControls(FALSE);
    ShowColorNumbers(m_pSettings->bgColor);
}

void CPropImages::OnImageChosen() {
    m_useSystem.SetCheck(BST_UNCHECKED);
    SetColorControls(FALSE);
    SetImageControls(TRUE);
    // With no file in the record, the text already in the field stays.
    if (m_pSettings->ImageFile[0] != 0) m_imagePath.SetWindowText(m_pSettings->ImageFile);
}

void CPropImages::OnChangeColor() {
    CColorDialog chooser(m_pSettings->bgColor, 0, NULL);
    if (chooser.DoModal() != IDOK) return;
    // The picked colour is the record's at once, whatever kind is applied later.
    m_pSettings->bgColor = chooser.GetColor();
    ShowColorNumbers(m_pSettings->bgColor);
}

void CPropImages::OnBrowseImage() {
    WCHAR path[MAX_PATH];
    path[0] = 0;
    m_imagePath.GetWindowText(path, MAX_PATH);
    if (BrowseBitmapFile(this, path, TEXT("Browse image file"))) m_imagePath.SetWindowText(path);
}

// Has to be repeatable: ApplyPages calls the pressing page first and then again in its loop, and
// ok asks the pages once more as the sheet closes. FALSE stops ApplyPages before anything is
// saved.
BOOL CPropImages::OnApply() {
    SetupSettings& s = *m_pSettings;
    s.bgType = 0;
    if (IsChecked(m_useSystem)) s.bgType = 0;
    if (IsChecked(m_useColor)) {
        s.bgType = 1;
        // A number field that holds no whole number was shown to the user
        // with the framework's message: nothing is applied.
        if (!UpdateData(TRUE)) return FALSE;
        // Only the low byte of each number counts, so 300 becomes 44. Red 255, green 128 and blue
        // 0 give 0x000080FF.
        s.bgColor = static_cast<COLORREF>((m_red & 0xFF) | (m_green & 0xFF) << 8 | (m_blue & 0xFF) << 16);
    }
    if (IsChecked(m_useImage)) {
        s.bgType = 2;
        WCHAR path[MAX_PATH + 1];
        path[0] = 0;
        m_imagePath.GetWindowText(path, SETTINGS_TEXT_CHARS + 1);  // at most 260 characters
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
            MessageBox(TEXT("Image file not found"), TEXT("error"), MB_ICONERROR);
            return FALSE;
        }
        lstrcpynW(s.ImageFile, path, MAX_PATH + 1);
    } else {
        // SaveSetupSettings sets bit 0x1 of DisplayItems whenever ImageFile is not empty, so the
        // path must go when another background is chosen.
        s.ImageFile[0] = 0;
    }
    return CPropertyPage::OnApply();
}

void CPropImages::OnApplyButton() {
    CSetupDlg* sheet = CSetupDlg::FromPage(this);
    if (sheet) sheet->ApplyAndNotify(this);
}

void CPropImages::OnStartup() {
    WCHAR text[32];
    text[0] = 0;
    m_startup.GetWindowText(text, 32);
    SetStartupRegistration(lstrcmpW(text, kRegisterText) == 0);
}

BOOL CPropImages::SetStartupRegistration(BOOL registering) {
    // The button says what a press does next, whatever happens now.
    m_startup.SetWindowText(registering ? kRemoveText : kRegisterText);

    // The bar is the file "Trelo.exe" beside this program. A path that does
    // not fit the buffers registers nothing rather than a cut one.
    WCHAR barPath[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(NULL, barPath, MAX_PATH + 1);
    // A length of 0 is a failed call, and one of MAX_PATH or more leaves no room for the
    // terminator in the buffers used later.
    BOOL fits = length > 0 && length < MAX_PATH;
    if (fits) {
        barPath[length] = 0;
        int slash = -1;
        for (int i = 0; barPath[i]; ++i)
            if (barPath[i] == '\\') slash = i;
        if (slash >= 0) {
            // The sum is the length of the new path. For "\Tools\Setup.exe" the last backslash is
            // at 6, and 6 + 10 gives the 16 characters of "\Tools\Trelo.exe".
            fits = slash + lstrlenW(kBarFile) < MAX_PATH;
            if (fits) lstrcpyW(barPath + slash, kBarFile);
        }
    }
    // Quoted, so that a path with blanks stays one name.
    WCHAR target[MAX_PATH];
    // The 2 stands for the quotes. Testing fits first matters, as barPath may hold no valid text
    // when it is FALSE.
    fits = fits && lstrlenW(barPath) + 2 < MAX_PATH;
    if (fits) wsprintfW(target, TEXT("\"%s\""), barPath);

    WCHAR shortcut[MAX_PATH];
    if (!GetStartupShortcutPath(shortcut)) return FALSE;
    if (registering) {
        // Only registering needs the target; removal works even when the program's path is too
        // long.
        if (!fits) return FALSE;
        SHCreateShortcut(shortcut, target);
    } else {
        DeleteFileW(shortcut);
    }
    return TRUE;
}

// Use the buffer only after TRUE: when the full name would be too long, it still holds the bare
// folder.
BOOL CPropImages::GetStartupShortcutPath(LPWSTR path) {
    path[0] = 0;
    LPITEMIDLIST folder = NULL;
    if (FAILED(SHGetSpecialFolderLocation(NULL, CSIDL_STARTUP, &folder))) return FALSE;
    BOOL found = SHGetPathFromIDList(folder, path);
    LPMALLOC shellMalloc = NULL;
    // The shell allocated the item list, so its own allocator frees it, and does so before the
    // result is tested so that no return leaks it.
    if (SUCCEEDED(SHGetMalloc(&shellMalloc))) {
        shellMalloc->Free(folder);
        shellMalloc->Release();
    }
    if (!found || path[0] == 0) return FALSE;
    int length = lstrlenW(path);
    // The path is known not to be empty here, so length - 1 is a valid index. A folder that
    // already ends in a backslash gets no second one.
    BOOL separator = path[length - 1] != '\\';
    if (length + (separator ? 1 : 0) + lstrlenW(kShortcutFile) >= MAX_PATH) return FALSE;
    if (separator) lstrcatW(path, TEXT("\\"));
    lstrcatW(path, kShortcutFile);
    return TRUE;
}
