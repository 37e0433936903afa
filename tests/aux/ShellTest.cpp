#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <vector>

#include "platform/shell/Shell.h"

namespace orvalo {
namespace {

// Takes the place of the browser for one scheme, through the desktop's own
// handler registry, so the real path of OpenUrl is tested without a browser.
class BrowserStandIn : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened.push_back(url); }
};

TEST(OpenUrlTest, HandsTheAddressWholeToTheDesktop) {
  const char* addresses[] = {
      "https://www.example.org/orvalo/album-keeper.html",
      "https://example.com/a;b&c=$(echo x)?q='1'|`2`#frag",
  };
  BrowserStandIn browser;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "Open");
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    browser.opened.clear();
    EXPECT_TRUE(OpenUrl(QString::fromLatin1(address)));
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0], QUrl(QString::fromLatin1(address)));
  }
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

}  // namespace
}  // namespace orvalo

#include "ShellTest.moc"
