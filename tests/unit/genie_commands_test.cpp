// The browser's "C" and "G" commands act on carts only.
#include "browser/commands.h"
#include "browser/selection.h"
#include "browser_fixture.h"
#include "genie/codelist.h"
#include "genie_fixture.h"

namespace {
class GenieCommands : public BrowserTest {};

TEST_F(GenieCommands, NothingOnADirectoryADriveOrPastTheList) {
    Tree.Write('C', "codes.dat", Scrambled({">< C:", "drive cheats", ">< ..", "dir cheats"}));
    StartOn("");  // any key read would end the script, and the test
    State.StartDir = "C:\\";
    AddDir("..");
    AddCart("TETRIS.ZIP", "32768", "TETRIS");
    AddDrive('C');
    Browser.TotalEntries = static_cast<std::int16_t>(Catalogue.DirCount + Catalogue.EntryCount);
    Browser.TopEntry = 1;
    for (int row : {1, 3, 4}) {
        Browser.CursorRow = static_cast<std::int16_t>(row);
        if (row == 4) --Browser.TotalEntries;  // the list got shorter than the selection
        DoCommand(CmdCheats);
        DoCommand(CmdGenie);
    }
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(GenieCodes.Count, 0);
}
}  // namespace
