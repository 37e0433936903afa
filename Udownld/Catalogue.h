#pragma once

#include <array>

namespace orvalo {

// One program of the catalogue: the title above its entry, the description shown
// in its text box (lines separated by '\n': "Advantages:", then one "***" line
// per feature with its continuation lines indented further) and the web page its
// "Download Here" button opens.
struct CatalogueEntry {
  const char* title;
  const char* description;
  const char* url;
};

inline constexpr int kCatalogueSize = 7;

// The seven entries in window order, fixed texts of the program.
const std::array<CatalogueEntry, kCatalogueSize>& Catalogue();

}  // namespace orvalo
