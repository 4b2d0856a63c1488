// The battery save: how large a save mGBA keeps for each cart type, where a
// cart's save lies (a link followed to the file it names), and putting a
// new save in place of the old one in one step.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// What mGBA does with a cart's battery save.
enum class SaveKind {
    None,  // no battery: nothing is kept
    NoMemory,  // a battery type whose header gives it no save memory
    NotEmulated,  // a battery type whose save memory mGBA does not emulate
    Kept,  // a save of Size bytes is kept
};

struct SaveRule {
    SaveKind Kind = SaveKind::None;
    std::size_t Size = 0;  // what mGBA writes for the cart: a save as large or larger is whole
};

SaveRule SaveRuleOf(const std::string& rom);

// Where a cart's save lies. Name is the save's name beside the image (as
// found in any case, else the cart's stem with .SAV); Target is the file a
// save is read from and written to: Name itself, or the file that a link
// there names. Target is empty when the name holds no file (a folder) or
// a link whose file lies out of reach.
struct SavePlace {
    std::string Name;
    std::string Target;
    bool Exists = false;  // Target is a file now
    bool OutOfReach = false;  // Name is a link leading out of reach
};

// The save `stem`.SAV in the host folder `folder`. `reach` is the real
// path of the folder a link may lead into; empty allows any.
SavePlace LocateSave(const std::string& folder, const std::string& stem, const std::string& reach);

// The host file `name` in `folder` (a regular file, through links), matched
// as DOS matches names, the exact case first; empty when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name);

std::uint32_t Crc32(const std::string& bytes);
// The mode a new save gets: that of the file it replaces, else 0666 less the umask.
mode_t SaveModeFor(const std::string& target);
// Puts `bytes` in place of the host file `target` in one step: a locked
// temporary sibling, written and flushed, renamed over it. False with errno
// set; the target is then as it was.
bool ReplaceFile(const std::string& target, const std::string& bytes);
