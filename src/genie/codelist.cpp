// The chosen Game Genie codes.
#include "genie/codelist.h"

GenieCodeList GenieCodes;
