// The real message boxes and file-open dialogs, answered from the event loop as a
// person would answer them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTreeView>

#include "platform/dialogs/MessageDlg.h"
#include "platform/dialogs/OpenDialog.h"
#include "tests/dialog/ModalAnswer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "usave2/FileFilters.h"

namespace orvalo {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::WhenModal;
using test::WriteFile;
using ::testing::UnorderedElementsAre;

enum class Answer { Escape, Enter, ClickOk, ClickCancel, CloseControl };

// What Inspect copies from a box while it is up, since MessageDlg returns only an answer and the
// box is closed by then. An icon of -1 means that no icon label was found.
struct Shown {
  QString title;
  int icon = -1;
  QStringList buttons;
  QString defaultButton;
  QRect frame;
  int textWidthPx = 0;
};

// Finds the labels by object name, so renaming iconLabel or textLabel in the dialog leaves the
// icon at -1 or the text width at 0, and the checks in the test fail.
Shown Inspect(QWidget* box) {
  Shown shown;
  shown.title = box->windowTitle();
  if (auto* icon = box->findChild<QLabel*>(QStringLiteral("iconLabel"))) {
    // The dialog states its icon as a number in this property, which can be compared with a
    // QStyle::StandardPixmap more easily than the drawn pixmap could. A missing property reads as
    // 0.
    shown.icon = icon->property("standardPixmap").toInt();
    EXPECT_FALSE(icon->pixmap().isNull());
  }
  for (QPushButton* button : box->findChildren<QPushButton*>()) {
    shown.buttons << button->text();
    if (button->isDefault()) {
      shown.defaultButton = button->text();
    }
  }
  shown.frame = box->frameGeometry();
  if (auto* text = box->findChild<QLabel*>(QStringLiteral("textLabel"))) {
    shown.textWidthPx = text->width();
  }
  return shown;
}

// Answers through key presses, clicks or close(), so the box's own handling of them decides the
// result. Buttons are matched by their exact text.
void Give(QWidget* box, Answer answer) {
  const auto button = [box](const char* text) {
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
      if (b->text() == QLatin1String(text)) {
        return b;
      }
    }
    ADD_FAILURE() << "no button " << text;
    return static_cast<QPushButton*>(nullptr);
  };
  switch (answer) {
    case Answer::Escape:
      QTest::keyClick(box, Qt::Key_Escape);
      break;
    case Answer::Enter:
      // Key presses go to the widget with the focus, as they would from a keyboard; the box itself
      // gets the key when nothing in it has the focus.
      QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box, Qt::Key_Return);
      break;
    case Answer::ClickOk:
      QTest::mouseClick(button("OK"), Qt::LeftButton);
      break;
    case Answer::ClickCancel:
      QTest::mouseClick(button("Cancel"), Qt::LeftButton);
      break;
    case Answer::CloseControl:
      box->close();
      break;
  }
}

