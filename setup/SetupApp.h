// The settings tool's application object: all its work is done in
// InitInstance, which shows the sheet and returns.
#pragma once

#include <afxwin.h>

class CSetupApp : public CWinApp {
public:
    CSetupApp() = default;
    BOOL InitInstance() override;
};
