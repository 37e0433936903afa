#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

namespace orvalo {

// One entry of a file dialog's filter: the text shown and the lower-case
// extensions of the files it lists.
struct FilterEntry {
  QString description;
  QStringList extensions;
};

// A filter in the file dialogs' notation ("description|*.a;*.b|..."): first
// `allDescription` listing the extensions of every entry, then the entries in
// their order.
QString KindsFilter(const QString& allDescription, std::span<const FilterEntry> entries);

// The picture dialog's filter: "All pictures", then one entry per kind the show
// reads, "name (*.usual)" ("jpeg (*.jpg)", "bitmap (*.bmp)", "png (*.png)", ...).
QString PictureFilter();

// The sound dialog's filter: "All sound files", then one entry per kind played,
// WAV and MIDI together under the one entry "wav (*.wav);midi (*.mid)".
QString SoundFilter();

}  // namespace orvalo
