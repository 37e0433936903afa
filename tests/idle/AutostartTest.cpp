#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "idle/Autostart.h"

namespace orvalo::idle {
namespace {

const QString kShipped = QStringLiteral(
    "[Desktop Entry]\nType=Application\nName=Orvalo slide show when idle\nExec=orvalo-idle\n"
    "NoDisplay=true\n");

QString ExecLine(const QString& entry) {
  for (const QString& line : entry.split(u'\n')) {
    if (line.startsWith(QStringLiteral("Exec="))) {
      return line;
    }
  }
  return {};
}

TEST(AutostartEntryTest, RunsThisProgramWithItsIdleTime) {
  struct Case {
    QString program;
    int idleSeconds;
    QString exec;
  };
  const Case cases[] = {
      {"/usr/bin/orvalo-idle", 300, "Exec=/usr/bin/orvalo-idle"},
      {"/usr/bin/orvalo-idle", 60, "Exec=/usr/bin/orvalo-idle --idle 60"},
      {"/home/a b/bin/orvalo-idle", 300, "Exec=\"/home/a b/bin/orvalo-idle\""},
      {"/opt/$x/orvalo-idle", 300, "Exec=\"/opt/\\\\$x/orvalo-idle\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.toStdString());
    const QString entry = AutostartEntry(kShipped, c.program, c.idleSeconds);
    EXPECT_EQ(ExecLine(entry), c.exec);
    EXPECT_TRUE(entry.contains(QStringLiteral("NoDisplay=true\n")));
    EXPECT_EQ(entry.count(QStringLiteral("Exec=")), 1);
  }
}

class AutostartFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
  }
  void TearDown() override {
    qputenv("XDG_CONFIG_HOME", savedConfig_);
    qputenv("HOME", savedHome_);
  }
  QTemporaryDir home_;
  QByteArray savedConfig_;
  QByteArray savedHome_;
};

TEST_F(AutostartFileTest, FollowsXdgConfigHomeElseHome) {
  qputenv("XDG_CONFIG_HOME", (home_.path() + "/elsewhere").toUtf8());
  EXPECT_EQ(AutostartPath(), home_.path() + "/elsewhere/autostart/orvalo-idle.desktop");
  // A relative XDG_CONFIG_HOME is not to be used, as the base directory rules say.
  qputenv("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(AutostartPath(), home_.path() + "/.config/autostart/orvalo-idle.desktop");
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(AutostartPath(), home_.path() + "/.config/autostart/orvalo-idle.desktop");
}

TEST_F(AutostartFileTest, OnWritesTheEntryAndOffRemovesIt) {
  qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
  const QString path = home_.path() + "/config/autostart/orvalo-idle.desktop";
  QString message;
  ASSERT_TRUE(SetAutostart(AutostartChoice::On, kShipped, message)) << message.toStdString();
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(written.readAll()), kShipped);
  written.close();
  // On again replaces the entry; off removes it, and off again is no error.
  EXPECT_TRUE(SetAutostart(AutostartChoice::On, kShipped + "X-Test=1\n", message));
  EXPECT_TRUE(SetAutostart(AutostartChoice::Off, {}, message));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(SetAutostart(AutostartChoice::Off, {}, message));
}

TEST_F(AutostartFileTest, SaysWhenTheFolderCannotBeMade) {
  // A file where the config folder should be.
  QFile blocker(home_.path() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qputenv("XDG_CONFIG_HOME", (home_.path() + "/blocker").toUtf8());
  QString message;
  EXPECT_FALSE(SetAutostart(AutostartChoice::On, kShipped, message));
  EXPECT_TRUE(message.contains(QStringLiteral("blocker"))) << message.toStdString();
}

}  // namespace
}  // namespace orvalo::idle
