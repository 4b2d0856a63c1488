// The one program-wide state record.
#include "control/state.h"

#include "platform/exec.h"
#include "textui/mouse.h"

ProgramState State;

void ResetProgramState() {
    CartEntry* entry = State.ListFirst;
    while (entry) {
        CartEntry* next = entry->Next;
        delete entry;
        entry = next;
    }
    State = ProgramState();
    // The state the mouse layer and the program runner keep of their own.
    MouseState = MouseStateRecord{};
    ResetChildPrograms();
}
