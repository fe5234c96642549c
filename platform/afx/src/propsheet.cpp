// Property pages and sheets over the platform's property sheet, and the
// common dialog base.
#include "afxcmn.h"
#include "afxdlgs.h"

namespace {
// The sheet whose DoModal runs now; it takes its window as the platform
// announces it (or at its first page, whichever comes first).
CPropertySheet* showing = nullptr;

// A caption given as a string id, from the program's string table; none
// when the id is 0 or names no text.
AfxString LoadText(UINT nID) {
    WCHAR text[256];
    return nID && AfxLoadString(nID, text, 256) ? AfxString(text) : AfxString();
}
}  // namespace

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

// --- common dialogs ---------------------------------------------------------------

CCommonDialog::CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<UINT>(0), pParentWnd) {}

UINT_PTR CALLBACK AfxCommDlgProc(HWND, UINT nMsg, WPARAM, LPARAM) {
    // The platform's dialog does all the work; at its start it sets the focus itself.
    return nMsg == WM_INITDIALOG ? TRUE : 0;
}

// --- pages ----------------------------------------------------------------------

CPropertyPage::CPropertyPage() { CommonConstruct(nullptr, 0); }

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) {
    CommonConstruct(MAKEINTRESOURCE(nIDTemplate), nIDCaption);
}

CPropertyPage::CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption) {
    CommonConstruct(lpszTemplateName, nIDCaption);
}

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption) {
    CommonConstruct(MAKEINTRESOURCE(nIDTemplate), nIDCaption);
}

void CPropertyPage::Construct(LPCTSTR lpszTemplateName, UINT nIDCaption) {
    CommonConstruct(lpszTemplateName, nIDCaption);
}

void CPropertyPage::CommonConstruct(LPCTSTR lpszTemplateName, UINT nIDCaption) {
    m_lpszTemplateName = lpszTemplateName;
    m_psp = PROPSHEETPAGE{};
    m_psp.dwSize = sizeof(m_psp);
    m_psp.dwFlags = PSP_DEFAULT;
    m_psp.pszTemplate = lpszTemplateName;
    m_strCaption = LoadText(nIDCaption);
    if (!m_strCaption.empty()) {
        m_psp.dwFlags |= PSP_USETITLE;
        m_psp.pszTitle = m_strCaption.c_str();
    }
    m_psp.pfnDlgProc = AfxPropPageProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

void CPropertyPage::SetModified(BOOL bChanged) {
    HWND sheet = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (sheet) ::SendMessageW(sheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CPropertyPage::OnSetActive() {
    // The first showing follows OnInitDialog, which filled the controls.
    if (m_bFirstSetActive) m_bFirstSetActive = FALSE;
    else UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // The page's own map comes first, then the sheet's questions.
    if (CDialog::OnNotify(wParam, lParam, pResult)) return TRUE;
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    LRESULT result = 0;
    switch (header->code) {
        case PSN_SETACTIVE:
            result = OnSetActive() ? 0 : -1;
            break;
        case PSN_KILLACTIVE:
            result = OnKillActive() ? FALSE : TRUE;  // TRUE keeps the page
            break;
        case PSN_APPLY:
            result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
            break;
        case PSN_RESET:
            OnReset();
            break;
        case PSN_QUERYCANCEL:
            result = OnQueryCancel() ? FALSE : TRUE;
            break;
        default:
            return FALSE;
    }
    // A dialog answers notifications through its message result too.
    if (m_hWnd) SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    *pResult = result;
    return TRUE;
}

INT_PTR CALLBACK AfxPropPageProc(HWND hWnd, UINT nMsg, WPARAM, LPARAM lParam) {
    if (nMsg != WM_INITDIALOG || !lParam) return FALSE;
    const PROPSHEETPAGE* psp = reinterpret_cast<const PROPSHEETPAGE*>(lParam);
    CPropertyPage* page = reinterpret_cast<CPropertyPage*>(psp->lParam);
    if (!page) return FALSE;
    if (showing && !showing->m_hWnd) showing->TakeWindow(::GetParent(hWnd));
    return page->HandleInitDialog(hWnd);
}

// --- sheets ---------------------------------------------------------------------

int CALLBACK AfxPropSheetCallback(HWND hWnd, UINT nMsg, LPARAM) {
    if (nMsg == PSCB_INITIALIZED && showing && !showing->m_hWnd) showing->TakeWindow(hWnd);
    return 0;
}

CPropertySheet::CPropertySheet() { Construct(nullptr); }

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
    Construct(nIDCaption, pParentWnd, iSelectPage);
}

void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
    AfxString caption = LoadText(nIDCaption);
    Construct(caption.c_str(), pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
    Construct(pszCaption, pParentWnd, iSelectPage);
}

void CPropertySheet::Construct(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
    m_psh = PROPSHEETHEADER{};
    m_psh.dwSize = sizeof(m_psh);
    m_psh.nStartPage = iSelectPage;
    m_strCaption = pszCaption ? pszCaption : TEXT("");
    m_pParentWnd = pParentWnd;
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (pPage) m_pages.push_back(pPage);
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    int index = GetPageIndex(pPage);
    if (index < 0) return;
    if (m_hWnd) SendMessage(PSM_REMOVEPAGE, static_cast<WPARAM>(index), 0);
    m_pages.erase(m_pages.begin() + index);
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == pPage) return static_cast<int>(i);
    return -1;
}

int CPropertySheet::GetActiveIndex() const {
    if (!m_hWnd) return static_cast<int>(m_psh.nStartPage);
    HWND current = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (current && m_pages[i]->m_hWnd == current) return static_cast<int>(i);
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int nPage) {
    if (nPage < 0 || nPage >= GetPageCount()) return FALSE;
    if (!m_hWnd) {
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0));
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT nStyle) {
    m_strCaption = lpszText ? lpszText : TEXT("");
    if (m_hWnd) SendMessage(PSM_SETTITLE, nStyle, reinterpret_cast<LPARAM>(m_strCaption.c_str()));
}

