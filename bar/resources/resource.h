// Resource ids of the bar.
#pragma once

// Icons: the program's own, and the close box of the task menu's rows
// (plain rows, and the selected row drawn on the dark highlight).
#define IDI_TRELO 103
#define IDI_CLOSE_BOX 104
#define IDI_CLOSE_BOX_SELECTED 115

// Classic buttons and the meter face; the bottom-left pixel is the key colour.
// The plain names are the high-density art, *_SMALL the same at half size.
#define IDB_CLOSE 109
#define IDB_OK 110
#define IDB_METER 111
#define IDB_MENU 112
#define IDB_CLOSE_SMALL 130
#define IDB_MENU_SMALL 131
#define IDB_OK_SMALL 132
#define IDB_METER_SMALL 134

// Newer look: shaded buttons (key colour magenta) and the bar's background strip.
#define IDB_CLOSE_SHADED 116
#define IDB_STRIP 117
#define IDB_OK_SHADED 118
#define IDB_STRIP_SMALL 119
#define IDB_OK_SHADED_SMALL 120
#define IDB_CLOSE_SHADED_SMALL 121
