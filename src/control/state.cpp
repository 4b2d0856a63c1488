// The one program-wide state record.
#include "control/state.h"

ProgramState State;

void ResetProgramState() {
    CartEntry* entry = State.ListFirst;
    while (entry) {
        CartEntry* next = entry->Next;
        delete entry;
        entry = next;
    }
    State = ProgramState();
}
