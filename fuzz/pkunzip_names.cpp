// Fuzzes PKUNZIP's checks of member names: well-formed archives whose
// members carry any names (two dots, absolute and drive names, control
// bytes, folders, device names) and any Unix file types, extracted in the
// DOS view or as a host tool. Only plain files land, only in the working
// folder, and every member either lands or is reported.
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archivers.h"
#include "support.h"

namespace {
ArchiveTree Tree;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tree = MakeArchiveTree();
    return 0;
}

// The first byte holds the switches; the rest are member names, each ended
// by a NUL and followed by one byte of its Unix file type.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    bool dosView = data[0] & 1;
    PrepareRun(Tree, dosView);
    std::string archive = Tree.Work + "/X.ZIP";
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    Require(za != nullptr, "cannot make an archive");
    static const unsigned Types[4] = {S_IFREG, S_IFLNK, S_IFDIR, 0};
    std::size_t i = 1;
    int members = 0;
    while (i < size && members < 16) {
        std::string name;
        while (i < size && data[i] != 0) name += static_cast<char>(data[i++]);
        ++i;
        unsigned type = i < size ? Types[data[i++] & 3] : S_IFREG;
        if (name.empty()) continue;
        zip_source_t* content = zip_source_buffer(za, "member", 6, 0);
        zip_int64_t index = zip_file_add(za, name.c_str(), content, ZIP_FL_ENC_RAW);
        if (index < 0) {
            zip_source_free(content);
            continue;
        }
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, (type | 0644) << 16);
        ++members;
    }
    if (members == 0) {
        zip_discard(za);
        return 0;
    }
    Require(zip_close(za) == 0, "cannot write an archive");
    int status = RunTool(PkunzipMain, {"pkunzip", "X.ZIP"});
    std::vector<std::string> names = CheckOnlyWorkChanged(Tree, dosView);
    Require(status == 0 || status == 1, "exit status " + std::to_string(status));
    // Every member that did not land was skipped or refused, and said so.
    Require(status == 1 || static_cast<int>(names.size()) == members + 1, "a member vanished without a word");
    return 0;
}
