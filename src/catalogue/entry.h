// The catalogue: the linked list of cart and drive entries with its cursor,
// and the table of directory names kept apart from it.
#pragma once

#include <array>
#include <cstdint>

#include "textui/text.h"

struct CartEntry {
    CountedString<12> Name;  // padded with blanks to 12; "C:" + 10 blanks for a drive
    CountedString<15> SizeText;  // size padded to 9; "ChDrive  " for a drive
    CountedString<19> Description;  // title, or "Invalid"
    CountedString<4> TypeCode;  // "R...", ..., "????"; "...." for a drive
    CartEntry* Next = nullptr;
};

constexpr int DirTableSize = 100;

// The catalogue list, its cursor and count, and the directory table with its
// count: replaced as a whole by every build.
struct CatalogueList {
    CartEntry* ListFirst = nullptr;
    CartEntry* EntryCursor = nullptr;
    std::int16_t EntryCount = 0;
    std::array<Text, DirTableSize> DirTable;  // slot 1 is DirTable[0]
    std::int16_t DirCount = 0;
};

extern CatalogueList Catalogue;

// True when the entry is a drive entry: the second character of Name is ":".
bool IsDriveEntry(const CartEntry& entry);

void ClearCatalogue();
void ClearDirTable();
void AppendEntry();
void SeekEntry(std::int16_t position);
void RemoveEntry();
bool InCatalogue(std::string_view name, bool isDirectory);
// Creates the list with its placeholder entry, as at program start.
void CreateCatalogue();
// Releases every entry and puts the list and the table back as before
// CreateCatalogue.
void ReleaseCatalogue();
