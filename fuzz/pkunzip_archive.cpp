// Fuzzes PKUNZIP on hostile archives: any bytes as X.ZIP, extracted whole,
// in the DOS view or as a host tool. Whatever the members are called or
// claim to hold, only plain files land, and only in the working folder.
#include <cstdint>
#include <string>

#include "archivers.h"
#include "support.h"

namespace {
ArchiveTree Tree;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tree = MakeArchiveTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    bool dosView = data[0] & 1;
    PrepareRun(Tree, dosView);
    WriteHostFile(Tree.Work + "/X.ZIP", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    int status = RunTool(PkunzipMain, {"pkunzip", "X.ZIP"});
    Require(status == 0 || status == 1 || status == 3 || status == 11 || status == 50,
            "exit status " + std::to_string(status));
    CheckOnlyWorkChanged(Tree, dosView);
    return 0;
}
