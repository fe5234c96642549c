// The battery and memory meter drawn into the menu button's image.
#include "appearance/appearance.h"

// Not yet filled in: the menu button has no image to paint into.
void UpdateMeter(void)
{
}