BOOL CPropertySheet::PressButton(int nButton) {
    return m_hWnd && PostMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(nButton), 0);
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

void CPropertySheet::TakeWindow(HWND hWnd) {
    if (!hWnd || !SubclassWindow(hWnd)) return;
    OnInitDialog();
}

INT_PTR CPropertySheet::DoModal() {
    if (m_hWnd || m_pages.empty()) return IDCANCEL;
    std::vector<PROPSHEETPAGE> pages;
    for (CPropertyPage* page : m_pages) {
        page->m_bFirstSetActive = TRUE;
        PROPSHEETPAGE psp = page->m_psp;
        if (!psp.hInstance) psp.hInstance = AfxGetResourceHandle();
        psp.pfnDlgProc = AfxPropPageProc;
        psp.lParam = reinterpret_cast<LPARAM>(page);
        pages.push_back(psp);
    }
    m_psh.dwSize = sizeof(m_psh);
    m_psh.dwFlags = (m_psh.dwFlags | PSH_PROPSHEETPAGE | PSH_USECALLBACK) & ~static_cast<DWORD>(PSH_MODELESS);
    m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_strCaption.c_str();
    m_psh.nPages = static_cast<UINT>(pages.size());
    if (m_psh.nStartPage >= m_psh.nPages) m_psh.nStartPage = 0;
    m_psh.ppsp = pages.data();
    m_psh.pfnCallback = AfxPropSheetCallback;

    CWinApp* app = AfxGetApp();
    if (app) ++app->m_nModalCount;
    m_psh.hwndParent = AfxGetModalOwner(m_pParentWnd, this);
    CPropertySheet* outer = showing;
    showing = this;
    INT_PTR result = PropertySheetW(&m_psh);
    showing = outer;
    if (app) --app->m_nModalCount;

    // The platform destroyed the sheet and its pages; the objects let go.
    if (m_hWnd) UnsubclassWindow();
    for (CPropertyPage* page : m_pages)
        if (page->m_hWnd) page->UnsubclassWindow();
    return result > 0 ? IDOK : IDCANCEL;
}