// With Cancel offered, Esc and the close control answer Cancel; with OK alone, they answer OK.
// Enter takes OK, the default button in every case. The error, information and confirmation kinds
// are shown with OK alone.
TEST(MessageBox, ShowsItsKindAndAnswersWithTheButtonThatClosedIt) {
  struct Case {
    const char* name;
    MsgDlgType kind;
    MsgDlgButtons buttons;
    Answer answer;
    const char* title;
    QStyle::StandardPixmap icon;
    QStringList shownButtons;
    ModalResult expected;
  };
  const MsgDlgButtons ok = MsgDlgBtn::mbOK;
  const MsgDlgButtons okCancel = MsgDlgBtn::mbOK | MsgDlgBtn::mbCancel;
  const Case cases[] = {
      {"warning, Esc with Cancel offered",
       MsgDlgType::mtWarning,
       okCancel,
       Answer::Escape,
       "Warning",
       QStyle::SP_MessageBoxWarning,
       {"OK", "Cancel"},
       ModalResult::mrCancel},
      {"warning, Enter takes the default OK",
       MsgDlgType::mtWarning,
       okCancel,
       Answer::Enter,
       "Warning",
       QStyle::SP_MessageBoxWarning,
       {"OK", "Cancel"},
       ModalResult::mrOk},
      {"warning, Cancel clicked",
       MsgDlgType::mtWarning,
       okCancel,
       Answer::ClickCancel,
       "Warning",
       QStyle::SP_MessageBoxWarning,
       {"OK", "Cancel"},
       ModalResult::mrCancel},
      {"warning, OK clicked",
       MsgDlgType::mtWarning,
       okCancel,
       Answer::ClickOk,
       "Warning",
       QStyle::SP_MessageBoxWarning,
       {"OK", "Cancel"},
       ModalResult::mrOk},
      {"warning, closed by its close control",
       MsgDlgType::mtWarning,
       okCancel,
       Answer::CloseControl,
       "Warning",
       QStyle::SP_MessageBoxWarning,
       {"OK", "Cancel"},
       ModalResult::mrCancel},
      {"error, Esc without Cancel answers OK",
       MsgDlgType::mtError,
       ok,
       Answer::Escape,
       "Error",
       QStyle::SP_MessageBoxCritical,
       {"OK"},
       ModalResult::mrOk},
      {"information, OK clicked",
       MsgDlgType::mtInformation,
       ok,
       Answer::ClickOk,
       "Information",
       QStyle::SP_MessageBoxInformation,
       {"OK"},
       ModalResult::mrOk},
      {"confirmation, Esc answers OK",
       MsgDlgType::mtConfirmation,
       ok,
       Answer::Escape,
       "Confirm",
       QStyle::SP_MessageBoxQuestion,
       {"OK"},
       ModalResult::mrOk},
      {"confirmation, closed answers OK",
       MsgDlgType::mtConfirmation,
       ok,
       Answer::CloseControl,
       "Confirm",
       QStyle::SP_MessageBoxQuestion,
       {"OK"},
       ModalResult::mrOk},
  };
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Long enough to need wrapping, as the width checks below have a lower bound that a short text
  // would miss.
  const QString longText = QStringLiteral(
      "An error occurred while looking for the string to delete. You may need to "
      "delete your file and run the screen saver settings again which will "
      "re-create the file. If this continues contact technical support.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown shown;
    // Set up before MessageDlg, which does not return until the box is closed. The references stay
    // valid because the answer runs inside that call.
    WhenModal([&](QWidget* box) {
      shown = Inspect(box);
      Give(box, c.answer);
    });
    EXPECT_EQ(MessageDlg(longText, c.kind, c.buttons), c.expected);
    EXPECT_EQ(shown.title.toStdString(), c.title);
    EXPECT_EQ(shown.icon, static_cast<int>(c.icon));
    EXPECT_EQ(shown.buttons, c.shownButtons);
    EXPECT_EQ(shown.defaultButton, QStringLiteral("OK"));
    // Whole-pixel centres can be off by one across and one down, which adds up to 2.
    EXPECT_LE((shown.frame.center() - screen.center()).manhattanLength(), 2) << "centred";
    // On a screen 1920 pixels wide, the text must be more than 480 and at most 960 wide.
    EXPECT_LE(shown.textWidthPx, screen.width() / 2) << "wrapped at half the screen";
    EXPECT_GT(shown.textWidthPx, screen.width() / 4) << "a long text uses the width";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// The names a file dialog lists in its folder now, once its model has read it.
QStringList Listed(QFileDialog* dialog) {
  auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
  EXPECT_NE(view, nullptr);
  QStringList names;
  if (view == nullptr) {
    return names;
  }
  // QFileSystemModel reads a folder in the background, so rows come in while the event loop runs.
  // A list that stays empty fails the test after 3 s, so this suits folders that should show at
  // least one entry.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }, 3000));
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    names << view->model()->index(row, 0, view->rootIndex()).data().toString();
  }
  return names;
}

QStringList FilterTexts(QFileDialog* dialog) {
  QStringList texts;
  if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    for (int i = 0; i < combo->count(); ++i) {
      texts << combo->itemText(i);
    }
  }
  return texts;
}

