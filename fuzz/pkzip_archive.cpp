// Fuzzes PKZIP adding a file to a hostile archive: any bytes as X.ZIP, with
// -a or -m, in the DOS view or as a host tool. When PKZIP fails, the archive
// and the loose file are as they were; when it succeeds, the first member of
// the file's name (the one PKUNZIP takes) holds the file, and a moved file
// is gone only then.
#include <strings.h>
#include <zip.h>

#include <cstdint>
#include <string>

#include "archivers.h"
#include "support.h"

namespace {
ArchiveTree Tree;
const std::string Loose = "the loose file, a battery save";

// The content of the first member named A.TXT in any case; false when the
// archive cannot be opened or holds none.
bool FirstMember(const std::string& path, std::string& content) {
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    if (!za) return false;
    bool found = false;
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count && !found; ++i) {
        const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
        if (!name || strcasecmp(name, "A.TXT") != 0) continue;
        found = true;
        zip_file_t* member = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        content.clear();
        char buffer[256];
        zip_int64_t n = 0;
        while (member && (n = zip_fread(member, buffer, sizeof buffer)) > 0)
            content.append(buffer, static_cast<std::size_t>(n));
        if (!member || n < 0) content = "(unreadable)";
        if (member) zip_fclose(member);
    }
    zip_discard(za);
    return found;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tree = MakeArchiveTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    bool dosView = data[0] & 1, move = data[0] & 2;
    PrepareRun(Tree, dosView);
    std::string before(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string archive = Tree.Work + "/X.ZIP", loose = Tree.Work + "/A.TXT";
    WriteHostFile(archive, before);
    WriteHostFile(loose, Loose);
    int status = RunTool(PkzipMain, {"pkzip", move ? "-m" : "-a", "X.ZIP", "A.TXT"});
    CheckOnlyWorkChanged(Tree, dosView);

    std::string after, kept, stored;
    bool looseThere = ReadHostFile(loose, kept);
    Require(ReadHostFile(archive, after), "the archive is gone, exit status " + std::to_string(status));
    if (status == 0 || status == 1) {
        Require(FirstMember(archive, stored), "the new archive holds no A.TXT");
        Require(stored == Loose, "PKUNZIP would take another A.TXT than the one added: " + stored);
        Require(looseThere == !(move && status == 0), "a moved file is where it should not be");
    } else {
        Require(status == 2 || status == 14 || status == 18, "exit status " + std::to_string(status));
        Require(after == before, "a failed run changed the archive");
        Require(looseThere && kept == Loose, "a failed run lost the loose file");
    }
    return 0;
}
