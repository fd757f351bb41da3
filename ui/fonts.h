// The shared fonts of the appearance.
#pragma once

#include "ui/drawing.h"

FontHandle GetNormalFont();
FontHandle GetBoldFont();
