// The pickers' list view and its keys.
#include "textui/pickerview.h"

#include "platform/keys.h"

namespace {
// A page is one row less than the rows shown, so that the entry at the edge
// stays in sight.
constexpr int PickerPage = PickerRows - 1;
}  // namespace

int CurrentEntry(const PickerView& view) { return view.Top + view.Cursor - 1; }

void MovePickerView(PickerView& view, std::uint8_t scan, int count) {
    const int current = CurrentEntry(view);
    switch (scan) {
        case ScanUp:
            if (view.Cursor > 1) --view.Cursor;
            else if (view.Top > 1) --view.Top;
            break;
        case ScanDown:
            if (current >= count) break;
            if (view.Cursor < PickerRows) ++view.Cursor;
            else ++view.Top;
            break;
        case ScanPageUp:
            if (view.Top - PickerPage >= 1) {
                view.Top -= PickerPage;
            } else {
                view.Top = 1;
                view.Cursor = 1;
            }
            break;
        case ScanPageDown:
            if (current >= count) break;
            if (current + PickerPage <= count) {
                view.Top += PickerPage;
            } else if (count - view.Top + 1 <= PickerRows) {
                view.Cursor = count - view.Top + 1;
            } else {
                view.Top = count - PickerRows + 1;
                view.Cursor = PickerRows;
            }
            break;
        default: break;
    }
}
