#pragma once

#include <QLoggingCategory>

// The program's log categories. The windows stay silent about what they work
// around (a broken picture shows the fallback, an unplayable sound turns sound
// off, a settings write that fails shows its box); each such failure also writes
// one warning line to standard error through one of these, naming the file and
// the reason, so that hosts and session managers keep it in their journal.
// QT_LOGGING_RULES silences them, for example "orvalo.*=false".

namespace orvalo {

// Picture files that cannot be shown.
Q_DECLARE_LOGGING_CATEGORY(lcPicture)
// Sound files and sound fonts that cannot be played.
Q_DECLARE_LOGGING_CATEGORY(lcSound)
// Settings-file reads and writes that fail.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
// The application itself: signals, windows, the single-instance lock.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

}  // namespace orvalo
