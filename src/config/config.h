// Reading cartix.cfg at start-up, or making a new one through the
// questionnaire when it is missing or bad.
#pragma once

#include <cstddef>

#include "config/record.h"

// Fills the record from ConfigDir + "cartix.cfg", or through the questionnaire
// when the file is missing or bad.
void ReadConfig(CartixConfig& config);
// The reading ReadConfig starts with, once FindConfig has set ConfigDir and
// ConfigFound; it changes no file. False when the file counts as missing or
// bad: not found, or shorter than a record (`bytes` says how long), with
// `config` as it was. A failure to open (for reading and writing), read or
// close the file is raised as the I/O error.
bool ReadConfigRecord(CartixConfig& config, std::size_t& bytes);