// Puts the names in at one go and accepts, as the Open button would. Several names go in as quoted
// strings with spaces between them. A missing field ends this helper but not its caller, as
// ASSERT_NE returns from the function it stands in.
void Confirm(QFileDialog* dialog, const QString& name) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
  // QFileDialog::accept is protected, so it is called by name through the meta-object.
  QMetaObject::invokeMethod(dialog, "accept");
}

// Every test gets its own folder. IMG_0001.JPG is the one real picture SetUp puts there; the other
// files hold plain text, so they are listed by their names but have no preview. The mixed cases in
// the extensions check that filters ignore case.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"a.jpg", "b.bmp", "C.BMP", "song.WAV", "tune.mid", "notes.txt", "clip.Jpg", "shot.PNG",
          "phone.heic", "web.webp", "new.AVIF", "anim.gif", "take.flac"}) {
      WriteFile(dir_.File(name), "not a picture");
    }
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir_.File("IMG_0001.JPG")), "JPEG"));
  }
  QString Folder() const { return QString::fromStdString(dir_.Path()); }
  TempDir dir_;
};

// Takes one dialog through listing, the preview of a good and a broken file, both narrower filters
// and the confirmation. The handler copies what it sees into locals, which are checked after
// Execute has returned.
TEST_F(FileDialogTest, ThePictureDialogListsEveryKindInEitherCaseAndPreviewsThroughOurReaders) {
  TOpenPictureDialog dialog;
  dialog.Filter = PictureFilter();
  dialog.InitialDir = Folder();
  QStringList pictures, jpegs, bitmaps, filters;
  QString selectedFilter, previewSize, brokenPreview, previewName;
  bool previewShown = false;
  WhenModal([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    filters = FilterTexts(files);
    selectedFilter = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
    if (auto* preview = files->findChild<QWidget*>(QStringLiteral("picturePreview"))) {
      previewName = preview->accessibleName();
    }
    pictures = Listed(files);
    auto* view = files->findChild<QListView*>(QStringLiteral("listView"));
    const auto select = [&](const QString& name) {
      for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        if (index.data().toString() == name) {
          view->setCurrentIndex(index);
        }
      }
    };
    select(QStringLiteral("IMG_0001.JPG"));
    auto* image = files->findChild<QLabel*>(QStringLiteral("previewImage"));
    auto* size = files->findChild<QLabel*>(QStringLiteral("previewSize"));
    ASSERT_NE(image, nullptr);
    previewShown = QTest::qWaitFor([&] { return !image->pixmap().isNull(); }, 3000);
    previewSize = size->text();
    select(QStringLiteral("a.jpg"));
    // The first picture may still be up for a moment, so wait for the text itself. a.jpg is listed
    // for its name, but its content is not a picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return image->text() == QLatin1String("(None)"); }, 3000));
    brokenPreview = image->text();
    // Filter 1 is jpeg, 2 is bitmap and 0 is all pictures, in the order checked below. The list
    // may lag behind the choice, so wait for a name that the new filter leaves out.
    files->selectNameFilter(files->nameFilters().value(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Listed(files).contains("b.bmp"); }, 3000));
    jpegs = Listed(files);
    files->selectNameFilter(files->nameFilters().value(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Listed(files).contains("a.jpg"); }, 3000));
    bitmaps = Listed(files);
    files->selectNameFilter(files->nameFilters().value(0));
    Confirm(files, QStringLiteral("IMG_0001.JPG"));
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, Folder() + QStringLiteral("/IMG_0001.JPG"));
  EXPECT_EQ(filters.mid(0, 3), QStringList({"All pictures", "jpeg (*.jpg)", "bitmap (*.bmp)"}));
  EXPECT_EQ(selectedFilter, QStringLiteral("All pictures"));
  // The sounds and notes.txt are left out. Kinds go by the extension alone, as shot.PNG and
  // phone.heic hold the same plain text as the rest.
  EXPECT_THAT(pictures,
              UnorderedElementsAre("a.jpg", "IMG_0001.JPG", "clip.Jpg", "b.bmp", "C.BMP",
                                   "shot.PNG", "phone.heic", "web.webp", "new.AVIF", "anim.gif"));
  EXPECT_THAT(jpegs, UnorderedElementsAre("a.jpg", "IMG_0001.JPG", "clip.Jpg"));
  EXPECT_THAT(bitmaps, UnorderedElementsAre("b.bmp", "C.BMP"));
  EXPECT_TRUE(previewShown);
  EXPECT_EQ(previewSize, QStringLiteral("(40x30)"));
  EXPECT_EQ(brokenPreview, QStringLiteral("(None)")) << "a file our readers refuse";
  EXPECT_EQ(previewName, QStringLiteral("Picture preview")) << "what a screen reader says of it";
}

