// Fuzzes cartix-import's reading of a collection: any bytes as a loose image
// or as a .zip in a SOURCE folder, with or without a save beside it, brought
// into a TARGET that may already hold an archive. Only an image whose header
// passes the check is taken, and from a zip only its one image; its 8.3 stem
// is one Cartix can list; the archive written holds exactly that image and
// its save; nothing in SOURCE changes, nothing already in TARGET is
// replaced, and nothing is written anywhere but TARGET.
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "collection.h"
#include "platform/cartheader.h"
#include "shortnames.h"
#include "support.h"
#include "target.h"

namespace {
std::string Root;
const char* const OldArchive = "an archive that was there before";
const char* const SaveBytes = "a battery save";

// The members of an archive, each as its name and its bytes. Strict: the
// archive is checked whole and every member must read; else members that
// do not read, or that claim more bytes than any cart holds, are left out.
bool ReadArchive(const std::string& path, std::vector<std::pair<std::string, std::string>>& members, bool strict) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | (strict ? ZIP_CHECKCONS : 0), &code);
    if (!archive) return false;
    bool ok = true;
    for (zip_int64_t i = 0; ok && i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        bool read = file && zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_NAME) && (strict || !(st.valid & ZIP_STAT_SIZE) || st.size <= LargestCartImage);
        std::string bytes;
        char buffer[65536];
        zip_int64_t n = 0;
        while (read && (n = zip_fread(file, buffer, sizeof buffer)) > 0 && bytes.size() <= LargestCartImage)
            bytes.append(buffer, static_cast<std::size_t>(n));
        read = read && n == 0;
        if (file) zip_fclose(file);
        if (read) members.emplace_back(st.name, bytes);
        else ok = !strict;
    }
    zip_close(archive);
    return ok;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Root = ScratchFolder();
    QuietStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte: bit 0 a zip or a loose image, bit 1 stems from titles
    // or from file names, bit 2 a save beside it, bit 3 TARGET already
    // holding an archive of the name the file would get.
    const bool zip = data[0] & 1, titles = data[0] & 2, saveBeside = data[0] & 4, taken = data[0] & 8;
    const std::string source = Root + "/SRC", target = Root + "/TGT";
    EmptyFolder(Root);
    for (const std::string& folder : {source, target, Root + "/OUTSIDE"}) MakeFolder(folder);
    WriteHostFile(source + (zip ? "/Cart.zip" : "/Cart.gb"),
                  std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (saveBeside) WriteHostFile(source + "/Cart.sav", SaveBytes);
    if (taken) WriteHostFile(target + "/CART.ZIP", OldArchive);
    const std::vector<std::string> sourceBefore = ListTree(source);

    std::vector<Candidate> candidates;
    std::string message;
    Require(CollectCandidates({source}, target, candidates, message), message);
    TargetTree tree;
    ReadTarget(target, false, {}, tree);
    TargetFolder& folder = tree.Folders[""];
    std::set<std::string> savesUsed;
    std::vector<std::string> written;
    for (const Candidate& c : candidates) {
        LoadedImage loaded = LoadCandidate(c, savesUsed);
        if (!loaded.Problem.empty()) continue;
        Require(CheckCartHeader(loaded.Image) == HeaderOk, "an image taken whose header fails the check");
        Require(loaded.Image.size() <= LargestCartImage, "an image taken larger than any cart");
        // From a zip: its one member named as an image that is one.
        std::vector<std::pair<std::string, std::string>> inZip;
        if (zip && ReadArchive(c.Path, inZip, false)) {
            int images = 0;
            for (const auto& [name, bytes] : inZip) {
                std::string base = name.substr(name.find_last_of('/') + 1);
                if (HasImageExtension(base) && bytes.size() <= LargestCartImage && CheckCartHeader(bytes) == HeaderOk) {
                    ++images;
                    Require(bytes == loaded.Image, "the image taken is not the archive's image");
                }
            }
            Require(images == 1, "an image taken from a zip holding " + std::to_string(images));
        }
        CartHeaderBytes header;
        ReadCartHeader(loaded.Image, header);
        std::string longName = titles ? CartTitle(header) : loaded.LongName;
        std::string stem = ShortStem(longName.empty() ? loaded.LongName : longName, folder.TakenStems);
        Require(IsShortStem(stem), "a stem Cartix cannot list: " + stem);
        std::string error;
        if (WriteCartArchive(folder, stem, loaded, error) != ArchiveWritten) continue;
        folder.TakenStems.insert(stem);
        written.push_back(stem + ".ZIP");

        std::vector<std::pair<std::string, std::string>> members;
        Require(ReadArchive(target + "/" + stem + ".ZIP", members, true), "the archive written does not read back");
        std::vector<std::pair<std::string, std::string>> expected = {{stem + ".GB", loaded.Image}};
        if (loaded.HasSave) expected.emplace_back(stem + ".SAV", loaded.Save);
        Require(members == expected, "the archive written holds other than the image and its save");
    }

    Require(ListTree(source) == sourceBefore, "SOURCE changed");
    std::vector<std::string> targetExpected;
    for (const std::string& name : written) targetExpected.push_back("f " + name);
    if (taken) targetExpected.push_back("f CART.ZIP");
    std::sort(targetExpected.begin(), targetExpected.end());
    Require(ListTree(target) == targetExpected, "TARGET holds other than the archives written");
    Require(ListTree(Root + "/OUTSIDE").empty(), "written beside TARGET");
    std::string old;
    Require(!taken || (ReadHostFile(target + "/CART.ZIP", old) && old == OldArchive),
            "an archive in TARGET was replaced");
    std::vector<std::string> top = ListTree(Root);
    for (const std::string& entry : top) {
        std::string path = entry.substr(2);
        Require(path.rfind("SRC", 0) == 0 || path.rfind("TGT", 0) == 0 || path.rfind("OUTSIDE", 0) == 0,
                "written outside TARGET: " + path);
    }
    return 0;
}
