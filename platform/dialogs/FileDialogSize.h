#pragma once

class QFileDialog;

namespace orvalo {

// Sizes a file dialog (not yet shown) so that each column of its detailed list
// shows whole for typical entries: a camera's file name, a size of four digits and
// two decimals, the longest type text of the files the dialogs offer, a date and
// time in the system's short format. Right after it is shown, the dialog grows by
// what its list lacks, about its own centre, never past the screen's available area.
void SizeToShowEveryColumn(QFileDialog& dialog);

}  // namespace orvalo
