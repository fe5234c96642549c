// The battery and memory meter drawn into the menu button's image.
//
// The face has two white-outlined columns: free memory on the left, the
// battery with its cap on the right. Each painted row of a column is one
// step; steps at or below the level are green, the others red. Rows count
// from the bottom of the image, columns from the left.
//
// A menu image of the user's own keeps its place while the meter is on, and
// the meter paints into it at the face's own rows and columns. Where that
// image is smaller than the face, only the meter's pixels that lie inside
// it are written: the cells are clipped at the image's right and top edges,
// never moved or scaled, and nothing outside the bitmap is touched.
#include "appearance/appearance.h"
#include "core/bar.h"

typedef struct MeterFace {
    int steps;
    const int* rows;  // row of each step, from the bottom
    int memoryLeft, memoryRight;    // painted columns of the memory column
    int batteryLeft, batteryRight;  // painted columns of the battery column
    int capBottom, capTop;          // rows of the battery's cap
    int capLeft, capRight;          // the only columns painted in the cap rows
} MeterFace;

static const int smallRows[10] = {3, 4, 6, 7, 9, 10, 12, 13, 15, 16};
static const int largeRows[25] = {5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33};

static const MeterFace smallFace = {10, smallRows, 8, 10, 14, 16, 16, 16, 15, 15};
static const MeterFace largeFace = {25, largeRows, 16, 22, 28, 34, 32, 33, 30, 32};

// Bytes in the bitmap's memory order: blue, green, red.
static const BYTE meterGreen[3] = {128, 255, 0};
static const BYTE meterRed[3] = {0, 0, 255};

int MeterFirstColumn(void)
{
    return UseLargeSet() ? largeFace.memoryLeft : smallFace.memoryLeft;
}

// The battery in ten steps, from its flags where the percentage is unknown.
static int BatteryLevel10(const SYSTEM_POWER_STATUS_EX* power)
{
    BYTE flag = power->BatteryFlag;
    if (flag == BATTERY_FLAG_UNKNOWN || (flag & BATTERY_FLAG_NO_BATTERY))
        return 0;
    if (power->BatteryLifePercent != BATTERY_PERCENTAGE_UNKNOWN)
        return power->BatteryLifePercent / 10 - 1;
    if (flag & BATTERY_FLAG_HIGH)
        return 9;
    if (flag & BATTERY_FLAG_LOW)
        return 4;
    if (flag & BATTERY_FLAG_CRITICAL)
        return 1;
    return 0;
}

// Free memory in ten steps; below a tenth free the column is all red. A
// report without a total counts as no free memory rather than a division by zero.
static int MemoryLevel10(const MEMORYSTATUS* memory)
{
    if (memory->dwTotalPhys == 0)
        return -1;
    ULONGLONG tenths = (ULONGLONG)memory->dwAvailPhys * 10 / memory->dwTotalPhys;
    return (int)(DWORD)tenths - 1;
}

static int MemoryLevel25(const MEMORYSTATUS* memory)
{
    if (memory->dwTotalPhys == 0)
        return 0;
    float level = (float)memory->dwAvailPhys / (float)memory->dwTotalPhys * 25.0f;
    // More free than there is paints the column full, as 25 does.
    if (level > 25.0f)
        level = 25.0f;
    return (int)level;
}

static void PaintCell(BYTE* bits, int stride, int width, int height, int x, int row, const BYTE* colour)
{
    if (x < 0 || x >= width || row < 0 || row >= height)
        return;
    BYTE* pixel = bits + row * stride + 3 * x;  // bottom-up: row 0 is the bottom row
    pixel[0] = colour[0];
    pixel[1] = colour[1];
    pixel[2] = colour[2];
}

static void PaintRow(BYTE* bits, int stride, int width, int height, int row, int left, int right, const BYTE* colour)
{
    for (int x = left; x <= right; x++)
        PaintCell(bits, stride, width, height, x, row, colour);
}

void UpdateMeter(void)
{
    HBITMAP bitmap = buttonSlots[SLOT_MENU].bitmap;
    if (!bitmap)
        return;

    SYSTEM_POWER_STATUS_EX power = {};
    GetSystemPowerStatusEx(&power, TRUE);
    MEMORYSTATUS memory = {};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);

    const MeterFace* face;
    int memoryLevel, batteryLevel;
    if (UseLargeSet()) {
        face = &largeFace;
        memoryLevel = MemoryLevel25(&memory);
        batteryLevel = power.BatteryLifePercent / 4 - 1;  // the flags are not consulted here
    } else {
        face = &smallFace;
        memoryLevel = MemoryLevel10(&memory);
        batteryLevel = BatteryLevel10(&power);
    }

    BITMAP info = {};
    if (!GetObjectW(bitmap, sizeof(info), &info) || !info.bmBits || info.bmBitsPixel != 24)
        return;
    BYTE* bits = (BYTE*)info.bmBits;
    int stride = (info.bmWidthBytes + 3) & ~3;
    int width = info.bmWidth;
    int height = info.bmHeight;

    for (int i = 0; i < face->steps; i++) {
        int row = face->rows[i];
        const BYTE* memoryColour = i <= memoryLevel ? meterGreen : meterRed;
        PaintRow(bits, stride, width, height, row, face->memoryLeft, face->memoryRight, memoryColour);

        const BYTE* batteryColour = i <= batteryLevel ? meterGreen : meterRed;
        if (row >= face->capBottom && row <= face->capTop)
            PaintRow(bits, stride, width, height, row, face->capLeft, face->capRight, batteryColour);
        else
            PaintRow(bits, stride, width, height, row, face->batteryLeft, face->batteryRight, batteryColour);
    }
}
