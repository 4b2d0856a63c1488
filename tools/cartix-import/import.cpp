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
#include <set>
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

const char* const UsageText =
    "Usage: cartix-import [--dry-run] [--flat] [--verbose] [--names title|file] SOURCE... TARGET\n"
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

enum class Request { Run, Help, Version };

// What the command line asks for.
struct Arguments {
    Request Asked = Request::Run;
    bool DryRun = false;
    bool TitleNames = false;
    bool Flat = false;
    bool Verbose = false;
    std::vector<std::string> Sources;
    std::string Target;
};

// Empty when the command line is sound, else what standard error is to say
// of it. --help and --version end the reading where they stand.
std::string ParseArguments(int argc, char** argv, Arguments& arguments) {
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            arguments.Asked = Request::Help;
            return "";
        } else if (arg == "--version") {
            arguments.Asked = Request::Version;
            return "";
        } else if (arg == "--dry-run" || arg == "-n") {
            arguments.DryRun = true;
        } else if (arg == "--flat") {
            arguments.Flat = true;
        } else if (arg == "--verbose" || arg == "-v") {
            arguments.Verbose = true;
        } else if (arg == "--names" || arg.rfind("--names=", 0) == 0) {
            std::string value = arg == "--names" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(8);
            if (value != "title" && value != "file") return "cartix-import: --names takes title or file\n";
            arguments.TitleNames = value == "title";
        } else {
            return "cartix-import: unknown option " + PrintableName(arg) + "\n" + UsageText;
        }
    }
    if (paths.size() < 2) return UsageText;
    arguments.Target = paths.back();
    paths.pop_back();
    arguments.Sources = paths;
    return "";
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

// An import under way: what the SOURCEs hold, what TARGET holds, and
// where each folder below a SOURCE goes in TARGET.
struct Import {
    std::vector<Candidate> Candidates;
    std::vector<std::vector<std::string>> Folders;
    TargetTree Target;
    std::map<std::vector<std::string>, std::string> Placed;
    std::set<std::string> SavesUsed;  // saves taken by their images
};

// The TARGET folder (its TargetFolder::Shown) a candidate goes to.
std::string TargetFolderOf(const Import& run, const Candidate& c) {
    auto there = run.Placed.find(c.Folder);
    return there == run.Placed.end() ? std::string() : there->second;
}

// Finds the candidates, creates TARGET (unless the run is dry) and reads
// what it holds. Empty when that went well, else what went wrong.
std::string PrepareImport(const Arguments& arguments, Import& run) {
    struct stat st;
    bool targetThere = stat(arguments.Target.c_str(), &st) == 0;
    if (targetThere && !S_ISDIR(st.st_mode)) return PrintableName(arguments.Target) + " is not a folder";
    // TARGET inside a SOURCE folder is not walked: its archives are the
    // import's own output. TARGET equal to a SOURCE is walked as asked.
    std::string skip;
    std::string realTarget = targetThere ? RealPath(arguments.Target) : "";
    for (const std::string& source : arguments.Sources) {
        std::string realSource = RealPath(source);
        if (!realTarget.empty() && !realSource.empty() && StrictlyInside(realTarget, realSource)) skip = realTarget;
    }
    std::string message;
    if (!CollectCandidates(arguments.Sources, skip, run.Candidates, message, &run.Folders))
        return PrintableName(message);
    if (!arguments.DryRun && !MakeFolders(arguments.Target)) {
        int error = errno;
        return "cannot create " + PrintableName(arguments.Target) + ": " + std::strerror(error);
    }
    // SOURCE folders inside TARGET hold the collection, not carts already there.
    std::set<EntryId> sourceFolders;
    for (const std::string& source : arguments.Sources)
        if (stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) sourceFolders.emplace(st.st_dev, st.st_ino);
    // Read as empty, it would have every write fail after the retries.
    if (!ReadTarget(arguments.Target, !arguments.Flat, sourceFolders, run.Target))
        return std::string("cannot read TARGET: ") + std::strerror(errno);
    if (!arguments.Flat) run.Placed = PlaceFolders(run.Folders, run.Target);
    return "";
}

// Columns as wide as the rows to come need, within bounds.
Table TableFor(const Arguments& arguments, const Import& run) {
    Table table;
    for (const Candidate& c : run.Candidates) {
        if (c.Kind == OtherFile && !arguments.Verbose) continue;
        table.SourceWidth = std::max(table.SourceWidth, DisplayWidth(PrintableName(c.Shown)));
        table.NameWidth = std::max(table.NameWidth, DisplayWidth(PrintableName(TargetFolderOf(run, c))) + 12);
    }
    table.SourceWidth = std::min<std::size_t>(table.SourceWidth, 40);
    table.NameWidth = std::min<std::size_t>(table.NameWidth, 30);
    return table;
}

enum class CartOutcome { Imported, AlreadyThere, Skipped };

