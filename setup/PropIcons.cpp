// The Buttons page.
#include "PropIcons.h"

#include "SetupDlg.h"

namespace {

// The combo box's items, in the order of the record's Icon entries.
const LPCWSTR kItemNames[] = {TEXT("Menu"), TEXT("OK"), TEXT("Close")};
const int kItemCount = BUTTON_COUNT;

// The built-in image each item shows in the preview.
const UINT kBuiltInBitmaps[] = {IDB_PREVIEW_MENU, IDB_PREVIEW_OK, IDB_PREVIEW_CLOSE};

BOOL IsChecked(const CButton& button) { return button.GetCheck() == BST_CHECKED; }

}  // namespace

BOOL BrowseBitmapFile(CWnd* pOwner, LPWSTR path, LPCWSTR title) {
    // The filter's pairs are separated by NULs, which a literal cannot hold.
    WCHAR filter[] = TEXT("Bitmap(*.bmp)#*.bmp##");
    for (WCHAR* c = filter; *c; ++c)
        if (*c == '#') *c = 0;

    OPENFILENAME ofn = {};
    ofn.lStructSize = sizeof(ofn);  // 76 on the device
    ofn.hwndOwner = pOwner ? pOwner->m_hWnd : NULL;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpstrDefExt = TEXT("*.bmp");
    return GetOpenFileName(&ofn);
}

IMPLEMENT_DYNCREATE(CPropIcons, CPropertyPage)

BEGIN_MESSAGE_MAP(CPropIcons, CPropertyPage)
    ON_CBN_SELCHANGE(IDC_BUTTON_ITEM, SelectButtonItem)
    ON_BN_CLICKED(IDC_STANDARD_IMAGE, OnStandardImage)
    ON_BN_CLICKED(IDC_BATTERY_MEMORY, OnUseBatteryAndMemory)
    ON_BN_CLICKED(IDC_BROWSE_BUTTON, OnBrowse)
    ON_EN_CHANGE(IDC_BUTTON_FILE, OnPathChanged)
    ON_BN_CLICKED(IDC_APPLY, OnApplyButton)
    ON_BN_CLICKED(IDC_TAP_HOLD, OnTapAndHold)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPropIcons::CPropIcons() : CPropertyPage(CPropIcons::IDD) {}

CPropIcons::~CPropIcons() { ReleasePreview(); }

void CPropIcons::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TAP_HOLD, m_tapHold);
    DDX_Control(pDX, IDC_PREVIEW, m_preview);
    DDX_Control(pDX, IDC_BUTTON_ITEM, m_buttonList);
    DDX_Control(pDX, IDC_APPLY, m_apply);
    DDX_Control(pDX, IDC_BUTTON_FILE, m_path);
    DDX_Control(pDX, IDC_STANDARD_IMAGE, m_standard);
    DDX_Control(pDX, IDC_BATTERY_MEMORY, m_meter);
    DDX_Control(pDX, IDC_BROWSE_BUTTON, m_browse);
}

BOOL CPropIcons::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (int i = 0; i < kItemCount; ++i) m_buttonList.AddString(kItemNames[i]);
    // Selecting from here sends no notification: the page shows the item itself.
    m_currentItem = -1;
    m_buttonList.SetCurSel(0);
    SelectButtonItem();
    return TRUE;
}

