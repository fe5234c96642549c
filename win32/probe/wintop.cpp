// wintop: prints the top-level windows of the desktop it runs on, front to
// back, one a line, for the Wine stories to read back:
//
//   window <class>|<title>|<left>,<top>,<right>,<bottom>|<owner class>|<visible>|<exstyle>
//   child  <class>|<title>|<rect>|<visible>   (the taskbar's children: the docked bar)
//   foreground <class>|<title>
//
// Also, with "menu": the rectangle of the open pop-up menu (class "#32768")
// and its number of items when the menu belongs to a window of this desktop.
// With "watch" it stays and prints a list, ending in "end", for every line
// read ("list", or "menu" for the menu too), so that a story need not start
// a program for each look.
#include <stdio.h>
#include <windows.h>

static void Utf8(const WCHAR* text, char* out, int size)
{
    if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, NULL, NULL))
        out[0] = 0;
}

static void Describe(HWND window, char* line, int size)
{
    WCHAR className[256] = L"";
    WCHAR title[256] = L"";
    GetClassNameW(window, className, 256);
    GetWindowTextW(window, title, 256);
    char classText[768], titleText[768];
    Utf8(className, classText, sizeof(classText));
    Utf8(title, titleText, sizeof(titleText));
    RECT rect;
    GetWindowRect(window, &rect);
    snprintf(line, size, "%s|%s|%ld,%ld,%ld,%ld", classText, titleText, rect.left, rect.top, rect.right, rect.bottom);
}

static BOOL CALLBACK PrintWindow(HWND window, LPARAM)
{
    char line[2048];
    Describe(window, line, sizeof(line));
    WCHAR ownerClass[256] = L"";
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner)
        GetClassNameW(owner, ownerClass, 256);
    char ownerText[768];
    Utf8(ownerClass, ownerText, sizeof(ownerText));
    printf("window %s|%s|%d|%08lx\n", line, ownerText, IsWindowVisible(window) ? 1 : 0,
           (unsigned long)GetWindowLongW(window, GWL_EXSTYLE));
    return TRUE;
}

static void PrintAll(bool menu)
{
    EnumWindows(PrintWindow, 0);
    HWND taskbar = FindWindowW(L"HHTaskBar", NULL);
    for (HWND child = taskbar ? GetWindow(taskbar, GW_CHILD) : NULL; child; child = GetWindow(child, GW_HWNDNEXT)) {
        char line[2048];
        Describe(child, line, sizeof(line));
        printf("child %s|%d\n", line, IsWindowVisible(child) ? 1 : 0);
    }
    HWND foreground = GetForegroundWindow();
    if (foreground) {
        char line[2048];
        Describe(foreground, line, sizeof(line));
        printf("foreground %s\n", line);
    }
    if (menu) {
        HWND menu = FindWindowW(L"#32768", NULL);
        if (menu) {
            RECT rect;
            GetWindowRect(menu, &rect);
            HMENU handle = (HMENU)SendMessageW(menu, 0x01E1 /* MN_GETHMENU */, 0, 0);
            printf("menu %ld,%ld,%ld,%ld|%d\n", rect.left, rect.top, rect.right, rect.bottom,
                   handle ? GetMenuItemCount(handle) : -1);
        }
    }
    printf("end\n");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    bool watch = argc > 1 && strcmp(argv[1], "watch") == 0;
    if (!watch) {
        PrintAll(argc > 1 && strcmp(argv[1], "menu") == 0);
        return 0;
    }
    // One list for each line read: "list" or "menu", until the input ends.
    char line[64];
    while (fgets(line, sizeof(line), stdin))
        PrintAll(strncmp(line, "menu", 4) == 0);
    return 0;
}