// The preview as it stands once the file that would be opened has loaded: its size
// text, or "(None)".
QString SettledPreview(QFileDialog* files) {
  auto* image = files->findChild<QLabel*>(QStringLiteral("previewImage"));
  auto* size = files->findChild<QLabel*>(QStringLiteral("previewSize"));
  EXPECT_NE(image, nullptr);
  if (image == nullptr) {
    return {};
  }
  QString last;
  // Settled: the same for a while, and showing either a picture or "(None)".
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // `last` starts empty, so the first check cannot settle. If checks read "(None)",
        // "(40x30)", "(40x30)", the third ends the wait and "(40x30)" is returned. An empty text,
        // with neither a picture nor "(None)", keeps the wait going.
        const QString now = image->pixmap().isNull() ? image->text() : size->text();
        const bool same = now == last && !now.isEmpty();
        last = now;
        return same;
      },
      3000));
  return last;
}

// Walks one dialog through typed names and a filter change, noting the preview after each step,
// and compares the whole sequence at the end. The preview goes by the name in the field: a typed
// real.bmp shows even while the jpeg filter is on.
TEST_F(FileDialogTest, ThePreviewFollowsTheFileThatWouldBeOpened) {
  // The three real pictures differ in size, 40x30, 20x10 and 8x6, so the size text identifies the
  // file.
  QImage small(20, 10, QImage::Format_RGB32);
  small.fill(Qt::green);
  ASSERT_TRUE(small.save(QString::fromStdString(dir_.File("photo.jpeg")), "JPEG"));
  QImage bitmap(8, 6, QImage::Format_RGB32);
  bitmap.fill(Qt::blue);
  ASSERT_TRUE(bitmap.save(QString::fromStdString(dir_.File("real.bmp")), "BMP"));

  TOpenPictureDialog dialog;
  // As the settings dialog asks for pictures.
  dialog.Filter = QStringLiteral("jpeg (*.jpg)|*.jpg;*.jpeg|bitmap (*.bmp)|*.bmp");
  dialog.InitialDir = Folder();
  QStringList jpegs;
  QString firstFilter;
  struct Step {
    std::string what;
    QString preview;
  };
  std::vector<Step> steps;
  WhenModal([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    firstFilter = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
    jpegs = Listed(files);
    auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // Types key by key into the emptied field, so the dialog also sees the incomplete names on the
    // way, as from a keyboard.
    const auto type = [&](const QString& name) {
      edit->setFocus();
      edit->clear();
      QTest::keyClicks(edit, name);
      steps.push_back({"typed " + name.toStdString(), SettledPreview(files)});
    };
    steps.push_back({"opened", SettledPreview(files)});
    type(QStringLiteral("IMG_0001.JPG"));
    type(QStringLiteral("photo.jpeg"));
    type(QStringLiteral("missing.jpg"));
    type(QStringLiteral("notes.txt"));
    // Several names: the last of those that exist.
    type(QStringLiteral("\"photo.jpeg\" \"IMG_0001.JPG\" \"missing.jpg\""));
    type(QStringLiteral("real.bmp"));
    // Changing the filter leaves the preview of the typed name as it was.
    files->selectNameFilter(files->nameFilters().value(1));
    steps.push_back({"bitmaps listed, real.bmp typed", SettledPreview(files)});
    type(QStringLiteral("IMG_0001.JPG"));
    steps.push_back({"kept when accepted", SettledPreview(files)});
    QMetaObject::invokeMethod(files, "accept");
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(firstFilter, QStringLiteral("jpeg (*.jpg)"));
  EXPECT_THAT(jpegs, UnorderedElementsAre("a.jpg", "IMG_0001.JPG", "clip.Jpg", "photo.jpeg"));
  const std::vector<std::pair<std::string, QString>> expected = {
      {"opened", "(None)"},
      {"typed IMG_0001.JPG", "(40x30)"},
      {"typed photo.jpeg", "(20x10)"},
      {"typed missing.jpg", "(None)"},
      {"typed notes.txt", "(None)"},
      {R"(typed "photo.jpeg" "IMG_0001.JPG" "missing.jpg")", "(40x30)"},
      {"typed real.bmp", "(8x6)"},
      {"bitmaps listed, real.bmp typed", "(8x6)"},
      {"typed IMG_0001.JPG", "(40x30)"},
      {"kept when accepted", "(40x30)"},
  };
  ASSERT_EQ(steps.size(), expected.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].what, expected[i].first);
    EXPECT_EQ(steps[i].preview, expected[i].second) << steps[i].what;
  }
  EXPECT_EQ(dialog.FileName, Folder() + QStringLiteral("/IMG_0001.JPG"))
      << "the previewed file is the one opened";
}

