// Reading cartix.cfg at start-up, or making a new one through the
// questionnaire when it is missing or bad.
#pragma once

#include "config/record.h"

// Fills the record from ConfigDir + "cartix.cfg", or through the questionnaire
// when the file is missing or bad.
void ReadConfig(CartixConfig& config);
