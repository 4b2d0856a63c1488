// 8.3 stems for long file names and cart titles, made the way DOS makes
// short names, so that every imported cart is a name Cartix can list.
#pragma once

#include <set>
#include <string>
#include <string_view>

// True when `name` already is a valid 8.3 stem: up to eight characters
// that DOS allows in a name, no dot, plain ASCII, and no device name.
bool IsShortStem(std::string_view name);
// The characters a "~N" stem is made of: blanks and dots dropped, every
// character DOS forbids turned into "_", each non-ASCII character (a whole
// UTF-8 sequence, or a stray byte) into one "_", letters upper-cased.
std::string ShortNameBasis(std::string_view longName);
// The stem for `longName`, upper-case, not among `taken` (upper-case stems):
// the name itself when it is a valid 8.3 stem that is free, else the first
// six characters of its basis and "~1", "~2", ... (fewer characters once the
// number grows). Empty only when every number is taken.
std::string ShortStem(std::string_view longName, const std::set<std::string>& taken);
