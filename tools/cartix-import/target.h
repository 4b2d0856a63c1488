// The TARGET folder: which names its folders already use, which images its
// archives already hold, which of its folders each SOURCE folder goes to,
// and writing a new cart archive into it without ever replacing a file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "collection.h"

// One folder of TARGET, as read or as it is to be made.
struct TargetFolder {
    std::string Path;  // host path
    std::string Shown;  // below TARGET, ending in "/" ("" for TARGET itself)
    bool Exists = false;
    std::string Problem;  // why nothing can go in (it cannot be read or made)
    std::set<std::string> TakenStems;  // upper-case, of every entry there
    std::set<std::string> TakenNames;  // upper-case whole names of the entries that are no folder of its own
    std::map<std::string, std::string> Folders;  // upper-case name -> host name, of its real folders
};

using ImageKey = std::pair<std::uint64_t, std::uint32_t>;  // size and CRC-32

// What TARGET already holds: its folders by TargetFolder::Shown, and every
// image its archives (or loose images) hold, by where it lies below TARGET.
struct TargetTree {
    std::string Path;
    std::map<std::string, TargetFolder> Folders;
    std::map<ImageKey, std::string> Images;  // -> "COLOR/TETRIS.ZIP"
    std::set<std::string> WithSave;  // those of the files above whose archive holds the cart's save
};

using EntryId = std::pair<dev_t, ino_t>;

// Reads one folder of TARGET into `tree` (a folder not there yet holds
// nothing). False with errno set when it is there but cannot be read.
bool ReadTargetFolder(TargetTree& tree, const std::string& path, const std::string& shown);
// Reads TARGET and, with `below`, every folder under it that Cartix can
// enter (a real folder, not a link, with a valid 8.3 name), except those in
// `skip` (SOURCE folders inside TARGET), which also take no new carts. A
// folder below that cannot be read keeps its problem. False with errno set
// when TARGET itself is there but cannot be read.
bool ReadTarget(const std::string& path, bool below, const std::set<EntryId>& skip, TargetTree& tree);
// The key an image is known by in `TargetTree::Images`.
ImageKey ImageKeyOf(const std::string& image);

// The TARGET folder (its TargetFolder::Shown) each SOURCE folder goes to,
// by its Candidate::Folder. Each folder's 8.3 name is made from its own long
// name as a stem is, numbered among the folders beside it in the order
// given (long names the same to DOS share one); a folder of that name in
// TARGET is used again, an entry of that name that is no such folder is
// passed by for the next number. Folders not yet in TARGET are added to
// `tree` as not there.
std::map<std::vector<std::string>, std::string> PlaceFolders(const std::vector<std::vector<std::string>>& folders,
                                                             TargetTree& tree);
// Makes the folder `shown` of TARGET and those above it where missing
// (nothing on a dry run); false with its Problem set when it cannot be.
bool MakeTargetFolder(TargetTree& tree, const std::string& shown, bool dryRun);

enum WriteOutcome { ArchiveWritten, ArchiveNameTaken, ArchiveFailed };
// Writes FOLDER/STEM.ZIP holding STEM.GB and, with a save, STEM.SAV (with
// their source times), through a temporary sibling renamed into place only
// when complete and only when no file of that name is there.
WriteOutcome WriteCartArchive(const TargetFolder& folder, const std::string& stem, const LoadedImage& loaded,
                              std::string& error);
// Makes the archives and folders written durable before the import reports them.
bool SyncTarget(const TargetTree& tree, std::string& error);
