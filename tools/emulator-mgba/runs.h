// The private folders mGBA works in: one for each run, all in one per-user
// folder, each with a note of its cart and of the save it started from and
// locked while its run lives. A later run puts back the save that a killed
// run left, when it is newer than the cart's save and that has not changed
// since, and removes the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct RunNote {
    std::string Image;  // host path of the cart image
    std::string Save;  // host path the save is kept in; empty when the run keeps none
    bool Started = false;  // Save was there at the start, of this size and CRC-32
    std::uint64_t StartSize = 0;
    std::uint32_t StartCrc = 0;
};

// $XDG_STATE_HOME/cartix/emulator-mgba, else ~/.local/state/cartix/emulator-mgba.
std::string RunsFolder();

// Sweeps the runs' folder (made, mode 0700, when missing): each left save
// is put back or the folder removed, as RunNote says; a line on standard
// error tells of each save put back, `shown` giving the names it uses.
// False with a message when the folder cannot be made or is not the user's.
bool SweepRuns(const std::function<std::string(const std::string&)>& shown, std::string& error);

// Makes this run's folder with its note and holds its lock. The lock is
// inherited by the children (mGBA, the player), so a killed run stays held
// until they are gone too. False with a message.
bool OpenRun(const RunNote& note, std::string& folder, std::string& error);
// Removes this run's folder and lets its lock go.
void CloseRun(const std::string& folder);
