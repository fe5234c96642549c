// The Order page.
#include "PropOrder.h"

#include "SetupDlg.h"

namespace {

// The item text of each button kind.
LPCWSTR KindText(BYTE kind) { return kind == 0 ? TEXT("Menu button") : TEXT("OK/Close"); }

const int kTextMax = 32;  // the longest item text fits with room to spare

}  // namespace

IMPLEMENT_DYNCREATE(CPropOrder, CPropertyPage)

BEGIN_MESSAGE_MAP(CPropOrder, CPropertyPage)
    ON_NOTIFY(UDN_DELTAPOS, IDC_ORDER_SPIN, OnMove)
    ON_BN_CLICKED(IDC_APPLY, OnApplyButton)
END_MESSAGE_MAP()

CPropOrder::CPropOrder() : CPropertyPage(CPropOrder::IDD) {}

void CPropOrder::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ORDER_LIST, m_list);
}

BOOL CPropOrder::OnInitDialog() {
    // The list is filled each time the page is shown.
    CPropertyPage::OnInitDialog();
    return TRUE;
}

BOOL CPropOrder::OnSetActive() {
    m_list.ResetContent();
    for (int i = 0; i < 2; ++i) {
        BYTE kind = m_pSettings->Order[i];
        int index = m_list.AddString(KindText(kind));
        m_list.SetItemData(index, kind);
    }
    m_list.SetCurSel(0);
    return CPropertyPage::OnSetActive();
}

void CPropOrder::StoreOrder() {
    if (m_list.GetCount() != 2) return;  // the record keeps a whole order
    BYTE first = static_cast<BYTE>(m_list.GetItemData(0));
    BYTE second = static_cast<BYTE>(m_list.GetItemData(1));
    if (first + second != 1) return;
    m_pSettings->Order[0] = first;
    m_pSettings->Order[1] = second;
}

BOOL CPropOrder::OnKillActive() {
    StoreOrder();
    return CPropertyPage::OnKillActive();
}

BOOL CPropOrder::OnApply() {
    StoreOrder();
    return CPropertyPage::OnApply();
}

void CPropOrder::OnMove(NMHDR* pNMHDR, LRESULT* pResult) {
    // Answering 0 lets the up-down control step its own position.
    *pResult = 0;
    const NMUPDOWN* step = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
    int selected = m_list.GetCurSel();
    if (selected == LB_ERR) return;
    int target = selected + step->iDelta;
    if (target < 0 || target >= m_list.GetCount()) return;
    WCHAR text[kTextMax];
    if (m_list.GetTextLen(selected) >= kTextMax) return;
    m_list.GetText(selected, text);
    DWORD_PTR kind = m_list.GetItemData(selected);
    m_list.DeleteString(static_cast<UINT>(selected));
    m_list.InsertString(target, text);
    m_list.SetItemData(target, kind);
    m_list.SetCurSel(target);
}

void CPropOrder::OnApplyButton() {
    CSetupDlg* sheet = CSetupDlg::FromPage(this);
    if (sheet) sheet->ApplyAndNotify(this);
}
