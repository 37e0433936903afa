// The settings dialog as designed: every control at its place and size with its
// caption, the type, the colours, the keyboard sequence and the window itself.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "platform/app/Fonts.h"
#include "tests/dialog/DialogFixture.h"

namespace orvalo {
namespace {

using test::DialogTest;
using test::WriteFile;

// One row of the design. The names are Qt object names, by which the test finds the control and
// checks its direct parent. A null caption means that the loop over the rows compares no text for
// that control.
struct Placed {
  const char* name;
  const char* parent;
  int x, y, width, height;  // a height of 0: the label takes its text's size
  const char* caption;
};

// The designed layout, positions relative to the parent.
const Placed kLayout[] = {
    {"Label1", "Form2", 11, 5, 582, 20, nullptr},
    {"ListBox1", "Form2", 8, 24, 273, 89, nullptr},
    {"ListBox2", "Form2", 298, 24, 295, 89, nullptr},
    {"GroupBox2", "Form2", 12, 117, 269, 92, "Picture Options"},
    {"Button2", "GroupBox2", 47, 24, 154, 17, "Add Picture"},
    {"Button3", "GroupBox2", 47, 48, 154, 17, "Remove Picture"},
    {"GroupBox4", "Form2", 300, 117, 293, 92, "Sound Options"},
    {"cmdwav", "GroupBox4", 68, 18, 154, 17, "Add Sound File"},
    {"radsndon", "GroupBox4", 63, 66, 90, 17, "Sound ON"},
    {"radsndof", "GroupBox4", 165, 67, 99, 17, "Sound OFF"},
    {"cmdwavd", "GroupBox4", 68, 42, 154, 17, "Remove Sound File"},
    {"GroupBox6", "Form2", 12, 214, 269, 219, "Picture Displays"},
    {"radpicst", "GroupBox6", 14, 15, 187, 17, "Stretch Picture Full Size"},
    {"radpicde", "GroupBox6", 14, 31, 243, 17, "Default Picture Size (Clearest Image)"},
    {"radpicin", "GroupBox6", 14, 48, 227, 17, "Picture in a Picture"},
    {"radpicti", "GroupBox6", 14, 64, 195, 17, "Tiled Pictures"},
    {"GroupBox7", "GroupBox6", 18, 120, 223, 89, "Customize Your Picture Size"},
    {"ScrollBarH", "GroupBox7", 115, 40, 68, 13, nullptr},
    {"ScrollBarW", "GroupBox7", 11, 40, 68, 13, nullptr},
    {"Label3", "GroupBox7", 11, 18, 94, 13, "Picture Width"},
    {"Label2", "GroupBox7", 114, 18, 99, 13, "Picture Height"},
    {"Lblwidth", "GroupBox7", 14, 70, 0, 0, "25"},
    {"Lblheight", "GroupBox7", 126, 70, 0, 0, "25"},
    {"Radpictcust", "GroupBox6", 14, 97, 203, 17, "Customize Picture Size Below "},
    {"GroupBox3", "Form2", 300, 214, 127, 85, "Time Delay"},
    {"radtime1", "GroupBox3", 12, 14, 91, 17, "15 Seconds"},
    {"radtime2", "GroupBox3", 12, 30, 92, 17, "30 Seconds"},
    {"radtime3", "GroupBox3", 12, 46, 92, 17, "45 Seconds"},
    {"Radtime4", "GroupBox3", 12, 63, 92, 17, "60 Seconds"},
    {"GroupBox5", "Form2", 436, 215, 158, 84, "Picture Sequence"},
    {"Radseq", "GroupBox5", 14, 23, 131, 17, "Display In Order"},
    {"Radran", "GroupBox5", 14, 47, 131, 17, "Display Randomly"},
    {"GroupBox1", "Form2", 300, 303, 293, 85, "Background Colors "},
    {"radcol1", "GroupBox1", 14, 14, 219, 17, "Black - Gray - Silver - White"},
    {"radcol2", "GroupBox1", 14, 30, 259, 17, "Navy - Black - Purple - Maroon"},
    {"radcol3", "GroupBox1", 14, 46, 235, 17, "Green - Aqua - Fuschia - Yellow"},
    {"Radcol4", "GroupBox1", 14, 63, 155, 17, "Black Only"},
    {"cmdmore", "Form2", 400, 396, 109, 17, "More Software"},
    {"cmdhelp", "Form2", 520, 396, 75, 17, "About"},
    {"cmdclose", "Form2", 520, 420, 75, 17, "OK"},
};

// Returns the text a control shows. The button branch serves push buttons and radio buttons alike;
// a control of none of these kinds, such as a list or a scroll bar, gives an empty string.
QString CaptionOf(const QWidget* widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    return button->text();
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
    return group->title();
  }
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    return label->text();
  }
  return {};
}