// Runs the same dialog object twice, cancelled first and then confirmed, so a cancel must leave it
// usable.
TEST_F(FileDialogTest, TheSoundDialogIsPlainAndCancelConfirmsNothing) {
  TOpenDialog dialog;
  dialog.Filter = SoundFilter();
  dialog.InitialDir = Folder();
  QStringList sounds, filters;
  // Starts true so that the check fails if the handler does not get to set it.
  bool hasPreview = true;
  WhenModal([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    filters = FilterTexts(files);
    sounds = Listed(files);
    hasPreview = files->findChild<QWidget*>(QStringLiteral("picturePreview")) != nullptr;
    files->reject();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(filters.mid(0, 2), QStringList({"All sound files", "wav (*.wav);midi (*.mid)"}));
  EXPECT_THAT(sounds, UnorderedElementsAre("song.WAV", "tune.mid", "take.flac"));
  EXPECT_FALSE(hasPreview);

  WhenModal([&](QWidget* modal) {
    Confirm(qobject_cast<QFileDialog*>(modal), QStringLiteral("tune.mid"));
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, Folder() + QStringLiteral("/tune.mid"));
}

// Selects the entries named `names` in the dialog's list, one after another, as
// Ctrl+click does.
void SelectInList(QFileDialog* files, const QStringList& names) {
  auto* view = files->findChild<QListView*>(QStringLiteral("listView"));
  ASSERT_NE(view, nullptr);
  // Called for its wait: the rows must be there before any can be clicked.
  Listed(files);
  // The first click, without a modifier, starts a new selection; later ones hold Ctrl and add to
  // it.
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  for (const QString& name : names) {
    bool found = false;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
      const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
      if (index.data().toString() == name) {
        // visualRect is in the viewport's coordinates, and the viewport is the widget that takes
        // an item view's mouse events.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          view->visualRect(index).center());
        found = true;
      }
    }
    EXPECT_TRUE(found) << name.toStdString();
    modifiers = Qt::ControlModifier;
  }
}

// The first two cases click the same two files in opposite order and give 20x10 or 40x30. In the
// third, a.jpg is clicked last and is no picture, so the preview says "(None)" and does not fall
// back to photo.jpeg.
TEST_F(FileDialogTest, WithSeveralFilesSelectedThePreviewShowsTheOneClickedLast) {
  QImage small(20, 10, QImage::Format_RGB32);
  small.fill(Qt::green);
  ASSERT_TRUE(small.save(QString::fromStdString(dir_.File("photo.jpeg")), "JPEG"));
  const struct {
    QStringList clicked;
    QString preview;
  } cases[] = {
      {{"IMG_0001.JPG", "photo.jpeg"}, "(20x10)"},
      {{"photo.jpeg", "IMG_0001.JPG"}, "(40x30)"},
      {{"IMG_0001.JPG", "photo.jpeg", "a.jpg"}, "(None)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clicked.join(QLatin1Char(' ')).toStdString());
    TOpenPictureDialog dialog;
    dialog.Filter = QStringLiteral("jpeg (*.jpg)|*.jpg;*.jpeg");
    dialog.InitialDir = Folder();
    QString preview;
    WhenModal([&](QWidget* modal) {
      auto* files = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(files, nullptr);
      SelectInList(files, c.clicked);
      EXPECT_EQ(files->selectedFiles().size(), c.clicked.size());
      preview = SettledPreview(files);
      files->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(preview, c.preview);
  }
}

QPushButton* FolderButton(QFileDialog* files) {
  return files->findChild<QPushButton*>(QStringLiteral("chooseFolderButton"));
}

TEST_F(FileDialogTest, SeveralFilesOrOneFolderAreConfirmedInTheOrderChosen) {
  ASSERT_TRUE(QDir(Folder()).mkpath(QStringLiteral("2023/9")));
  ASSERT_TRUE(QDir(Folder()).mkpath(QStringLiteral("2024")));
  struct Case {
    const char* name;
    // Makes the choice and closes the dialog, by accepting it or by the folder button, so that
    // Execute can return.
    std::function<void(QFileDialog*)> choose;
    QStringList expected;
  };
  const QString dir = Folder();
  const Case cases[] = {
      {"names typed in the order wanted",
       [](QFileDialog* files) { Confirm(files, QStringLiteral("\"tune.mid\" \"song.WAV\"")); },
       {dir + "/tune.mid", dir + "/song.WAV"}},
      {"entries selected in the list",
       [](QFileDialog* files) {
         SelectInList(files, {QStringLiteral("tune.mid"), QStringLiteral("song.WAV")});
         QMetaObject::invokeMethod(files, "accept");
       },
       {dir + "/tune.mid", dir + "/song.WAV"}},
      {"a folder selected, then the folder button",
       [](QFileDialog* files) {
         // A click on a folder selects it without entering it, so the button confirms 2023 and not
         // the folder shown.
         SelectInList(files, {QStringLiteral("2023")});
         ASSERT_NE(FolderButton(files), nullptr);
         QTest::mouseClick(FolderButton(files), Qt::LeftButton);
       },
       {dir + "/2023/"}},
      {"two folders and a file selected in the list, then Open",
       [](QFileDialog* files) {
         // Open with folders selected confirms them along with the file; it does not go into a
         // folder.
         SelectInList(files,
                      {QStringLiteral("2024"), QStringLiteral("tune.mid"), QStringLiteral("2023")});
         QMetaObject::invokeMethod(files, "accept");
       },
       {dir + "/2024/", dir + "/tune.mid", dir + "/2023/"}},
      {"two folders and a file typed, then Open",
       [](QFileDialog* files) { Confirm(files, QStringLiteral("\"2023\" \"2024\" \"song.WAV\"")); },
       {dir + "/2023/", dir + "/2024/", dir + "/song.WAV"}},
      {"two folders and a file selected, then the folder button",
       [](QFileDialog* files) {
         // The folder button confirms the whole selection, the file included.
         SelectInList(files,
                      {QStringLiteral("song.WAV"), QStringLiteral("2023"), QStringLiteral("2024")});
         ASSERT_NE(FolderButton(files), nullptr);
         QTest::mouseClick(FolderButton(files), Qt::LeftButton);
       },
       {dir + "/song.WAV", dir + "/2023/", dir + "/2024/"}},
      {"nothing selected: the folder shown",
       [](QFileDialog* files) {
         Listed(files);
         ASSERT_NE(FolderButton(files), nullptr);
         QTest::mouseClick(FolderButton(files), Qt::LeftButton);
       },
       {dir + "/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOpenDialog dialog;
    dialog.Filter = SoundFilter();
    dialog.InitialDir = Folder();
    WhenModal([&](QWidget* modal) {
      auto* files = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(files, nullptr);
      c.choose(files);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Files, c.expected);
    // FileName is the first of Files, so code that wants one file can read it alone.
    EXPECT_EQ(dialog.FileName, c.expected.first());
  }
}

// Cleans the path by its text: in the third case "." and the doubled slash go, "2023/.." cancels
// out, and /home/u/Pictures/2024/ is left. The root is already a single slash and gets no second
// one. A relative path is taken from the current directory. The test makes none of these folders.
TEST(FolderEntry, IsTheAbsolutePathWithOneTrailingSlash) {
  const struct {
    QString path;
    QString entry;
  } cases[] = {
      {"/home/u/Pictures", "/home/u/Pictures/"},
      {"/home/u/Pictures/", "/home/u/Pictures/"},
      {"/home/u/./Pictures//2023/../2024", "/home/u/Pictures/2024/"},
      {"/", "/"},
      {"relative/set", QDir::currentPath() + "/relative/set/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderEntry(c.path), c.entry) << c.path.toStdString();
  }
}

// Points HOME and XDG_CONFIG_HOME at temporary folders, so that the lookup reads this test's
// user-dirs.dirs and not the real user's. The folder named there wins if it exists; without that
// file, Pictures under home is tried; home itself is the last resort.
TEST(StartFolder, IsTheUserFolderWhereItExistsElseHome) {
  const TempDir home;
  const TempDir config;
  // Declared after the folders, so the variables' guards are destroyed while the folders still
  // exist.
  const ScopedEnv homeEnv("HOME", home.Path());
  const ScopedEnv configEnv("XDG_CONFIG_HOME", config.Path());
  const QString h = QString::fromStdString(home.Path());
  const struct {
    const char* name;
    const char* userDirs;  // nullptr: no user folders file
    const char* folderMade;
    QString pictures;
  } cases[] = {
      {"named and there", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder", h + "/Bilder"},
      {"named but missing", "XDG_PICTURES_DIR=\"$HOME/Gone\"\n", nullptr, h},
      {"no file, the usual folder there", nullptr, "Pictures", h + "/Pictures"},
      {"no file and no folder", nullptr, nullptr, h},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties home between cases, or Bilder from the first would still be there later.
    QDir(h).removeRecursively();
    QDir().mkpath(h);
    QFile::remove(QString::fromStdString(config.File("user-dirs.dirs")));
    if (c.userDirs != nullptr) {
      WriteFile(config.File("user-dirs.dirs"), c.userDirs);
    }
    if (c.folderMade != nullptr) {
      ASSERT_TRUE(QDir(h).mkpath(QString::fromLatin1(c.folderMade)));
    }
    EXPECT_EQ(StartFolder(QStandardPaths::PicturesLocation), c.pictures);
  }
}

}  // namespace
}  // namespace orvalo
