// The catalogue list: one linked list of cart and drive entries reached
// through EntryCursor, and the directory table kept beside it.
#include "catalogue/entry.h"

#include "platform/console.h"
#include "progress/progress.h"

// Keeps a linked list of entries with one shared cursor, and looks names up in it or in the
// directory table. CreateCatalogue puts one entry in place; AppendEntry, SeekEntry and RemoveEntry
// then move the cursor that marks the current entry. None of them updates EntryCount or DirCount,
// yet InCatalogue is bounded by both, so whatever fills the list must keep the counts in step.
CatalogueList Catalogue;

bool IsDriveEntry(const CartEntry& entry) { return entry.Name.At(2) == ':'; }

void CreateCatalogue() {
    Catalogue.ListFirst = new CartEntry;
    Catalogue.EntryCursor = Catalogue.ListFirst;
}

namespace {
void DeleteEntries() {
    CartEntry* entry = Catalogue.ListFirst;
    while (entry) {
        // Next is read before the delete, since the entry's memory is gone afterwards.
        CartEntry* next = entry->Next;
        delete entry;
        entry = next;
    }
    Catalogue.ListFirst = nullptr;
    Catalogue.EntryCursor = nullptr;
}
}  // namespace

void ClearCatalogue() {
    LogDebug("!! Resetting variables ...");
    DeleteEntries();
}

void ReleaseCatalogue() {
    DeleteEntries();
    Catalogue = CatalogueList();
}

void ClearDirTable() {
    LogDebug("!! Resetting Dirs ...");
    for (Text& slot : Catalogue.DirTable) slot = Text();
}

void AppendEntry() {
    CartEntry* entry = new CartEntry;
    if (!Catalogue.ListFirst) {
        Catalogue.ListFirst = entry;
    } else {
        CartEntry* last = Catalogue.ListFirst;
        while (last->Next) last = last->Next;
        last->Next = entry;
    }
    Catalogue.EntryCursor = entry;
}

// Positions count from 1, and anything lower also lands on the first entry. With 3 entries,
// position 5 stops at reached = 3, prints the message and puts the cursor back where it was.
void SeekEntry(std::int16_t position) {
    CartEntry* remembered = Catalogue.EntryCursor;
    Catalogue.EntryCursor = Catalogue.ListFirst;
    if (position <= 1) return;
    // An empty list has no entry 1 to start from: it holds 0 entries.
    int reached = Catalogue.EntryCursor ? 1 : 0;
    while (Catalogue.EntryCursor && reached < position && Catalogue.EntryCursor->Next) {
        Catalogue.EntryCursor = Catalogue.EntryCursor->Next;
        ++reached;
    }
    if (reached < position) {
        WriteTextLine("An error has occured in data.  Attempt to seek past extremes");
        WriteTextLine(Text("Please send a letter to the author concerning \"Seek ") + NumberToText(position) +
                      " end at " + NumberToText(reached) + "\"");
        Catalogue.EntryCursor = remembered;
    }
}

// The cursor moves to the entry before the removed one, or to the new first entry when the head
// goes; removing the sole entry leaves both pointers null.
void RemoveEntry() {
    CartEntry* gone = Catalogue.EntryCursor;
    if (!gone) return;
    if (gone == Catalogue.ListFirst) {
        Catalogue.ListFirst = gone->Next;
        Catalogue.EntryCursor = Catalogue.ListFirst;
    } else {
        CartEntry* before = Catalogue.ListFirst;
        while (before->Next != gone) before = before->Next;
        before->Next = gone->Next;
        Catalogue.EntryCursor = before;
    }
    delete gone;
}

bool InCatalogue(std::string_view name, bool isDirectory) {
    // Entry names are stored padded to 12, so the name sought needs the same blanks to match.
    Text padded = PadRight(name, 12);
    bool found = false;
    if (isDirectory) {
        for (int i = 0; i < Catalogue.DirCount && i < DirTableSize && !found; ++i)
            found = Catalogue.DirTable[i] == padded;
    } else {
        const CartEntry* entry = Catalogue.ListFirst;
        for (int i = 0; i < Catalogue.EntryCount && entry && !found; ++i, entry = entry->Next)
            found = entry->Name == padded;
    }
    LogDebug(Text("!! Checking if ") + name + " exists in data ... " + (found ? "TRUE" : "FALSE"));
    return found;
}