// Reads an image, archive or save candidate and writes its archive into
// TARGET, unless the image is there already; `row` tells how it went.
CartOutcome ImportCart(const Arguments& arguments, Import& run, const Candidate& c, Row& row) {
    LoadedImage loaded = LoadCandidate(c, run.SavesUsed);
    if (!loaded.Problem.empty()) {
        row.Result = "skipped: " + PrintableName(loaded.Problem);
        return CartOutcome::Skipped;
    }
    CartHeaderBytes header;
    ReadCartHeader(loaded.Image, header);
    std::string title = CartTitle(header);
    row.Title = TitleText(title);
    row.Type = CartTypeName(header.CartType);
    row.Save = loaded.HasSave ? "yes" : "no";

    TargetTree& target = run.Target;
    auto key = ImageKeyOf(loaded.Image);
    if (auto there = target.Images.find(key); there != target.Images.end()) {
        row.ShortName = PrintableName(there->second);
        // A save is never dropped unsaid: one the archive there lacks
        // cannot go in (nothing in TARGET is replaced), so the row says so.
        if (loaded.HasSave && !target.WithSave.count(there->second)) {
            row.Result =
                "skipped: already there without a save; " + PrintableName(loaded.SaveFrom) + " was not imported";
            return CartOutcome::Skipped;
        }
        row.Save = "-";
        row.Result = loaded.HasSave ? "already there (its save kept)" : "already there";
        return CartOutcome::AlreadyThere;
    }

    const std::string where = TargetFolderOf(run, c);
    if (!MakeTargetFolder(target, where, arguments.DryRun)) {
        row.Result = "skipped: " + PrintableName(target.Folders[where].Problem);
        return CartOutcome::Skipped;
    }
    TargetFolder& folder = target.Folders[where];
    std::string longName = arguments.TitleNames && !title.empty() ? title : loaded.LongName;
    std::string stem, error;
    WriteOutcome outcome = ArchiveNameTaken;
    // A name taken meanwhile by someone else is given up for the next one.
    for (int attempt = 0; attempt < 100 && outcome == ArchiveNameTaken; ++attempt) {
        stem = ShortStem(longName, folder.TakenStems);
        if (stem.empty()) break;
        folder.TakenStems.insert(stem);
        outcome = arguments.DryRun ? ArchiveWritten : WriteCartArchive(folder, stem, loaded, error);
    }
    if (outcome != ArchiveWritten) {
        row.Result = "skipped: " + (stem.empty() ? std::string("no 8.3 name left") : PrintableName(error));
        return CartOutcome::Skipped;
    }
    const std::string archive = where + stem + ".ZIP";
    target.Images.emplace(key, archive);
    if (loaded.HasSave) target.WithSave.insert(archive);
    row.ShortName = PrintableName(archive);
    row.Result = loaded.HasSave ? "imported, save from " + PrintableName(loaded.SaveFrom) : "imported";
    if (loaded.SavesFound > 1) row.Result += " (the newest of " + std::to_string(loaded.SavesFound) + ")";
    return CartOutcome::Imported;
}

struct Tally {
    int Imported = 0, Already = 0, Skipped = 0, Others = 0;
};

// One candidate's row of the table, and its count. Files not named as carts
// are counted, and listed only when asked; a save taken by its image is
// shown in the image's row.
void ImportCandidate(const Arguments& arguments, Import& run, const Candidate& c, const Table& table, Tally& tally) {
    Row row;
    row.Source = PrintableName(c.Shown);
    if (c.Kind == OtherFile) {
        ++tally.Others;
        row.Result = "passed over: " + (c.Problem.empty() ? "not named as an image, archive or save" : c.Problem);
        if (arguments.Verbose) table.Print(row);
        return;
    }
    if (c.Kind == SaveFile && run.SavesUsed.count(c.Path)) return;
    switch (ImportCart(arguments, run, c, row)) {
        case CartOutcome::Imported: ++tally.Imported; break;
        case CartOutcome::AlreadyThere: ++tally.Already; break;
        case CartOutcome::Skipped: ++tally.Skipped; break;
    }
    table.Print(row);
}

void PrintSummary(const Arguments& arguments, const Tally& tally) {
    std::cout << "\n"
              << tally.Imported << " imported, " << tally.Already << " already there, " << tally.Skipped << " skipped";
    if (tally.Others > 0)
        std::cout << ", " << Counted(tally.Others, "other file", "other files") << " passed over"
                  << (arguments.Verbose ? "" : " (--verbose lists them)");
    std::cout << (arguments.DryRun ? " (dry run: nothing was written)" : "") << "\n";
}
}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (std::string wrong = ParseArguments(argc, argv, arguments); !wrong.empty()) {
        std::cerr << wrong;
        return 2;
    }
    if (arguments.Asked == Request::Help) {
        std::cout << UsageText;
        return 0;
    }
    if (arguments.Asked == Request::Version) {
        std::cout << "cartix-import " << CARTIX_VERSION << '\n';
        return 0;
    }
    Import run;
    if (std::string problem = PrepareImport(arguments, run); !problem.empty()) {
        std::cerr << "cartix-import: " << problem << "\n";
        return 2;
    }
    const Table table = TableFor(arguments, run);
    table.Print({"Source", "8.3 name", "Title", "Type", "Save", "Result"});
    Tally tally;
    for (const Candidate& c : run.Candidates) ImportCandidate(arguments, run, c, table, tally);
    std::string error;
    if (!arguments.DryRun && tally.Imported > 0 && !SyncTarget(run.Target, error)) {
        std::cerr << "cartix-import: " << error << "\n";
        return 1;
    }
    PrintSummary(arguments, tally);
    return tally.Skipped > 0 ? 1 : 0;
}