void CPropIcons::SelectButtonItem() {
    int item = m_buttonList.GetCurSel();
    // The item shown so far keeps what its controls say.
    if (m_currentItem != -1) CommitButtonItem(m_currentItem);
    m_currentItem = item;
    if (item < 0 || item >= kItemCount) return;

    const IconSetting& icon = m_pSettings->Icon[item];
    BOOL meterOn = m_pSettings->UseBatteryAndMemory != 0;
    m_standard.SetCheck(BST_UNCHECKED);
    m_path.SetWindowText(TEXT(""));
    if (icon.File[0] != 0) {
        m_path.SetWindowText(icon.File);
        m_path.EnableWindow(TRUE);
        m_browse.EnableWindow(TRUE);
    } else {
        m_standard.SetCheck(BST_CHECKED);
        m_path.EnableWindow(FALSE);
        m_browse.EnableWindow(FALSE);
    }
    // Only the menu button can show the meter; while it does, its image
    // cannot be chosen, whether built-in or from a file.
    if (item == 0) {
        m_meter.ShowWindow(SW_SHOW);
        m_meter.SetCheck(meterOn ? BST_CHECKED : BST_UNCHECKED);
        if (meterOn) {
            m_standard.EnableWindow(FALSE);
            m_path.EnableWindow(FALSE);
            m_browse.EnableWindow(FALSE);
        } else {
            m_standard.EnableWindow(TRUE);
        }
    } else {
        m_meter.ShowWindow(SW_HIDE);
        m_standard.EnableWindow(TRUE);
    }
    m_tapHold.SetCheck(m_pSettings->TapHoldClose ? BST_CHECKED : BST_UNCHECKED);
    UpdatePreview();
}

void CPropIcons::CommitButtonItem(int item) {
    if (item < 0 || item >= kItemCount) return;
    WCHAR* file = m_pSettings->Icon[item].File;
    file[0] = 0;
    if (!IsChecked(m_standard)) m_path.GetWindowText(file, SETTINGS_TEXT_CHARS + 1);  // at most 260 characters
}

void CPropIcons::OnStandardImage() {
    BOOL standard = IsChecked(m_standard);
    m_path.EnableWindow(!standard);
    m_browse.EnableWindow(!standard);
    UpdatePreview();
}

void CPropIcons::OnUseBatteryAndMemory() {
    BOOL meterOn = IsChecked(m_meter);
    m_standard.EnableWindow(!meterOn);
    m_path.EnableWindow(!meterOn);
    m_browse.EnableWindow(!meterOn);
    m_pSettings->UseBatteryAndMemory = meterOn ? 1 : 0;
    UpdatePreview();
}

void CPropIcons::OnTapAndHold() { m_pSettings->TapHoldClose = IsChecked(m_tapHold) ? 1 : 0; }

void CPropIcons::OnBrowse() {
    WCHAR path[MAX_PATH];
    path[0] = 0;
    m_path.GetWindowText(path, MAX_PATH);  // cut to 259 characters
    // The new text reaches OnPathChanged through the field's own notification.
    if (BrowseBitmapFile(this, path, TEXT("Browse Button image"))) m_path.SetWindowText(path);
}

void CPropIcons::OnPathChanged() {
    WCHAR path[MAX_PATH + 1];
    path[0] = 0;
    m_path.GetWindowText(path, MAX_PATH + 1);
    // Half-typed paths leave the preview as it is.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) UpdatePreview();
}

void CPropIcons::ReleasePreview() {
    if (!m_previewBitmap) return;
    if (m_preview.m_hWnd) m_preview.SetBitmap(NULL);
    DeleteObject(m_previewBitmap);
    m_previewBitmap = NULL;
}

void CPropIcons::UpdatePreview() {
    ReleasePreview();
    int item = m_buttonList.GetCurSel();
    if (item < 0 || item >= kItemCount) return;
    HBITMAP bitmap;
    if (IsChecked(m_standard)) {
        UINT id = (item == 0 && IsChecked(m_meter)) ? IDB_PREVIEW_METER : kBuiltInBitmaps[item];
        bitmap = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
    } else {
        WCHAR path[MAX_PATH + 1];
        path[0] = 0;
        m_path.GetWindowText(path, MAX_PATH + 1);
        bitmap = SHLoadDIBitmap(path);  // none when the file cannot be loaded
    }
    m_previewBitmap = bitmap;
    m_preview.SetBitmap(bitmap);
    m_preview.Invalidate(TRUE);
}

BOOL CPropIcons::OnApply() {
    SelectButtonItem();  // commits the shown item and shows it again
    return CPropertyPage::OnApply();
}

void CPropIcons::OnApplyButton() {
    CSetupDlg* sheet = CSetupDlg::FromPage(this);
    if (sheet) sheet->ApplyAndNotify(this);
}

void CPropIcons::OnDestroy() {
    ReleasePreview();
    CPropertyPage::OnDestroy();
}
