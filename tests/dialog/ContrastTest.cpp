// Every caption of the settings dialog stands out from its own background by 3:1
// or more, enabled or disabled, in the desktop's light palette and in a dark one.
// Also run on a screen scaled by 2 (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <map>

#include "platform/dialogs/ControlStyle.h"
#include "tests/dialog/DialogFixture.h"

namespace orvalo {
namespace {

using test::DialogTest;

// A dark palette as Fusion users choose it (qt6ct's "darker"): light text on dark
// grey, disabled text mid grey.
QPalette DarkPalette() {
  QPalette dark;
  const QColor window(53, 53, 53), base(42, 42, 42), text(Qt::white), grey(128, 128, 128);
  for (const auto& [role, color] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
           {QPalette::Window, window},
           {QPalette::WindowText, text},
           {QPalette::Base, base},
           {QPalette::AlternateBase, window},
           {QPalette::Text, text},
           {QPalette::Button, window},
           {QPalette::ButtonText, text},
           {QPalette::Highlight, QColor(42, 130, 218)},
           {QPalette::HighlightedText, text},
           {QPalette::Light, QColor(90, 90, 90)},
           {QPalette::Midlight, QColor(70, 70, 70)},
           {QPalette::Dark, QColor(35, 35, 35)},
           {QPalette::Mid, QColor(45, 45, 45)},
           {QPalette::Shadow, QColor(20, 20, 20)}}) {
    dark.setColor(role, color);
  }
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    dark.setColor(QPalette::Disabled, role, grey);
  }
  return dark;
}

// The area of `widget` where its caption is drawn, in the form's coordinates.
QRect CaptionArea(const QWidget& form, QWidget* widget) {
  QRect local = widget->rect();
  if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    local = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    local = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                           group);
  } else if (qobject_cast<QPushButton*>(widget) != nullptr) {
    local = widget->rect().adjusted(4, 3, -4, -3);
  }
  return QRect(widget->mapTo(&form, local.topLeft()), local.size()) & form.rect();
}

// The contrast of the caption in `area` of `shot`: its commonest colour is the
// background, the colour that stands out most from it the text.
double CaptionContrast(const QImage& shot, const QRect& area) {
  const qreal ratio = shot.devicePixelRatio();
  const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
  std::map<QRgb, int> counts;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      ++counts[shot.pixel(x, y)];
    }
  }
  QRgb background = 0;
  int most = -1;
  for (const auto& [rgb, count] : counts) {
    if (count > most) {
      background = rgb;
      most = count;
    }
  }
  double best = 1.0;
  for (const auto& [rgb, count] : counts) {
    best = std::max(best, ContrastRatio(QColor(rgb), QColor(background)));
  }
  return best;
}

TEST_F(DialogTest, EveryCaptionStandsOutFromItsBackgroundInLightAndDarkPalettes) {
  const QPalette original = QApplication::palette();
  struct Case {
    const char* name;
    QPalette palette;
  };
  const Case cases[] = {
      {"the style's own palette", QApplication::style()->standardPalette()},
      {"a dark palette", DarkPalette()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QApplication::setPalette(c.palette);
    // No sound listed: the sound switch is disabled.
    TForm2& form = Open();
    ASSERT_FALSE(form.radsndon->isEnabled());
    form.ListBox1->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage();
    std::vector<QWidget*> captions;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
      const bool label = qobject_cast<QLabel*>(widget) != nullptr &&
                         !qobject_cast<QLabel*>(widget)->text().trimmed().isEmpty();
      if (label || qobject_cast<QGroupBox*>(widget) != nullptr ||
          qobject_cast<QAbstractButton*>(widget) != nullptr) {
        captions.push_back(widget);
      }
    }
    ASSERT_GT(captions.size(), 30u);
    for (QWidget* widget : captions) {
      SCOPED_TRACE(widget->objectName().toStdString() + (widget->isEnabled() ? "" : " (disabled)"));
      const QRect area = CaptionArea(form, widget);
      ASSERT_FALSE(area.isEmpty());
      EXPECT_GE(CaptionContrast(shot, area), 3.0);
    }
  }
  QApplication::setPalette(original);
}

}  // namespace
}  // namespace orvalo
