// A program that reports its module-level state as it finds it at start:
// a counter, a number with a starting value and a pointer the loader
// relocated. Each start changes all three, so a process that found them
// already changed would exit with another code than a fresh one.
#include "winapi.h"

static int starts;
static int seed = 7;
static const WCHAR* greeting = TEXT("probe");

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    ++starts;
    seed *= 3;
    int code = starts * 100 + seed + (greeting && greeting[0] == TEXT('p') ? 1000 : 0);
    greeting = NULL;
    return code;
}
