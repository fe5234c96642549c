#include "SetupApp.h"

#include "SetupDlg.h"

CSetupApp theApp;

BOOL CSetupApp::InitInstance() {
    // The eight classes of the common controls, among them the Order page's up-down control.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0xFF};
    InitCommonControlsEx(&icc);

    // One sheet at a time: a second start brings the first forward and ends.
    HWND running = FindWindowW(nullptr, SETUP_TITLE);
    if (running) {
        SetForegroundWindow(running);
        return FALSE;
    }

    // The sheet lives as long as this call, as a dialog-based program's does.
    CSetupDlg sheet;
    if (!sheet.LoadSetupSettings()) {
        ShowSettingsError(nullptr, TEXT("cannot read settings"));
    } else {
        m_pMainWnd = &sheet;
        INT_PTR result = sheet.DoModal();
        m_pMainWnd = nullptr;
        // The ok button saved as the sheet closed; a sheet confirmed in another
        // way (PSBTN_OK pressed by a program) is saved now.
        if (result == IDOK) {
            if (sheet.m_bSavedOnOK || sheet.SaveSetupSettings())
                NotifyBar();
            else
                ShowSettingsError(nullptr, TEXT("cannot save settings"));
        }
    }
    return FALSE;  // the program ends here
}
