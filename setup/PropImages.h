// The Images page: the bar's background (the system's, a colour or a bitmap
// file), the colour chooser with the colour history, and the bar's start-up
// shortcut.
#pragma once

#include <afxext.h>

#include "SetupSettings.h"
#include "resource.h"

// The platform's colour chooser, offering the saved colour history as its
// custom colours. Changes to them inside the chooser are not kept.
class CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);

    // IDOK with the chosen colour in m_cc.rgbResult, else IDCANCEL.
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }

    CHOOSECOLOR m_cc;
    COLORREF m_clrCustom[BACKGROUND_HISTORY];  // this instance's, never written back
};

class CPropImages : public CPropertyPage {
    DECLARE_DYNCREATE(CPropImages)
public:
    enum { IDD = IDD_IMAGES };
    CPropImages();

    SetupSettings* m_pSettings = nullptr;  // the sheet's record, not owned

protected:
    CButton m_change;       // 1018
    CButton m_apply;        // 1016
    CButton m_browse;       // 1013
    CEdit m_imagePath;      // 1012
    CButton m_startup;      // 1017
    CButton m_useSystem;    // 1050
    CButton m_useColor;     // 1051
    CButton m_useImage;     // 1052
    CEdit m_redField;       // 1047
    CEdit m_greenField;     // 1048
    CEdit m_blueField;      // 1049
    int m_blue = 0;         // exchanged with 1049
    int m_green = 0;        // exchanged with 1048
    int m_red = 0;          // exchanged with 1047

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnApply() override;

    afx_msg void OnBrowseImage();
    afx_msg void OnApplyButton();
    afx_msg void OnStartup();
    afx_msg void OnChangeColor();
    afx_msg void OnColorChosen();
    afx_msg void OnSystemChosen();
    afx_msg void OnImageChosen();

    void SetColorControls(BOOL on);
    void SetImageControls(BOOL on);
    void ShowColorNumbers(COLORREF color);

public:
    // The shortcut's full path in the shell's start-up folder (MAX_PATH
    // characters); FALSE when the folder cannot be found or the path is too long.
    static BOOL GetStartupShortcutPath(LPWSTR path);
    // Creates (registering) or deletes the bar's start-up shortcut.
    BOOL SetStartupRegistration(BOOL registering);

    DECLARE_MESSAGE_MAP()
};
