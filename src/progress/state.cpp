// The program-wide state record.
#include "progress/state.h"

ProgramState State;
