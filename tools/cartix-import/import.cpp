// cartix-import: brings a Game Boy collection (long names, archives, saves
// beside the images) into a folder Cartix catalogues, as 8.3-named archives
// STEM.ZIP holding STEM.GB and the cart's save as STEM.SAV. It works on host
// paths, reads its SOURCEs only and never replaces a file in TARGET.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "collection.h"
#include "files.h"
#include "platform/cartheader.h"
#include "platform/cp437.h"
#include "shortnames.h"
#include "target.h"

namespace {

void Usage(std::ostream& out) {
    out << "Usage: cartix-import [--dry-run] [--names title|file] SOURCE... TARGET\n"
           "\n"
           "Brings Game Boy images (.gb, .gbc, .sgb in any case, loose or as the one image\n"
           "in a .zip) from the SOURCE folders (walked recursively) or files into TARGET\n"
           "(created when missing), each as an archive STEM.ZIP holding STEM.GB and, when a\n"
           "save of the same name (.sav or .srm) lies beside it or in its archive, STEM.SAV.\n"
           "An image counts only when its header holds the Nintendo logo and the right\n"
           "header checksum. An image already in TARGET is left as it is; no file there is\n"
           "ever replaced, and no SOURCE is changed.\n"
           "\n"
           "  --names file   8.3 names made from the file names (the default)\n"
           "  --names title  8.3 names made from the titles in the cart headers\n"
           "  --dry-run      print the table, write nothing\n"
           "\n"
           "Exit status: 0 when every image was imported or already there; 1 when some\n"
           "file was skipped or could not be written; 2 for a bad command line.\n";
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

std::size_t Glyphs(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Cell(const std::string& text, std::size_t width) {
    std::size_t glyphs = Glyphs(text);
    return text + std::string(glyphs < width ? width - glyphs : 0, ' ') + "  ";
}

struct Row {
    std::string Source, ShortName = "-", Title = "-", Type = "-", Save = "-", Result;
};

struct Table {
    std::size_t SourceWidth = 6;
    void Print(const Row& row) const {
        std::string line = Cell(row.Source, SourceWidth) + Cell(row.ShortName, 12) + Cell(row.Title, 16) +
            Cell(row.Type, 20) + Cell(row.Save, 4) + row.Result;
        std::cout << line << "\n" << std::flush;
    }
};

struct Options {
    bool DryRun = false;
    bool TitleNames = false;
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
    std::string message;
    if (!CollectCandidates(options.Sources, skip, candidates, message)) {
        std::cerr << "cartix-import: " << PrintableName(message) << "\n";
        return 2;
    }
    if (!options.DryRun && !MakeFolders(options.Target)) {
        std::cerr << "cartix-import: cannot create " << PrintableName(options.Target) << ": " << std::strerror(errno)
                  << "\n";
        return 2;
    }
    TargetFolder target;
    if (!ReadTarget(options.Target, target)) {
        // Read as empty, it would have every write fail after the retries.
        std::cerr << "cartix-import: cannot read TARGET: " << std::strerror(errno) << "\n";
        return 2;
    }

    Table table;
    for (const Candidate& c : candidates)
        table.SourceWidth = std::max(table.SourceWidth, Glyphs(PrintableName(c.Shown)));
    table.SourceWidth = std::min<std::size_t>(table.SourceWidth, 40);
    table.Print({"Source", "8.3 name", "Title", "Type", "Save", "Result"});

    int imported = 0, already = 0, skipped = 0;
    std::set<std::string> savesUsed;
    for (const Candidate& c : candidates) {
        // A save taken by its image is shown in the image's row.
        if (c.Kind == SaveFile && savesUsed.count(c.Path)) continue;
        LoadedImage loaded = LoadCandidate(c, savesUsed);
        Row row;
        row.Source = PrintableName(c.Shown);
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

        auto key = ImageKey(loaded.Image);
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

        std::string longName = options.TitleNames && !title.empty() ? title : loaded.LongName;
        std::string stem, error;
        WriteOutcome outcome = ArchiveNameTaken;
        // A name taken meanwhile by someone else is given up for the next one.
        for (int attempt = 0; attempt < 100 && outcome == ArchiveNameTaken; ++attempt) {
            stem = ShortStem(longName, target.TakenStems);
            if (stem.empty()) break;
            target.TakenStems.insert(stem);
            outcome = options.DryRun ? ArchiveWritten : WriteCartArchive(target, stem, loaded, error);
        }
        if (outcome != ArchiveWritten) {
            row.Result = "skipped: " + (stem.empty() ? std::string("no 8.3 name left") : PrintableName(error));
            ++skipped;
            table.Print(row);
            continue;
        }
        target.Images.emplace(key, stem + ".ZIP");
        if (loaded.HasSave) target.WithSave.insert(stem + ".ZIP");
        row.ShortName = stem + ".ZIP";
        row.Result = loaded.HasSave ? "imported, save from " + PrintableName(loaded.SaveFrom) : "imported";
        ++imported;
        table.Print(row);
    }

    std::string error;
    if (!options.DryRun && imported > 0 && !SyncTarget(target, error)) {
        std::cerr << "cartix-import: " << error << "\n";
        return 1;
    }
    std::cout << "\n"
              << imported << " imported, " << already << " already there, " << skipped << " skipped"
              << (options.DryRun ? " (dry run: nothing was written)" : "") << "\n";
    return skipped > 0 ? 1 : 0;
}
