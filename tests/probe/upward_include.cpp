// Never built by the program: the catalogue naming a header of the browser,
// a floor above it, which its include path must not reach.
#include "browser/screen.h"
