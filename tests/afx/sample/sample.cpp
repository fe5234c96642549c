// A small program of the framework: a sheet of two pages whose values live
// in the registry under HKEY_CURRENT_USER\Software\AfxSample. Confirming the
// sheet saves them; "Result" records how the sheet ended.
#include <afxext.h>

#include "resource.h"

namespace {

const WCHAR kKey[] = TEXT("Software\\AfxSample");

DWORD ReadNumber(HKEY key, LPCWSTR name, DWORD fallback) {
    DWORD value = 0, size = sizeof(value);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        size != sizeof(value))
        return fallback;
    return value;
}

void WriteNumber(HKEY key, LPCWSTR name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

}  // namespace

// What the pages edit.
struct SampleValues {
    int count = 1;
    int choice = 0;
    WCHAR name[32] = {0};
};

class CNumbersPage : public CPropertyPage {
    DECLARE_DYNCREATE(CNumbersPage)
public:
    CNumbersPage() : CPropertyPage(IDD_NUMBERS) {}
    SampleValues* m_values = nullptr;
    int m_count = 0;
    CButton m_refuseLeave;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CPropertyPage::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_REFUSE_LEAVE, m_refuseLeave);
        DDX_Text(pDX, IDC_COUNT, m_count);
    }
    BOOL OnInitDialog() override {
        m_count = m_values->count;
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnKillActive() override {
        if (!CPropertyPage::OnKillActive()) return FALSE;
        return m_refuseLeave.GetCheck() != BST_CHECKED;
    }
    BOOL OnApply() override {
        m_values->count = m_count;
        return CPropertyPage::OnApply();
    }
    afx_msg void OnDouble() {
        if (!UpdateData(TRUE)) return;
        m_count *= 2;
        UpdateData(FALSE);
    }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CNumbersPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CNumbersPage, CPropertyPage)
    ON_BN_CLICKED(IDC_DOUBLE, OnDouble)
END_MESSAGE_MAP()

class CChoicesPage : public CPropertyPage {
    DECLARE_DYNCREATE(CChoicesPage)
public:
    CChoicesPage() : CPropertyPage(IDD_CHOICES) {}
    SampleValues* m_values = nullptr;
    CComboBox m_choice;
    CButton m_refuseApply;
    CSpinButtonCtrl m_spin;
    int m_steps = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CPropertyPage::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_CHOICE, m_choice);
        DDX_Control(pDX, IDC_REFUSE_APPLY, m_refuseApply);
        DDX_Control(pDX, IDC_SPIN, m_spin);
        DDX_Text(pDX, IDC_NAME, m_values->name, 32);
    }
    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        m_choice.AddString(TEXT("Red"));
        m_choice.AddString(TEXT("Green"));
        m_choice.AddString(TEXT("Blue"));
        m_choice.SetCurSel(m_values->choice);
        return TRUE;
    }
    BOOL OnApply() override {
        if (m_refuseApply.GetCheck() == BST_CHECKED) return FALSE;
        m_values->choice = m_choice.GetCurSel();
        return CPropertyPage::OnApply();
    }
    afx_msg void OnChoice() { SetWindowText(TEXT("Choices changed")); }
    afx_msg void OnStep(NMHDR* pNMHDR, LRESULT* pResult) {
        m_steps += reinterpret_cast<NMUPDOWN*>(pNMHDR)->iDelta;
        SetDlgItemInt(IDC_STEPS, static_cast<UINT>(m_steps), TRUE);
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CChoicesPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CChoicesPage, CPropertyPage)
    ON_CBN_SELCHANGE(IDC_CHOICE, OnChoice)
    ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN, OnStep)
END_MESSAGE_MAP()

class CSampleSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CSampleSheet)
public:
    CSampleSheet() : CPropertySheet(IDS_SHEET) {}
    SampleValues m_values;

protected:
    BOOL OnInitDialog() override {
        CPropertySheet::OnInitDialog();
        SHMENUBARINFO mbi{};
        mbi.cbSize = sizeof(mbi);
        mbi.hwndParent = m_hWnd;
        mbi.dwFlags = SHCMBF_EMPTYBAR;
        SHCreateMenuBar(&mbi);
        return TRUE;
    }
};

IMPLEMENT_DYNAMIC(CSampleSheet, CPropertySheet)

class CSampleApp : public CWinApp {
public:
    BOOL InitInstance() override;
};

CSampleApp theApp;

BOOL CSampleApp::InitInstance() {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);

    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    CSampleSheet sheet;
    sheet.m_values.count = static_cast<int>(ReadNumber(key, TEXT("Count"), 1));
    sheet.m_values.choice = static_cast<int>(ReadNumber(key, TEXT("Choice"), 0)) % 3;

    // The pages are made by their class names, as a program that lists its
    // pages in a table would.
    CNumbersPage* numbers = static_cast<CNumbersPage*>(CRuntimeClass::CreateObject("CNumbersPage"));
    CChoicesPage* choices = static_cast<CChoicesPage*>(CRuntimeClass::CreateObject(TEXT("CChoicesPage")));
    if (numbers && choices) {
        numbers->m_values = &sheet.m_values;
        choices->m_values = &sheet.m_values;
        sheet.AddPage(numbers);
        sheet.AddPage(choices);
        INT_PTR result = sheet.DoModal();
        if (result == IDOK) {
            WriteNumber(key, TEXT("Count"), static_cast<DWORD>(sheet.m_values.count));
            WriteNumber(key, TEXT("Choice"), static_cast<DWORD>(sheet.m_values.choice));
            RegSetValueExW(key, TEXT("Name"), 0, REG_SZ, reinterpret_cast<const BYTE*>(sheet.m_values.name),
                           static_cast<DWORD>((lstrlenW(sheet.m_values.name) + 1) * sizeof(WCHAR)));
        }
        WriteNumber(key, TEXT("Result"), static_cast<DWORD>(result));
    }
    delete numbers;
    delete choices;
    RegCloseKey(key);
    return FALSE;  // all the work is done: the program ends
}
