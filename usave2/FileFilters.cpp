/*
 * Turns the lists of picture and sound kinds into the filter strings of the file dialogs. Each
 * kind becomes a FilterEntry through EntryOf, and KindsFilter joins the entries into alternating
 * descriptions and pattern lists. SoundFilter merges two entries before that last step.
 */
#include "usave2/FileFilters.h"

#include <algorithm>
#include <string_view>

#include "platform/files/FolderScan.h"
#include "platform/picture/PictureFormat.h"

namespace orvalo {

namespace {

QString FromView(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// "name (*.usual)" over the kind's extensions.
template <typename Kind>
FilterEntry EntryOf(const Kind& kind) {
  FilterEntry entry;
  for (std::string_view extension : kind.extensions) {
    entry.extensions << FromView(extension);
  }
  // The first extension stands for the kind in the text; with no extensions, value(0) is empty and
  // the text ends in "(*.)".
  entry.description =
      FromView(kind.name) + QStringLiteral(" (*.") + entry.extensions.value(0) + QLatin1Char(')');
  return entry;
}

QString Patterns(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) {
    patterns << QStringLiteral("*.") + extension;
  }
  return patterns.join(QLatin1Char(';'));
}

}  // namespace

QString KindsFilter(const QString& allDescription, std::span<const FilterEntry> entries) {
  QStringList all;
  for (const FilterEntry& entry : entries) {
    all << entry.extensions;
  }
  // Description and patterns must stay in pairs: entries for bmp and png give
  // "All|*.bmp;*.png|bitmap (*.bmp)|*.bmp|png (*.png)|*.png".
  QStringList parts{allDescription, Patterns(all)};
  for (const FilterEntry& entry : entries) {
    parts << entry.description << Patterns(entry.extensions);
  }
  return parts.join(QLatin1Char('|'));
}

QString PictureFilter() {
  std::vector<FilterEntry> entries;
  for (const PictureKind& kind : PictureKinds()) {
    entries.push_back(EntryOf(kind));
  }
  return KindsFilter(QStringLiteral("All pictures"), entries);
}

QString SoundFilter() {
  std::vector<FilterEntry> entries;
  for (const SoundFileKind& kind : SoundFileKinds()) {
    entries.push_back(EntryOf(kind));
  }
  // The designed entry lists WAV and MIDI files together, its text the two
  // kinds' texts joined by ";".
  const auto named = [&](const char* usual) {
    // Matches on the first extension alone, so the order of a kind's extensions matters here.
    return std::find_if(entries.begin(), entries.end(), [usual](const FilterEntry& entry) {
      return entry.extensions.value(0) == QLatin1String(usual);
    });
  };
  const auto wav = named("wav");
  const auto midi = named("mid");
  // If either kind is absent, the entries stay as they are.
  if (wav != entries.end() && midi != entries.end()) {
    wav->description += QLatin1Char(';') + midi->description;
    wav->extensions << midi->extensions;
    // Erased last, since erasing invalidates the midi iterator that the two lines above read.
    entries.erase(midi);
  }
  return KindsFilter(QStringLiteral("All sound files"), entries);
}

}  // namespace orvalo
