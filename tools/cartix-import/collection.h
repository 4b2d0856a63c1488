// Finding what a collection holds: the files under each SOURCE, in name
// order, and for each Game Boy image (loose, or the one image inside a
// .zip) its bytes, its long name and the battery save of the same name.
// Nothing here ever writes to a SOURCE, and nothing here waits on a FIFO
// or a device put where a file was.
#pragma once

#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Images, archives and saves are candidates, named so by their extension;
// other files are only counted. A folder that cannot be walked is listed too.
enum CandidateKind { LooseImage, ZipArchive, SaveFile, OtherFile, UnwalkedFolder };

// One entry of a SOURCE, before it is read.
struct Candidate {
    std::string Path;  // host path
    std::string Shown;  // for the table: the path below its SOURCE folder
    // The folders between its SOURCE folder and it (long names); empty for
    // the files of a SOURCE folder itself and for a SOURCE named as a file.
    std::vector<std::string> Folder;
    CandidateKind Kind = OtherFile;
    // Save files lying in the same folder (host paths), for the image to
    // pick the one of its own long name from; one list shared by all the
    // folder's candidates (null for a folder that cannot be read).
    std::shared_ptr<const std::vector<std::string>> SavesBeside;
    // Known before reading: no regular file (a FIFO, a device, a dangling
    // link, a link loop, a link to a folder), or a folder that cannot be read.
    std::string Problem;
};

// Every entry under the SOURCE arguments, folders walked recursively in
// name order (ASCII case ignored), each folder's saves after its other files.
// Entries whose names start with a dot are hidden and left out, folder
// links are not followed, and `skipFolder` (a real host path; TARGET when
// it lies inside a SOURCE) is not walked. `folders`, when given, gets every
// folder met below a SOURCE folder (as Candidate::Folder names it), parents
// first. False with a message when a SOURCE is not there or is neither a
// file nor a folder.
bool CollectCandidates(const std::vector<std::string>& sources, const std::string& skipFolder,
                       std::vector<Candidate>& found, std::string& message,
                       std::vector<std::vector<std::string>>* folders = nullptr);

// A candidate read: the image and its save, or why it is no image to take.
struct LoadedImage {
    std::string Problem;  // empty when Image is a checked Game Boy image
    std::string LongName;  // the file name without its extension
    std::string Image;
    std::time_t ImageTime = 0;
    bool HasSave = false;
    std::string Save;
    std::time_t SaveTime = 0;
    std::string SaveFrom;  // the save's file name, or "NAME in the archive"
    int SavesFound = 0;  // of which the newest was taken
};

// Reads a loose image or an archive. Saves of the same long name (beside
// it, .sav or .srm in any case, or members of the archive) are marked in
// `savesUsed` (host paths) so they get no row of their own; when several
// are there, the newest is taken.
LoadedImage LoadCandidate(const Candidate& candidate, std::set<std::string>& savesUsed);

// Opens a host file for reading without blocking on the way, and only when
// it is a regular file (a link to one is followed); the descriptor then
// blocks as usual. -1 with the reason as the import's table says it.
int OpenRegularFile(const std::string& path, std::string& problem);

// The extension rules: .gb, .gbc and .sgb name images; .sav and .srm saves.
bool HasImageExtension(const std::string& name);
bool HasSaveExtension(const std::string& name);
// A name without its last extension ("Tetris (World).gb" -> "Tetris (World)").
std::string StemOf(const std::string& name);
