// Where the preview pane lies on a terminal of a given size.
#include "platform/pane.h"

#include "platform/console.h"

PaneShape PaneShapeFor(int columns, int rows) {
    if (rows < ScreenRows || columns < ScreenColumns) return {};
    if (columns - ScreenColumns >= PaneMinimumColumns) return {ScreenColumns, 0, columns - ScreenColumns, rows};
    if (rows - ScreenRows >= PaneMinimumRows) return {0, ScreenRows, columns, rows - ScreenRows};
    return {};
}

void ClearPane() { ShowPane({}, {}); }
