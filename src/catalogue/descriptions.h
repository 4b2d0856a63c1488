// The description file cartix.dsc, 58-byte records of catalogue entries.
#pragma once

constexpr int DescriptionRecordSize = 58;

void WeedCatalogue();
void SaveDescriptions();
