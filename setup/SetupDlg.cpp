#include "SetupDlg.h"

namespace {

// Who the bar is, as the bar registers itself.
const WCHAR kTaskbarClass[] = TEXT("HHTaskBar");
const WCHAR kBarClass[] = TEXT("NuvikClass");
const WCHAR kUpdateMessage[] = TEXT("nuvik_UpdateNotify");

// Class names are compared unit for unit: lstrcmpW would sort by words and
// take names that differ only in a hyphen for equal.
BOOL SameText(LPCWSTR a, LPCWSTR b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

IMPLEMENT_DYNAMIC(CSetupDlg, CPropertySheet)

BEGIN_MESSAGE_MAP(CSetupDlg, CPropertySheet)
    ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChange)
    ON_MESSAGE(WM_ACTIVATE, OnActivate)
END_MESSAGE_MAP()

CSetupDlg::CSetupDlg() : CPropertySheet(SETUP_TITLE, nullptr, 0), m_sai() {
    m_sai.cbSize = sizeof(m_sai);
    m_propImages.m_pSettings = &m_settings;
    m_propIcons.m_pSettings = &m_settings;
    m_propOrder.m_pSettings = &m_settings;
    AddPage(&m_propImages);
    AddPage(&m_propIcons);
    AddPage(&m_propOrder);
    AddPage(&m_propAbout);
    ResetSetupSettings();
}

BOOL CSetupDlg::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    // No commands of its own: the sheet's menu bar stays empty.
    SHMENUBARINFO mbi = {};
    mbi.cbSize = sizeof(mbi);
    mbi.hwndParent = m_hWnd;
    mbi.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&mbi);
    return TRUE;
}

LRESULT CSetupDlg::OnSettingChange(WPARAM wParam, LPARAM lParam) {
    SHHandleWMSettingChange(m_hWnd, wParam, lParam, &m_sai);
    return 0;
}

LRESULT CSetupDlg::OnActivate(WPARAM wParam, LPARAM lParam) {
    Default();
    SHHandleWMActivate(m_hWnd, wParam, lParam, &m_sai, 0);
    return 0;
}

CSetupDlg* CSetupDlg::FromPage(CPropertyPage* pPage) {
    if (!pPage || !::IsWindow(pPage->m_hWnd)) return nullptr;
    CWnd* sheet = CWnd::FromHandlePermanent(::GetParent(pPage->m_hWnd));
    return sheet && sheet->IsKindOf(RUNTIME_CLASS(CSetupDlg)) ? static_cast<CSetupDlg*>(sheet) : nullptr;
}

BOOL CSetupDlg::ApplyPages(CPropertyPage* pPage) {
    if (pPage && !pPage->OnApply()) return FALSE;
    CPropertyPage* pages[] = {&m_propAbout, &m_propIcons, &m_propImages, &m_propOrder};
    for (CPropertyPage* page : pages)
        if (::IsWindow(page->m_hWnd) && !page->OnApply()) return FALSE;
    return TRUE;
}

BOOL CSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDOK) {
        // As the sheet would on its own: the shown page leaves, every page
        // applies (either may refuse and keep the sheet), then the save.
        CPropertyPage* active = GetActivePage();
        if (active && !active->OnKillActive()) return TRUE;
        if (!ApplyPages(nullptr)) return TRUE;
        if (!SaveSetupSettings()) {
            // Nothing the user entered is lost: the sheet stays, and ok tries again.
            ShowSettingsError(m_hWnd, TEXT("cannot save settings"));
            return TRUE;
        }
        m_bSavedOnOK = TRUE;
    }
    // The sheet closes (it asks its pages once more; they agree again).
    return CPropertySheet::OnCommand(wParam, lParam);
}

void CSetupDlg::ApplyAndNotify(CPropertyPage* pPage) {
    if (!ApplyPages(pPage)) return;
    // A failed save is told as on confirmation, and the bar is left alone:
    // it would only reload what it already shows.
    if (!SaveSetupSettings()) {
        ShowSettingsError(m_hWnd, TEXT("cannot save settings"));
        return;
    }
    NotifyBar();
}

void NotifyBar() {
    HWND taskbar = FindWindowW(kTaskbarClass, nullptr);
    if (!taskbar) return;
    for (HWND child = GetWindow(taskbar, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        WCHAR className[32];
        if (!GetClassNameW(child, className, 32) || !SameText(className, kBarClass)) continue;
        SendMessageW(child, RegisterWindowMessageW(kUpdateMessage), 0, 0);
        return;
    }
}

void ShowSettingsError(HWND hwndOwner, LPCWSTR lpText) {
    MessageBoxW(hwndOwner, lpText, TEXT("error"), MB_ICONERROR);
}
