// The framework's common dialog base, property pages and property sheets.
#pragma once

#include <vector>

#include "afxwin.h"

// The hook the framework gives the platform's common dialogs.
UINT_PTR CALLBACK AfxCommDlgProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// The base of dialogs the platform runs itself (the colour chooser, the
// file dialog): a program derives from it and calls the platform's function
// between PreModal and PostModal.
class CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd);
};

class CPropertySheet;
INT_PTR CALLBACK AfxPropPageProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage();
    // Without a caption the tab shows the template's.
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);
    void Construct(UINT nIDTemplate, UINT nIDCaption = 0);
    void Construct(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);

    // The page as the platform's sheet takes it; PSP_DLGINDIRECT with
    // pResource gives a template in memory.
    PROPSHEETPAGE m_psp;

    // Tells the sheet that the page has changes to apply (or none).
    void SetModified(BOOL bChanged = TRUE);

    // The page becomes the shown one; later showings put the members into
    // the controls again. FALSE keeps the sheet from showing it.
    virtual BOOL OnSetActive();
    // The page is left (or the sheet confirmed): the controls' contents go
    // into the members; FALSE keeps the page shown.
    virtual BOOL OnKillActive();
    // The sheet confirmed or applied: FALSE keeps the sheet open.
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    // A page does not end the sheet: its ok and cancel steps only note the change.
    void OnOK() override;
    void OnCancel() override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    friend class CPropertySheet;
    friend INT_PTR CALLBACK AfxPropPageProc(HWND, UINT, WPARAM, LPARAM);
    void CommonConstruct(LPCTSTR lpszTemplateName, UINT nIDCaption);
    BOOL m_bFirstSetActive = TRUE;
    AfxString m_strCaption;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    // The caption as a text, or as the id of a text of the program's string table.
    void Construct(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    void Construct(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

    // The sheet does not own its pages; they are shown in the order added.
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }
    void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
    BOOL PressButton(int nButton);

    // IDOK when the user confirmed the sheet (every page accepted leaving
    // and applying), IDCANCEL for any other end.
    virtual INT_PTR DoModal();
    // The sheet's window exists with its first page; the platform's own
    // initialisation has run.
    virtual BOOL OnInitDialog();

    PROPSHEETHEADER m_psh;

protected:
    std::vector<CPropertyPage*> m_pages;
    CWnd* m_pParentWnd = nullptr;
    AfxString m_strCaption;

private:
    friend int CALLBACK AfxPropSheetCallback(HWND, UINT, LPARAM);
    friend INT_PTR CALLBACK AfxPropPageProc(HWND, UINT, WPARAM, LPARAM);
    void TakeWindow(HWND hWnd);
};
