// The browser's main screen: boxes, title block, menu, buttons, option line.
#pragma once

#include "config/config.h"

void DrawBrowser(const CartixConfig& config);
