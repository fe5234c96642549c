// Graphics of the device: see gdi/objects.h for the object table.
#pragma once

#include "gdi/objects.h"
