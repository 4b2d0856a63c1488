// cartix-import's folders in TARGET: 8.3 names made from the collection's
// folders, numbered among their neighbours, entered where TARGET has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "target.h"

namespace {

using Folders = std::vector<std::vector<std::string>>;

TEST(ImportFolders, NamedAsDosNamesThemAndEnteredWhereThere) {
    TargetTree tree;
    tree.Path = "/target";
    TargetFolder& root = tree.Folders[""];
    root.Exists = true;
    root.Folders = {{"PUZZLE", "puzzle"}, {"RPG~1", "RPG~1"}};
    root.TakenNames = {"GAMEBO~2", "README.TXT"};
    const Folders walked = {{"Game Boy Color"}, {"Game Boy Color", "Mario Land"}, {"Game Boy Pocket"},
                            {"Puzzle"},         {"Puzzle", "Falling Blocks"},     {"RPG~1"},
                            {"Role Playing"},   {"GAME BOY COLOR", "Zelda"}};
    auto placed = PlaceFolders(walked, tree);
    const std::vector<std::string> expected = {
        "GAMEBO~1/",  // its name, numbered
        "GAMEBO~1/MARIOL~1/",
        "GAMEBO~3/",  // GAMEBO~2 is a file's
        "puzzle/",  // there in another case: entered
        "puzzle/FALLIN~1/",
        "RPG~1/",  // a valid 8.3 name as it stands, and there
        "ROLEPL~1/",
        "GAMEBO~1/ZELDA/",  // the same folder to DOS
    };
    for (std::size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(placed[walked[i]], expected[i]) << walked[i].back();
    EXPECT_FALSE(tree.Folders["GAMEBO~3/"].Exists);
    EXPECT_EQ(tree.Folders["GAMEBO~1/MARIOL~1/"].Path, "/target/GAMEBO~1/MARIOL~1");
    EXPECT_TRUE(MakeTargetFolder(tree, "GAMEBO~1/MARIOL~1/", true));
    EXPECT_EQ(tree.Folders["GAMEBO~1/"].Folders.count("MARIOL~1"), 1u);
}

}  // namespace
