// Running the archivers in-process on a scratch tree, and checking where
// they wrote.
#include "archivers.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/dos.h"
#include "support.h"

namespace {
// Written by MakeArchiveTree and compared by CheckOnlyWorkChanged, so an overwrite that keeps
// K.TXT's name still shows.
const char* const KeptText = "a file beside the working folder";
}

ArchiveTree MakeArchiveTree() {
    ArchiveTree tree;
    tree.Root = ScratchFolder();
    tree.Work = tree.Root + "/C/WORK";
    for (const char* folder : {"/C", "/C/WORK", "/C/KEEP", "/OUTSIDE"}) MakeFolder(tree.Root + folder);
    WriteHostFile(tree.Root + "/C/KEEP/K.TXT", KeptText);
    QuietStandardOutput();
    return tree;
}

void PrepareRun(const ArchiveTree& tree, bool dosView) {
    EmptyFolder(tree.Work);
    // Entered afresh on each call, since the working directory belongs to the whole process and
    // the tools run inside it.
    Require(chdir(tree.Work.c_str()) == 0, "cannot enter " + tree.Work);
    if (dosView) setenv("CARTIX_DRIVES", ("C=" + tree.Root + "/C").c_str(), 1);
    else unsetenv("CARTIX_DRIVES");
}

int RunTool(int (*tool)(int, char**), std::vector<std::string> args) {
    // The pointers borrow from args, the by-value copy, so a tool may write into its arguments
    // without touching the caller's strings.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // Ends argv as main expects; argc, taken from args, does not count it.
    argv.push_back(nullptr);
    int status = tool(static_cast<int>(args.size()), argv.data());
    return status;
}

std::vector<std::string> CheckOnlyWorkChanged(const ArchiveTree& tree, bool dosView) {
    std::vector<std::string> names;
    std::vector<std::string> rest;
    for (const std::string& entry : ListTree(tree.Root)) {
        // An entry is a type letter, a space and a path: "f C/WORK/A.TXT" matches here and leaves
        // "A.TXT" from offset 9. "d C/WORK" has no final slash, so it goes to rest.
        if (entry.compare(1, 8, " C/WORK/") != 0) {
            rest.push_back(entry);
            continue;
        }
        std::string name = entry.substr(9);
        Require(entry[0] == 'f', "something other than a plain file was made: " + entry);
        Require(name.find('/') == std::string::npos, "written outside the working folder: " + entry);
        Require(name.rfind(".cartix-tmp", 0) != 0, "a temporary sibling was left: " + entry);
        if (dosView) Require(ValidDosName(name), "a name DOS cannot hold was written: " + entry);
        names.push_back(name);
    }
    // Compared whole and in order, so an added, missing or retyped entry fails.
    std::vector<std::string> laidOut = {"d C", "d C/KEEP", "d C/WORK", "d OUTSIDE", "f C/KEEP/K.TXT"};
    Require(rest == laidOut, "the tree outside the working folder changed");
    std::string kept;
    // The listing carries no contents, so K.TXT is read back as well.
    Require(ReadHostFile(tree.Root + "/C/KEEP/K.TXT", kept) && kept == KeptText,
            "a file beside the working folder changed");
    return names;
}
