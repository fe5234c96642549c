// The application object, the framework's entry and its message boxes.
#include "afxwin.h"

namespace {
CWinApp* theApp = nullptr;

// The framework's own texts.
struct FrameworkText {
    UINT id;
    LPCTSTR text;
};
const FrameworkText kTexts[] = {
    {AFX_IDP_PARSE_INT, TEXT("Please enter an integer.")},
    {AFX_IDP_PARSE_UINT, TEXT("Please enter a positive integer.")},
};
}  // namespace

void AfxDeleteTemporaryWindows();

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        // A modeless dialog as main window gets its keys first.
        HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
        if (main && m_pMainWnd->IsKindOf(RUNTIME_CLASS(CDialog)) && IsDialogMessageW(main, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    m_nExitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

int CWinThread::ExitInstance() { return m_nExitCode; }

CWnd* CWinThread::GetMainWnd() { return m_pMainWnd; }

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    if (lpszAppName) m_strAppName = lpszAppName;
    m_pszAppName = lpszAppName ? m_strAppName.c_str() : nullptr;
    theApp = this;
}

CWinApp::~CWinApp() {
    if (theApp == this) theApp = nullptr;
}

void CWinApp::SetUpFromModule() {
    if (m_pszAppName) return;
    // The program file's name without folder and extension.
    WCHAR path[MAX_PATH] = {0};
    GetModuleFileNameW(m_hInstance, path, MAX_PATH);
    AfxString name = path;
    size_t slash = name.find_last_of(static_cast<WCHAR>('\\'));
    if (slash != AfxString::npos) name.erase(0, slash + 1);
    size_t dot = name.find_last_of(static_cast<WCHAR>('.'));
    if (dot != AfxString::npos && dot > 0) name.erase(dot);
    m_strAppName = name;
    m_pszAppName = m_strAppName.c_str();
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
            case MB_OK:
            case MB_OKCANCEL:
                nType |= MB_ICONEXCLAMATION;
                break;
            case MB_YESNO:
            case MB_YESNOCANCEL:
                nType |= MB_ICONQUESTION;
                break;
            default:
                break;
        }
    }
    // Owned by the window the user works in, else by the main window.
    HWND owner = GetActiveWindow();
    if (!owner && m_pMainWnd) owner = m_pMainWnd->m_hWnd;
    ++m_nModalCount;
    int result = MessageBoxW(owner, lpszPrompt, m_pszAppName, nType);
    --m_nModalCount;
    return result;
}

CWinApp* AFXAPI AfxGetApp() { return theApp; }

HINSTANCE AFXAPI AfxGetInstanceHandle() {
    return theApp && theApp->m_hInstance ? theApp->m_hInstance : GetModuleHandleW(nullptr);
}

HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

CWnd* AFXAPI AfxGetMainWnd() { return theApp ? theApp->GetMainWnd() : nullptr; }

LPCTSTR AFXAPI AfxGetAppName() { return theApp && theApp->m_pszAppName ? theApp->m_pszAppName : TEXT(""); }

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
    if (theApp) return theApp->DoMessageBox(lpszText, nType, nIDHelp);
    return MessageBoxW(GetActiveWindow(), lpszText, nullptr, nType);
}

int AFXAPI AfxLoadString(UINT nIDS, LPTSTR lpszBuf, UINT nMaxBuf) {
    if (!lpszBuf || nMaxBuf == 0) return 0;
    int length = LoadStringW(AfxGetResourceHandle(), nIDS, lpszBuf, static_cast<int>(nMaxBuf));
    if (length > 0) return length;
    for (const FrameworkText& t : kTexts)
        if (t.id == nIDS) {
            lstrcpynW(lpszBuf, t.text, static_cast<int>(nMaxBuf));
            return lstrlenW(lpszBuf);
        }
    lpszBuf[0] = 0;
    return 0;
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    WCHAR prompt[256];
    if (!AfxLoadString(nIDPrompt, prompt, 256)) return 0;
    return AfxMessageBox(prompt, nType, nIDHelp == (UINT)-1 ? nIDPrompt : nIDHelp);
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = theApp;
    if (!app) return -1;  // a program of the framework without its application object
    app->m_hInstance = hInstance;
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nCmdShow;
    app->SetUpFromModule();
    int code;
    if (!app->InitInstance()) {
        // All the program's work was done in InitInstance.
        if (app->m_pMainWnd && IsWindow(app->m_pMainWnd->m_hWnd)) app->m_pMainWnd->DestroyWindow();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    AfxDeleteTemporaryWindows();
    return code;
}

extern "C" int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd) {
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nShowCmd);
}
