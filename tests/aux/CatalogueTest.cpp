/*
 * Checks the built-in product catalogue as plain data, without opening a window. DescriptionFault
 * turns a description into a message about its first fault, or into an empty string, so a failing
 * comparison prints the reason. Made-up texts first show that this checker both accepts and
 * rejects; then it runs over every entry of Catalogue(), and a last test looks at each entry's
 * address and title.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "Udownld/Catalogue.h"

namespace orvalo {
namespace {

// Counts spaces only, not tabs. The size test comes first, so an empty or all-blank line ends the
// loop instead of being indexed past its end.
int LeadingBlanks(const QString& line) {
  int count = 0;
  while (count < line.size() && line[count] == ' ') {
    ++count;
  }
  return count;
}

// Empty when `text` has the catalogue's form: 12 to 29 lines, "Advantages:"
// first, then feature lines (blanks and "***") each followed by continuation
// lines indented further; else what is wrong.
QString DescriptionFault(const QString& text) {
  const QStringList lines = text.split('\n');
  if (lines.size() < 12 || lines.size() > 29) {
    return QStringLiteral("%1 lines").arg(lines.size());
  }
  if (lines.front() != "Advantages:") {
    return QStringLiteral("first line is not \"Advantages:\"");
  }
  // Stays -1 until the first feature line sets it; later features must match it exactly. With
  // features at 3, a continuation needs an indent of at least 4.
  int featureIndent = -1;
  for (int i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const int indent = LeadingBlanks(line);
    if (line.trimmed().isEmpty() || line.endsWith(' ')) {
      return QStringLiteral("line %1 is blank or ends in a blank").arg(i + 1);
    }
    if (line.mid(indent).startsWith("***")) {
      if (indent == 0 || (featureIndent >= 0 && indent != featureIndent)) {
        return QStringLiteral("feature line %1 is indented %2").arg(i + 1).arg(indent);
      }
      featureIndent = indent;
    } else if (featureIndent < 0 || indent <= featureIndent) {
      return QStringLiteral("line %1 is neither a feature nor indented further").arg(i + 1);
    }
  }
  return {};
}

TEST(CatalogueFormTest, TheCheckRejectsWhatIsNotTheForm) {
  // Six pairs give 12 lines, 13 with the heading, inside the allowed 12 to 29; three times as many
  // give 37, too long.
  const QString features = QStringLiteral("\n   *** a\n        b").repeated(6);
  struct Case {
    const char* name;
    QString text;
    bool good;
  };
  const Case cases[] = {
      {"well formed", "Advantages:" + features, true},
      {"too short", QStringLiteral("Advantages:\n   *** a"), false},
      {"too long", "Advantages:" + features.repeated(3), false},
      {"no heading", "Features:" + features, false},
      {"continuation not indented further", "Advantages:" + features + "\n   more", false},
      {"continuation before any feature", "Advantages:\n        b" + features, false},
      {"blank line", "Advantages:" + features + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescriptionFault(c.text).isEmpty(), c.good) << DescriptionFault(c.text).toStdString();
  }
}

TEST(CatalogueTest, EveryDescriptionHasTheCataloguesForm) {
  for (const CatalogueEntry& entry : Catalogue()) {
    SCOPED_TRACE(entry.title);
    EXPECT_EQ(DescriptionFault(QString::fromLatin1(entry.description)), QString());
  }
}

TEST(CatalogueTest, AddressesAreDistinctWebPagesUnderAnExampleDomain) {
  QSet<QString> seen;
  for (const CatalogueEntry& entry : Catalogue()) {
    SCOPED_TRACE(entry.url);
    const QUrl url(QString::fromLatin1(entry.url), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "https");
    const QString host = url.host();
    // The leading dot in the suffixes matters: a host whose last letters merely match, with no dot
    // before them, is refused.
    EXPECT_TRUE(host == "example.com" || host == "example.org" || host.endsWith(".example.com") ||
                host.endsWith(".example.org"));
    EXPECT_FALSE(seen.contains(url.toString())) << "two buttons would open one page";
    seen.insert(url.toString());
    EXPECT_FALSE(QString::fromLatin1(entry.title).trimmed().isEmpty());
  }
}

}  // namespace
}  // namespace orvalo
