// The one header an application includes for the platform's API.
//
// Built with a Windows CE toolchain it brings in the SDK's own headers;
// on this machine it declares the simulated Pocket PC's implementation
// of the same names, types and signatures.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include "pocketpc.h"
#else
#include "ppc/types.h"
#include "ppc/kernel.h"
#include "ppc/user.h"
#include "ppc/gdi.h"
#include "ppc/registry.h"
#include "ppc/shell.h"

// A program's entry point. The platform looks it up by this unmangled name.
extern "C" int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);
#endif
