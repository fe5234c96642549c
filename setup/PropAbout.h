// The About page: the program's icon, its name and version, the maker's web
// address and the credits. It shows only what its template holds.
#pragma once

#include <afxext.h>

#include "resource.h"

class CPropAbout : public CPropertyPage {
    DECLARE_DYNCREATE(CPropAbout)
public:
    enum { IDD = IDD_ABOUT };
    CPropAbout();
};
