// The Order page: the order of the bar's menu button and OK/Close button.
#pragma once

#include <afxext.h>

#include "SetupSettings.h"
#include "resource.h"

class CPropOrder : public CPropertyPage {
    DECLARE_DYNCREATE(CPropOrder)
public:
    enum { IDD = IDD_ORDER };
    CPropOrder();

    SetupSettings* m_pSettings = nullptr;  // the sheet's record, not owned

protected:
    CListBox m_list;  // 1040: one item per button kind, its data the kind

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    afx_msg void OnMove(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnApplyButton();

    // The list from the top down into the record's Order.
    void StoreOrder();

    DECLARE_MESSAGE_MAP()
};
