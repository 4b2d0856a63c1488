// cartix-import: brings a Game Boy collection (long names, archives, saves
// beside the images, folders) into a folder Cartix catalogues, as 8.3-named
// archives STEM.ZIP holding STEM.GB and the cart's save as STEM.SAV, each
// SOURCE folder as an 8.3-named folder. It works on host paths, reads its
// SOURCEs only and never replaces a file in TARGET.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "collection.h"
#include "files.h"
#include "platform/cartheader.h"
#include "platform/cp437.h"
#include "shortnames.h"
#include "table.h"
#include "target.h"

namespace {

void Usage(std::ostream& out) {
    out << "Usage: cartix-import [--dry-run] [--flat] [--verbose] [--names title|file] SOURCE... TARGET\n"
           "\n"
           "Brings Game Boy images (.gb, .gbc, .sgb in any case, loose or as the one image\n"
           "in a .zip) from the SOURCE folders (walked recursively) or files into TARGET\n"
           "(created when missing), each as an archive STEM.ZIP holding STEM.GB and, when a\n"
           "save of the same name (.sav or .srm) lies beside it or in its archive, STEM.SAV.\n"
           "Each folder below a SOURCE becomes a folder of TARGET with an 8.3 name.\n"
           "An image counts only when its header holds the Nintendo logo and the right\n"
           "header checksum. An image already in TARGET is left as it is; no file there is\n"
           "ever replaced, and no SOURCE is changed. The table lists images, archives and\n"
           "saves; other files are only counted.\n"
           "\n"
           "  --names file   8.3 names made from the file names (the default)\n"
           "  --names title  8.3 names made from the titles in the cart headers\n"
           "  --flat         every cart into TARGET itself, no folders\n"
           "  --verbose      list the other files too\n"
           "  --dry-run      print the table, write nothing\n"
           "\n"
           "Exit status: 0 when every image, archive and save listed was imported or\n"
           "already there; 1 when one was skipped or could not be written; 2 for a bad\n"
           "command line or a TARGET that cannot be created or read.\n";
}

// A header title (code page 437 bytes) as UTF-8.
std::string TitleText(const std::string& title) {
    std::string text;
    for (unsigned char c : title) {
        char utf8[4];
        text.append(utf8, EncodeUtf8(Cp437Glyph(c), utf8));
    }
    return text;
}

struct Row {
    std::string Source, ShortName = "-", Title = "-", Type = "-", Save = "-", Result;
};

// Widths in cells. The type names the format gives fit but the longest
// (MBC7+SENSOR+RUMBLE+RAM+BATTERY), which is cut; an 8.3 path too long
// for its column keeps its end, the archive's name.
struct Table {
    std::size_t SourceWidth = 6, NameWidth = 12;
    static constexpr std::size_t TitleWidth = 16, TypeWidth = 23, SaveWidth = 4;
    void Print(const Row& row) const {
        std::string line = FitCell(row.Source, SourceWidth) + "  " + FitCell(row.ShortName, NameWidth, true) + "  " +
            FitCell(row.Title, TitleWidth) + "  " + FitCell(row.Type, TypeWidth) + "  " + FitCell(row.Save, SaveWidth) +
            "  " + row.Result;
        std::cout << line << "\n" << std::flush;
    }
};

struct Options {
    bool DryRun = false;
    bool TitleNames = false;
    bool Flat = false;
    bool Verbose = false;
    std::vector<std::string> Sources;
    std::string Target;
};

// 0 when the command line is sound, 2 after a message, -1 after --help.
int ReadOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage(std::cout);
            return -1;
        } else if (arg == "--version") {
            std::cout << "cartix-import " << CARTIX_VERSION << '\n';
            return -1;
        } else if (arg == "--dry-run" || arg == "-n") {
            options.DryRun = true;
        } else if (arg == "--flat") {
            options.Flat = true;
        } else if (arg == "--verbose" || arg == "-v") {
            options.Verbose = true;
        } else if (arg == "--names" || arg.rfind("--names=", 0) == 0) {
            std::string value = arg == "--names" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(8);
            if (value != "title" && value != "file") {
                std::cerr << "cartix-import: --names takes title or file\n";
                return 2;
            }
            options.TitleNames = value == "title";
        } else {
            std::cerr << "cartix-import: unknown option " << PrintableName(arg) << "\n";
            Usage(std::cerr);
            return 2;
        }
    }
    if (paths.size() < 2) {
        Usage(std::cerr);
        return 2;
    }
    options.Target = paths.back();
    paths.pop_back();
    options.Sources = paths;
    return 0;
}

