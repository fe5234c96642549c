// The one header an application includes for the platform's API.
//
// Built with a Windows CE toolchain it brings in the SDK's own headers;
// on this machine it declares the simulated Pocket PC's implementation
// of the same names, types and signatures.
#pragma once

#ifdef _WIN32
// A desktop toolchain declares WinMain with a narrow command line; the
// program's entry takes Windows CE's wide one. Keep the desktop declaration
// out of the way under another name; pocketpc.h declares the CE form.
#ifndef _WIN32_WCE
#define WinMain WinMain_NarrowCommandLine
#endif
#include <windows.h>
#undef WinMain
#include <windowsx.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <commdlg.h>
#include <prsht.h>
#include <tlhelp32.h>
#include "pocketpc.h"
#else
#include "ppc/types.h"
#include "ppc/kernel.h"
#include "ppc/user.h"
#include "ppc/gdi.h"
#include "ppc/registry.h"
#include "ppc/shell.h"
#include "ppc/dialog.h"
#include "ppc/commctrl.h"
#include "ppc/prsht.h"
#include "ppc/commdlg.h"
#include "ppc/menubar.h"
#include "ppc/sip.h"
#include "ppc/toolhelp.h"

// A program's entry point. The platform looks it up by this unmangled name.
extern "C" int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);
#endif
