// Resource ids of the settings tool.
#pragma once

// The program's icon, and the same picture on the About page.
#define IDI_TRELOSETUP 128
#define IDI_ABOUT 135

// The pages' dialog templates.
#define IDD_IMAGES 106
#define IDD_BUTTONS 108
#define IDD_ORDER 130
#define IDD_ABOUT 131

// The Buttons page's previews of the bar's built-in images.
#define IDB_PREVIEW_CLOSE 130
#define IDB_PREVIEW_MENU 131
#define IDB_PREVIEW_OK 132
#define IDB_PREVIEW_METER 136

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Every page but About has its "Apply" button at this id.
#define IDC_APPLY 1016

// Images page
#define IDC_IMAGE_FILE 1012
#define IDC_BROWSE_IMAGE 1013
#define IDC_STARTUP 1017
#define IDC_CHANGE_COLOR 1018
#define IDC_RED 1047
#define IDC_GREEN 1048
#define IDC_BLUE 1049
#define IDC_SYSTEM_BACKGROUND 1050
#define IDC_BACKGROUND_COLOR 1051
#define IDC_BACKGROUND_IMAGE 1052
#define IDC_RED_LABEL 1053
#define IDC_GREEN_LABEL 1054
#define IDC_BLUE_LABEL 1055

// Buttons page
#define IDC_STANDARD_IMAGE 1003
#define IDC_BROWSE_BUTTON 1004
#define IDC_BUTTON_FILE 1005
#define IDC_BUTTON_ITEM 1030
#define IDC_PREVIEW 1032
#define IDC_BATTERY_MEMORY 1037
#define IDC_TAP_HOLD 1057

// Order page
#define IDC_ORDER_SPIN 1024
#define IDC_ORDER_LIST 1040
