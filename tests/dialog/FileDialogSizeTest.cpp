// The file dialogs' size: every column of the detailed list whole for typical
// entries, within the screen. Runs on a 1280 x 800 screen, and on the tests'
// usual 800 x 800 one, where the picture dialog cannot show them all.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include "platform/dialogs/OpenDialog.h"
#include "tests/dialog/ModalAnswer.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

struct Shown {
  bool listShown = false;
  bool columnsWhole = true;
  bool horizontalScrollBar = true;
  bool withinScreen = false;
  int frameWidthPx = 0;
};

// Opens `dialog` on a folder of camera files and sound files and looks at its list
// once its size has settled.
Shown Look(TOpenDialog& dialog, const std::string& folder) {
  dialog.InitialDir = QString::fromStdString(folder);
  Shown shown;
  test::WhenModal([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    auto* view = files->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    shown.listShown = view->isVisible();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 2; }, 3000));
    int sum = 0;
    for (int column = 0; column < 4; ++column) {
      sum += view->header()->sectionSize(column);
    }
    // Wait until the dialog has grown to what its columns need, or as far as it can.
    static_cast<void>(QTest::qWaitFor([&] { return sum <= view->viewport()->width(); }, 1000));
    for (int column = 0; column < 4; ++column) {
      const int needed = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
      if (view->header()->sectionSize(column) < std::max(needed, 1) ||
          view->header()->sectionSize(column) < view->header()->sectionSizeHint(column)) {
        ADD_FAILURE() << "column " << column << " is " << view->header()->sectionSize(column)
                      << " wide, needs " << needed;
        shown.columnsWhole = false;
      }
    }
    shown.horizontalScrollBar =
        sum > view->viewport()->width() || view->horizontalScrollBar()->isVisible();
    shown.withinScreen = files->screen()->availableGeometry().contains(files->frameGeometry());
    shown.frameWidthPx = files->frameGeometry().width();
    files->reject();
  });
  EXPECT_FALSE(dialog.Execute());
  return shown;
}

TEST(FileDialogSize, EveryColumnShowsWholeWhereTheScreenAllows) {
  test::TempDir dir;
  for (const char* name : {"IMG_20260614_184512.jpg", "DSC_0042.JPG", "IMG_20260614_184513.WAV",
                           "Holiday 2026 014.jpeg", "tune.mid"}) {
    test::WriteFile(dir.File(name), std::string(5'300'000, 'x'));
  }
  test::WriteFile(dir.File("IMG_20260614_184514.jpg"), std::string(1'048'000, 'x'));
  const int screenPx = QGuiApplication::primaryScreen()->availableGeometry().width();
  TOpenPictureDialog pictures;
  pictures.Filter = QStringLiteral("jpeg (*.jpg)|*.jpg;*.jpeg|bitmap (*.bmp)|*.bmp");
  TOpenDialog sounds;
  sounds.Filter = QStringLiteral("wav (*.wav);midi (*.mid)|*.wav;*.mid");
  for (TOpenDialog* dialog : {static_cast<TOpenDialog*>(&pictures), &sounds}) {
    const bool picture = dialog == &pictures;
    SCOPED_TRACE(picture ? "picture dialog" : "sound dialog");
    const Shown shown = Look(*dialog, dir.Path());
    EXPECT_TRUE(shown.listShown) << "the detailed list is the one shown";
    EXPECT_TRUE(shown.withinScreen);
    if (screenPx >= 1024 || !picture) {
      EXPECT_TRUE(shown.columnsWhole);
      EXPECT_FALSE(shown.horizontalScrollBar);
    } else {
      EXPECT_EQ(shown.frameWidthPx, screenPx) << "as wide as the screen allows";
    }
  }
}

}  // namespace
}  // namespace orvalo