// Creates TARGET and the folders above it; false with errno set.
bool MakeFolders(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
    std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return "";
    std::string result = real;
    free(real);
    return result;
}

// True when `inner` lies strictly inside `outer` (both real paths).
bool StrictlyInside(const std::string& inner, const std::string& outer) {
    if (inner.size() <= outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
    return outer == "/" || inner[outer.size()] == '/';
}

std::string Counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = ReadOptions(argc, argv, options); status != 0) return status < 0 ? 0 : status;

    struct stat st;
    bool targetThere = stat(options.Target.c_str(), &st) == 0;
    if (targetThere && !S_ISDIR(st.st_mode)) {
        std::cerr << "cartix-import: " << PrintableName(options.Target) << " is not a folder\n";
        return 2;
    }
    // TARGET inside a SOURCE folder is not walked: its archives are the
    // import's own output. TARGET equal to a SOURCE is walked as asked.
    std::string skip;
    std::string realTarget = targetThere ? RealPath(options.Target) : "";
    for (const std::string& source : options.Sources) {
        std::string realSource = RealPath(source);
        if (!realTarget.empty() && !realSource.empty() && StrictlyInside(realTarget, realSource)) skip = realTarget;
    }
    std::vector<Candidate> candidates;
    std::vector<std::vector<std::string>> folders;
    std::string message;
    if (!CollectCandidates(options.Sources, skip, candidates, message, &folders)) {
        std::cerr << "cartix-import: " << PrintableName(message) << "\n";
        return 2;
    }
    if (!options.DryRun && !MakeFolders(options.Target)) {
        std::cerr << "cartix-import: cannot create " << PrintableName(options.Target) << ": " << std::strerror(errno)
                  << "\n";
        return 2;
    }
    // SOURCE folders inside TARGET hold the collection, not carts already there.
    std::set<EntryId> sourceFolders;
    for (const std::string& source : options.Sources)
        if (stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) sourceFolders.emplace(st.st_dev, st.st_ino);
    TargetTree target;
    if (!ReadTarget(options.Target, !options.Flat, sourceFolders, target)) {
        // Read as empty, it would have every write fail after the retries.
        std::cerr << "cartix-import: cannot read TARGET: " << std::strerror(errno) << "\n";
        return 2;
    }
    std::map<std::vector<std::string>, std::string> placed;
    if (!options.Flat) placed = PlaceFolders(folders, target);
    auto folderOf = [&](const Candidate& c) {
        auto there = placed.find(c.Folder);
        return there == placed.end() ? std::string() : there->second;
    };

    Table table;
    for (const Candidate& c : candidates) {
        if (c.Kind == OtherFile && !options.Verbose) continue;
        table.SourceWidth = std::max(table.SourceWidth, DisplayWidth(PrintableName(c.Shown)));
        table.NameWidth = std::max(table.NameWidth, DisplayWidth(PrintableName(folderOf(c))) + 12);
    }
    table.SourceWidth = std::min<std::size_t>(table.SourceWidth, 40);
    table.NameWidth = std::min<std::size_t>(table.NameWidth, 30);
    table.Print({"Source", "8.3 name", "Title", "Type", "Save", "Result"});

    int imported = 0, already = 0, skipped = 0, others = 0;
    std::set<std::string> savesUsed;
    for (const Candidate& c : candidates) {
        Row row;
        row.Source = PrintableName(c.Shown);
        // Files not named as carts are counted, and listed only when asked.
        if (c.Kind == OtherFile) {
            ++others;
            row.Result = "passed over: " + (c.Problem.empty() ? "not named as an image, archive or save" : c.Problem);
            if (options.Verbose) table.Print(row);
            continue;
        }
        // A save taken by its image is shown in the image's row.
        if (c.Kind == SaveFile && savesUsed.count(c.Path)) continue;
        LoadedImage loaded = LoadCandidate(c, savesUsed);
        if (!loaded.Problem.empty()) {
            row.Result = "skipped: " + PrintableName(loaded.Problem);
            ++skipped;
            table.Print(row);
            continue;
        }
        CartHeaderBytes header;
        ReadCartHeader(loaded.Image, header);
        std::string title = CartTitle(header);
        row.Title = TitleText(title);
        row.Type = CartTypeName(header.CartType);
        row.Save = loaded.HasSave ? "yes" : "no";

        auto key = ImageKeyOf(loaded.Image);
        if (auto there = target.Images.find(key); there != target.Images.end()) {
            row.ShortName = PrintableName(there->second);
            // A save is never dropped unsaid: one the archive there lacks
            // cannot go in (nothing in TARGET is replaced), so the row says so.
            if (loaded.HasSave && !target.WithSave.count(there->second)) {
                row.Result =
                    "skipped: already there without a save; " + PrintableName(loaded.SaveFrom) + " was not imported";
                ++skipped;
            } else {
                row.Save = "-";
                row.Result = loaded.HasSave ? "already there (its save kept)" : "already there";
                ++already;
            }
            table.Print(row);
            continue;
        }

        const std::string where = folderOf(c);
        if (!MakeTargetFolder(target, where, options.DryRun)) {
            row.Result = "skipped: " + PrintableName(target.Folders[where].Problem);
            ++skipped;
            table.Print(row);
            continue;
        }
        TargetFolder& folder = target.Folders[where];
        std::string longName = options.TitleNames && !title.empty() ? title : loaded.LongName;
        std::string stem, error;
        WriteOutcome outcome = ArchiveNameTaken;
        // A name taken meanwhile by someone else is given up for the next one.
        for (int attempt = 0; attempt < 100 && outcome == ArchiveNameTaken; ++attempt) {
            stem = ShortStem(longName, folder.TakenStems);
            if (stem.empty()) break;
            folder.TakenStems.insert(stem);
            outcome = options.DryRun ? ArchiveWritten : WriteCartArchive(folder, stem, loaded, error);
        }
        if (outcome != ArchiveWritten) {
            row.Result = "skipped: " + (stem.empty() ? std::string("no 8.3 name left") : PrintableName(error));
            ++skipped;
            table.Print(row);
            continue;
        }
        const std::string archive = where + stem + ".ZIP";
        target.Images.emplace(key, archive);
        if (loaded.HasSave) target.WithSave.insert(archive);
        row.ShortName = PrintableName(archive);
        row.Result = loaded.HasSave ? "imported, save from " + PrintableName(loaded.SaveFrom) : "imported";
        if (loaded.SavesFound > 1) row.Result += " (the newest of " + std::to_string(loaded.SavesFound) + ")";
        ++imported;
        table.Print(row);
    }

    std::string error;
    if (!options.DryRun && imported > 0 && !SyncTarget(target, error)) {
        std::cerr << "cartix-import: " << error << "\n";
        return 1;
    }
    std::cout << "\n" << imported << " imported, " << already << " already there, " << skipped << " skipped";
    if (others > 0)
        std::cout << ", " << Counted(others, "other file", "other files") << " passed over"
                  << (options.Verbose ? "" : " (--verbose lists them)");
    std::cout << (options.DryRun ? " (dry run: nothing was written)" : "") << "\n";
    return skipped > 0 ? 1 : 0;
}