// The width a caption needs inside its control, in pixels.
int NeededWidthPx(const QWidget* widget) {
  const QFontMetrics metrics(widget->font());
  const int text = metrics.horizontalAdvance(CaptionOf(widget));
  QStyle* style = widget->style();
  // A radio button draws its round indicator and a gap before the text, and both take room from
  // the caption.
  if (qobject_cast<const QRadioButton*>(widget) != nullptr) {
    return text + style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, widget) +
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, widget);
  }
  if (qobject_cast<const QPushButton*>(widget) != nullptr) {
    // Evaluated from left to right this adds one whole button margin: with a margin of 6 it is 2 *
    // 6 / 2 = 6 pixels.
    return text + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget) / 2;
  }
  return text;
}

TEST_F(DialogTest, EveryControlStandsWhereItWasDesigned) {
  TForm2& form = Open();
  for (const Placed& placed : kLayout) {
    SCOPED_TRACE(placed.name);
    // The search goes through all levels below the form, so it also finds controls nested in group
    // boxes. That is why the direct parent is compared separately.
    auto* widget = form.findChild<QWidget*>(QString::fromLatin1(placed.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), placed.parent);
    // Lblwidth and Lblheight have no designed size, so only their position is fixed and their size
    // must match what the text asks for.
    if (placed.height == 0) {
      EXPECT_EQ(widget->pos(), QPoint(placed.x, placed.y));
      EXPECT_EQ(widget->size(), widget->sizeHint()) << "sized to its text";
    } else {
      EXPECT_EQ(widget->geometry(), QRect(placed.x, placed.y, placed.width, placed.height));
    }
    if (placed.caption != nullptr) {
      EXPECT_EQ(CaptionOf(widget).toStdString(), placed.caption);
      EXPECT_LE(NeededWidthPx(widget), widget->width()) << "the caption is cut";
      // Allows the font's line height to exceed the control by two pixels: a label 13 pixels high
      // accepts a line of up to 15.
      EXPECT_LE(QFontMetrics(widget->font()).height(), widget->height() + 2);
    }
    // True only when the parents are shown as well, so a hidden group box would fail here through
    // the controls in it.
    EXPECT_TRUE(widget->isVisible());
    const bool list = qobject_cast<QListWidget*>(widget) != nullptr;
    EXPECT_EQ(widget->font().bold(), !list) << "bold but for the list contents";
    // Comparing the whole font also catches a wrong family or size, which the check for bold alone
    // would let through.
    EXPECT_EQ(widget->font(), DesignFont(QStringLiteral("MS Sans Serif"), 11, !list));
  }
  // The first caption holds both sentences on one line of its 20 pixels.
  EXPECT_EQ(form.Label1->text(), QStringLiteral("Listed below is your pictures.") +
                                     QString(31, QLatin1Char(' ')) +
                                     QStringLiteral("Listed below is your sound files."));
  // 582 is the width of Label1 in kLayout. Its row has a null caption, so the loop did not check
  // that the text fits.
  EXPECT_LE(QFontMetrics(form.Label1->font()).horizontalAdvance(form.Label1->text()), 582);
  EXPECT_EQ(form.ScrollBarH->toolTip(), QStringLiteral("Set picture height when customizing"));
  EXPECT_EQ(form.ScrollBarW->toolTip(), QStringLiteral("Set picture width when customizing"));
}

// A click 10 pixels right of a caption, inside the designed box, selects the
// button, as a click at the box's far end does.
TEST_F(DialogTest, EveryRadioButtonTakesAClickOverItsWholeDesignedBox) {
  // A sound listed, so that the sound switch is enabled.
  WriteFile(Path(), test::SettingsText("Sound=0\n", {}, {{1, "/s/a.wav"}}));
  TForm2& form = Open();
  const QList<QRadioButton*> radios = form.findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 17);
  for (QRadioButton* radio : radios) {
    SCOPED_TRACE(radio->objectName().toStdString());
    ASSERT_TRUE(radio->isEnabled());
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    const QRect contents =
        radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    const int captionEnd = contents.left() + radio->fontMetrics().horizontalAdvance(radio->text());
    // radtime1's box, one pixel narrower than its siblings', ends 10 px after its
    // caption: there the click goes to its last column.
    for (const int x : {std::min(captionEnd + 10, radio->width() - 1), radio->width() - 2}) {
      SCOPED_TRACE(x);
      ASSERT_GT(x, captionEnd + 3) << "the designed box ends at the caption";
      // Another button of the group selected first, so that the click has work to do.
      for (QRadioButton* other : radios) {
        if (other != radio && other->parentWidget() == radio->parentWidget()) {
          other->setChecked(true);
          break;
        }
      }
      ASSERT_FALSE(radio->isChecked());
      QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(x, radio->height() / 2));
      EXPECT_TRUE(radio->isChecked());
    }
  }
}

