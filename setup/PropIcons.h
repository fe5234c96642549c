// The Buttons page: the built-in image or a bitmap file for each of the
// bar's three button images, with a preview; the battery and memory meter;
// tap-and-hold closing.
#pragma once

#include <afxext.h>

#include "SetupSettings.h"
#include "resource.h"

// The file-open dialog for a bitmap, as the Buttons and Images pages show it:
// `path` (MAX_PATH characters) comes in as the current text and goes out as
// the chosen file. TRUE when the user picked one.
BOOL BrowseBitmapFile(CWnd* pOwner, LPWSTR path, LPCWSTR title);

class CPropIcons : public CPropertyPage {
    DECLARE_DYNCREATE(CPropIcons)
public:
    enum { IDD = IDD_BUTTONS };
    CPropIcons();
    ~CPropIcons() override;

    SetupSettings* m_pSettings = nullptr;  // the sheet's record, not owned

protected:
    CButton m_tapHold;      // 1057
    CStatic m_preview;      // 1032
    CComboBox m_buttonList; // 1030
    CButton m_apply;        // 1016
    CEdit m_path;           // 1005
    CButton m_standard;     // 1003
    CButton m_meter;        // 1037
    CButton m_browse;       // 1004
    HBITMAP m_previewBitmap = nullptr;  // owned; shown in 1032
    int m_currentItem = -1;             // the combo box item the controls show

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnApply() override;

    afx_msg void SelectButtonItem();
    afx_msg void OnStandardImage();
    afx_msg void OnUseBatteryAndMemory();
    afx_msg void OnBrowse();
    afx_msg void OnPathChanged();
    afx_msg void OnApplyButton();
    afx_msg void OnTapAndHold();
    afx_msg void OnDestroy();

    void CommitButtonItem(int item);
    void UpdatePreview();
    void ReleasePreview();

    DECLARE_MESSAGE_MAP()
};
