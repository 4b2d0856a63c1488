// What the archiver fuzz targets share: PKZIP and PKUNZIP run in-process on
// a scratch drive tree, in the DOS view or as host tools, and the check that
// a run wrote plain files into its working folder and nowhere else.
#pragma once

#include <string>
#include <vector>

int PkunzipMain(int argc, char** argv);
int PkzipMain(int argc, char** argv);

struct ArchiveTree {
    std::string Root;  // holds C (the drive) and OUTSIDE
    std::string Work;  // C/WORK, where the tools run
};

// Lays out the tree once: C/WORK, C/KEEP/K.TXT and an empty OUTSIDE.
ArchiveTree MakeArchiveTree();
// Empties WORK, enters it, and sets the DOS view up or away.
void PrepareRun(const ArchiveTree& tree, bool dosView);
// Runs a tool's main with these arguments (the first is its name).
int RunTool(int (*tool)(int, char**), std::vector<std::string> args);
// Nothing but plain files directly in WORK, no temporary sibling left, and
// the rest of the tree as it was laid out. Returns WORK's file names.
std::vector<std::string> CheckOnlyWorkChanged(const ArchiveTree& tree, bool dosView);
