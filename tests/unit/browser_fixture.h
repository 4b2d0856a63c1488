// Browser tests: a catalogue filled by hand, as a build would leave it.
#pragma once

#include <string>

#include "catalogue/entry.h"
#include "support/unit.h"
#include "textui/text.h"

// Fills the shared Catalogue by hand, so that the list and listing code can run without a disk
// scan. AddCart and AddDrive append a record, fill it through EntryCursor and then raise
// EntryCount; AddDir does the same with DirTable. Names are padded to 12 cells and sizes to 9, the
// widths the list rows show.
class BrowserTest : public DosTest {
protected:
    void AddDir(const std::string& name) {
        Catalogue.DirTable[Catalogue.DirCount] = PadRight(name, 12);
        ++Catalogue.DirCount;
    }
    void AddCart(const std::string& name, const std::string& size, const std::string& title,
                 const std::string& type = "R...") {
        AppendEntry();
        Catalogue.EntryCursor->Name = PadRight(name, 12);
        Catalogue.EntryCursor->SizeText = PadRight(size, 9);
        Catalogue.EntryCursor->Description = title;
        Catalogue.EntryCursor->TypeCode = type;
        ++Catalogue.EntryCount;
    }
    void AddDrive(char letter) {
        AppendEntry();
        // Letter, colon and ten blanks give the full 12 cells of a name.
        Text drive = Text(std::string(1, letter)) + ":" + Blanks(10);
        Catalogue.EntryCursor->Name = drive;
        Catalogue.EntryCursor->SizeText = "ChDrive  ";
        Catalogue.EntryCursor->Description = drive;
        Catalogue.EntryCursor->TypeCode = "....";
        ++Catalogue.EntryCount;
    }
    // n carts named CART1.ZIP, CART2.ZIP, ...
    void AddCarts(int n) {
        for (int i = 1; i <= n; ++i)
            AddCart("CART" + std::to_string(i) + ".ZIP", "32768", "TITLE " + std::to_string(i));
    }
    // The glyphs of a row from a column, `count` cells.
    std::string Cells(int row, int column, int count) const {
        // Columns count from 1 and string offsets from 0, so column 2 starts at offset 1.
        return ScreenRow(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count));
    }
};
