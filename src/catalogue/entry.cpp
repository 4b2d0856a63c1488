// The catalogue list: one linked list of cart and drive entries reached
// through EntryCursor, and the directory table kept beside it.
#include "catalogue/entry.h"

#include "control/progress.h"
#include "control/state.h"
#include "platform/console.h"

bool IsDriveEntry(const CartEntry& entry) { return entry.Name.At(2) == ':'; }

void CreateCatalogue() {
    State.ListFirst = new CartEntry;
    State.EntryCursor = State.ListFirst;
}

void ClearCatalogue() {
    LogDebug("!! Resetting variables ...");
    CartEntry* entry = State.ListFirst;
    while (entry) {
        CartEntry* next = entry->Next;
        delete entry;
        entry = next;
    }
    State.ListFirst = nullptr;
    State.EntryCursor = nullptr;
}

void ClearDirTable() {
    LogDebug("!! Resetting Dirs ...");
    for (Text& slot : State.DirTable) slot = Text();
}

void AppendEntry() {
    CartEntry* entry = new CartEntry;
    if (!State.ListFirst) {
        State.ListFirst = entry;
    } else {
        CartEntry* last = State.ListFirst;
        while (last->Next) last = last->Next;
        last->Next = entry;
    }
    State.EntryCursor = entry;
}

void SeekEntry(std::int16_t position) {
    CartEntry* remembered = State.EntryCursor;
    State.EntryCursor = State.ListFirst;
    if (position <= 1) return;
    // An empty list has no entry 1 to start from: it holds 0 entries.
    int reached = State.EntryCursor ? 1 : 0;
    while (State.EntryCursor && reached < position && State.EntryCursor->Next) {
        State.EntryCursor = State.EntryCursor->Next;
        ++reached;
    }
    if (reached < position) {
        WriteTextLine("An error has occured in data.  Attempt to seek past extremes");
        WriteTextLine(Text("Please send a letter to the author concerning \"Seek ") + NumberToText(position) +
                      " end at " + NumberToText(reached) + "\"");
        State.EntryCursor = remembered;
    }
}

void RemoveEntry() {
    CartEntry* gone = State.EntryCursor;
    if (!gone) return;
    if (gone == State.ListFirst) {
        State.ListFirst = gone->Next;
        State.EntryCursor = State.ListFirst;
    } else {
        CartEntry* before = State.ListFirst;
        while (before->Next != gone) before = before->Next;
        before->Next = gone->Next;
        State.EntryCursor = before;
    }
    delete gone;
}

bool InCatalogue(std::string_view name, bool isDirectory) {
    Text padded = PadRight(name, 12);
    bool found = false;
    if (isDirectory) {
        for (int i = 0; i < State.DirCount && i < DirTableSize && !found; ++i) found = State.DirTable[i] == padded;
    } else {
        const CartEntry* entry = State.ListFirst;
        for (int i = 0; i < State.EntryCount && entry && !found; ++i, entry = entry->Next)
            found = entry->Name == padded;
    }
    LogDebug(Text("!! Checking if ") + name + " exists in data ... " + (found ? "TRUE" : "FALSE"));
    return found;
}
