// The settings sheet "Trelo Setup": the record of every setting, its four
// pages, saving and telling a running bar to reload.
#pragma once

#include <afxext.h>

#include "PropAbout.h"
#include "PropIcons.h"
#include "PropImages.h"
#include "PropOrder.h"
#include "SetupSettings.h"

// The sheet's title, which is also how a second start finds the first.
#define SETUP_TITLE TEXT("Trelo Setup")

class CSetupDlg : public CPropertySheet {
    DECLARE_DYNAMIC(CSetupDlg)
public:
    CSetupDlg();

    // The sheet owns the record and the pages; the pages hold pointers to the record.
    SetupSettings m_settings;
    CPropAbout m_propAbout;
    CPropIcons m_propIcons;
    CPropImages m_propImages;
    CPropOrder m_propOrder;

    // The record's defaults, its loading from and saving to the registry.
    void ResetSetupSettings();
    BOOL LoadSetupSettings();
    BOOL SaveSetupSettings();
    // Puts bgColor into the colour history unless it is there already.
    void RememberBackgroundColor();

    // A page's "Apply" button: every page with a window applies, the record
    // is saved and the bar reloads; the sheet stays open.
    void ApplyAndNotify(CPropertyPage* pPage);
    // Set when the ok button saved the settings as the sheet closed.
    BOOL m_bSavedOnOK = FALSE;
    // The sheet a page belongs to, found as its window's parent; null when
    // the page has no window or is not on a settings sheet.
    static CSetupDlg* FromPage(CPropertyPage* pPage);

protected:
    BOOL OnInitDialog() override;
    // The ok button saves before the sheet closes: a save that fails keeps
    // the sheet, and what the user entered in it, open to try again.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The sheet fills the screen between the taskbar and the input panel.
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    SHACTIVATEINFO m_sai;
    DECLARE_MESSAGE_MAP()

private:
    // Every page with a window applies, the pressing page first; FALSE when one refuses.
    BOOL ApplyPages(CPropertyPage* pPage);
};

// Tells a running bar (the "NuvikClass" child of the shell's taskbar) to
// reload its settings, and returns when it has.
void NotifyBar();

// "cannot read settings" and "cannot save settings" as the tool shows them.
void ShowSettingsError(HWND hwndOwner, LPCWSTR lpText);