TEST_F(DialogTest, TheWindowIsFixedCentredAndCaptioned) {
  TForm2& form = Open();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Orvalo Screensaver Settings"));
  EXPECT_EQ(form.size(), QSize(607, 445));
  // Equal minimum and maximum sizes leave the user nothing to resize.
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";
  // A dialog's frame: a title and the window system's close control, which the
  // window manager is asked to give without minimise and maximise.
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_EQ(form.windowType(), Qt::Dialog);
  // With this hint Qt adds no title bar parts by itself, so the title and the close control have
  // to be requested by flags of their own.
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  for (Qt::WindowType absent : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
    EXPECT_FALSE(flags.testFlag(absent)) << absent;
  }
  // The real primary screen of the Qt platform, not the fixture's fixed 1280 by 1024 one, is what
  // the window is centred on.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Leaves one pixel for rounding, in one direction only: on a screen 800 wide, a window of 607
  // would need a left margin of 96.5.
  EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 1);
  for (QPushButton* button : form.findChildren<QPushButton*>()) {
    // A default button would be pressed by Enter while the focus is on another control, such as a
    // list.
    EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
  }
}

TEST_F(DialogTest, TheKeyboardSequenceFollowsTheDesign) {
  TForm2& form = Open();
  // The order in which Tab is meant to travel. It differs from the order of the rows in kLayout:
  // the OK button comes first, and the second list box almost last.
  const std::vector<std::string> expected{
      "cmdclose",   "ListBox1",   "Button2",     "Button3",  "cmdwav",   "radsndon", "radsndof",
      "cmdwavd",    "radtime1",   "radtime2",    "radtime3", "Radtime4", "radcol1",  "radcol2",
      "radcol3",    "Radcol4",    "cmdhelp",     "radpicst", "radpicde", "radpicin", "radpicti",
      "ScrollBarH", "ScrollBarW", "Radpictcust", "Radseq",   "Radran",   "ListBox2", "cmdmore"};
  std::vector<std::string> chain;
  QWidget* widget = form.cmdclose;
  // Qt's focus chain is a ring, so the walk is over when it is back at the OK button. The limit of
  // 100 names ends the test with a failed comparison if the chain never returns there.
  do {
    // The chain also links widgets that Tab skips, such as labels, and may hold widgets of other
    // windows. Only those of this form that accept Tab are collected.
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->window() == &form) {
      chain.push_back(widget->objectName().toStdString());
    }
    widget = widget->nextInFocusChain();
  } while (widget != form.cmdclose && chain.size() < 100);
  EXPECT_EQ(chain, expected);
}

TEST_F(DialogTest, TheScreenshotShowsTheDesignedColours) {
  TForm2& form = Open();
  form.ListBox1->Items().Add(QStringLiteral("/home/u/Pictures/a.jpg"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QImage shot = form.grab().toImage();
  // The picture is written to disk only when this variable names a folder; the checks below work
  // on the image in memory either way.
  if (const char* folder = std::getenv("ORVALO_SCREENSHOT_DIR")) {
    shot.save(QString::fromLocal8Bit(folder) + QStringLiteral("/settings-dialog.png"));
  }
  // The points below are fixed pixel coordinates, so they mean something only if the picture has
  // the designed size, one pixel for each unit of the layout.
  ASSERT_EQ(shot.size(), QSize(607, 445));
  const QColor background(95, 115, 175);
  // Between the controls: the form; inside the group boxes, behind the radio
  // buttons and labels: the form's colour too.
  for (QPoint at : {QPoint(3, 3), QPoint(603, 200), QPoint(290, 150), QPoint(5, 440),
                    QPoint(350, 440), QPoint(140, 190), QPoint(560, 280), QPoint(310, 372)}) {
    SCOPED_TRACE(at.x());
    SCOPED_TRACE(at.y());
    // The points are chosen to miss text and frames. For example, (140, 190) lies inside
    // GroupBox2, which ends at y 208, but below Button3, whose last row is 117 + 48 + 16 = 181.
    // Moving a control in the layout may require moving a point.
    EXPECT_EQ(shot.pixelColor(at), background);
  }
  // The list boxes are white inside; the OK button is not the form's colour.
  EXPECT_EQ(shot.pixelColor(200, 100), QColor(Qt::white));
  // ListBox2 spans x 298 to 592 and y 24 to 112, so this point is inside it, near the lower edge.
  EXPECT_EQ(shot.pixelColor(560, 100), QColor(Qt::white));
  // Five pixels in and three down is past the button's border and still left of its centred
  // caption.
  EXPECT_NE(shot.pixelColor(form.cmdclose->geometry().topLeft() + QPoint(5, 3)), background);
  // Text is drawn: some dark pixels along the first caption.
  int dark = 0;
  // The loops cover exactly the rectangle of Label1: x from 11 to 11 + 582 and y from 5 to 5 + 20,
  // upper ends excluded.
  for (int x = 11; x < 593; ++x) {
    for (int y = 5; y < 25; ++y) {
      // The form's colour has a lightness of (175 + 95) / 2 = 135, well above 60, so plain
      // background is not counted.
      dark += shot.pixelColor(x, y).lightness() < 60 ? 1 : 0;
    }
  }
  // A lower bound and not an exact count, because the number of dark pixels depends on the font
  // and its smoothing.
  EXPECT_GT(dark, 100);
}

}  // namespace
}  // namespace orvalo
