// The preview pane's part in the browser: the selected cart's own picture
// beside the browser, read from the preview cache once the selection rests,
// and cartix-preview started in the background, one cart at a time, for the
// pictures still missing: the selected cart's first, then its neighbours'.
// Moving the selection never waits for a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pane.h"

// The switch and where things are, as the browser and the set-up check see
// them.
struct PreviewSettings {
    std::string Switch;  // CARTIX_PREVIEW as set
    bool On = true;  // CARTIX_PREVIEW is not off
    std::string Folder;  // the cache folder; empty when no home is known
    std::string Maker;  // cartix-preview's host path; empty when it is not found
    std::string SecondsSet;  // CARTIX_PREVIEW_SECONDS as set
    bool SecondsValid = true;  // that is a number of seconds cartix-preview takes (above 0, at most 3600)
    std::string Seconds = "4";  // the emulated seconds before the picture is taken
};
PreviewSettings ReadPreviewSettings();

// The browser shows the entry at browser index `index` as selected.
void FollowSelection(std::int16_t index);
// A turn of the browser's wait for a command that found no key waiting:
// takes what the maker finished, shows the selection's picture once it has
// rested, and starts the next picture. Short, so that a key typed meanwhile
// waits for next to nothing.
void PreviewIdle();
// The lines under a picture: the title, type, ROM and RAM sizes and battery
// that the image's header bytes (as the cache keeps them) say.
std::vector<PaneLine> PreviewLines(const std::string& header);
// Stops the maker and forgets everything, as at start.
void ResetPreview();
