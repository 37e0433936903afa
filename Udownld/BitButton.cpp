#include "Udownld/BitButton.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "platform/dialogs/ControlStyle.h"

namespace orvalo {

namespace {

constexpr int kGlyphPx = 16;
// A light button face on which dark and bright reds both stand out (3:1 and more).
const QColor kLightFace(240, 240, 240);

// A disabled image that reads as disabled on the grey window: the shape in white,
// shifted one pixel down and right, under the same shape in dark grey.
QPixmap Embossed(const QPixmap& normal) {
  QImage mask = normal.toImage().convertToFormat(QImage::Format_ARGB32);
  auto shape = [&](const QColor& color) {
    QImage flat(mask.size(), QImage::Format_ARGB32);
    flat.fill(Qt::transparent);
    for (int y = 0; y < mask.height(); ++y) {
      for (int x = 0; x < mask.width(); ++x) {
        if (qAlpha(mask.pixel(x, y)) > 128) {
          flat.setPixel(x, y, color.rgba());
        }
      }
    }
    return flat;
  };
  QPixmap out(normal.size());
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.drawImage(1, 1, shape(Qt::white));
  painter.drawImage(0, 0, shape(QColor(128, 128, 128)));
  return out;
}

QIcon WithDisabled(const QPixmap& normal) {
  QIcon icon;
  icon.addPixmap(normal, QIcon::Normal);
  icon.addPixmap(Embossed(normal), QIcon::Disabled);
  return icon;
}

}  // namespace

BitButton::BitButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setStyle(ControlStyle());
  setIconSize(QSize(kGlyphPx, kGlyphPx));
}

void BitButton::SetMarginPx(int marginPx) {
  marginPx_ = marginPx;
  update();
}

QRect BitButton::GlyphRect() const {
  const int textWidthPx = fontMetrics().horizontalAdvance(text());
  const int left =
      marginPx_ >= 0 ? marginPx_ : (width() - (kGlyphPx + spacingPx_ + textWidthPx)) / 2;
  return QRect(left, (height() - kGlyphPx) / 2, kGlyphPx, kGlyphPx);
}

QRect BitButton::CaptionRect() const {
  const QRect glyph = GlyphRect();
  const int textWidthPx = fontMetrics().horizontalAdvance(text());
  return QRect(glyph.right() + 1 + spacingPx_, 0, textWidthPx, height());
}

void BitButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  option.icon = QIcon();
  const QColor face = option.palette.color(QPalette::Button);
  if (ContrastRatio(face, Qt::white) > ContrastRatio(face, Qt::black)) {
    // The captions are dark and bright reds (the blink's maroon and red), drawn for
    // a light face: a dark desktop theme's face would hide them, so the face turns
    // light, whatever the blink's phase.
    option.palette.setColor(QPalette::Button, kLightFace);
  }
  // A caption in the desktop's own colour (OK's) may then need another ink.
  const QColor caption = ContrastingInk(
      option.palette.color(QPalette::Button),
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  painter.drawControl(QStyle::CE_PushButtonBevel, option);

  // The content moves one pixel down and right while pressed, so that a press shows.
  const QPoint shift = isDown() ? QPoint(1, 1) : QPoint(0, 0);
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  painter.drawPixmap(GlyphRect().topLeft() + shift,
                     icon().pixmap(QSize(kGlyphPx, kGlyphPx), devicePixelRatio(), mode));
  painter.setFont(font());
  painter.setPen(caption);
  painter.drawText(CaptionRect().translated(shift), Qt::AlignLeft | Qt::AlignVCenter, text());

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(4, 4, -4, -4);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

QIcon DownloadGlyph() {
  // A green arrow pointing down into a grey tray.
  QPixmap pixmap(kGlyphPx, kGlyphPx);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 128, 0));
  painter.drawRect(6, 1, 4, 6);
  const QPointF head[] = {{2.5, 7}, {13.5, 7}, {8, 12.5}};
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawPolygon(head, 3);
  painter.setBrush(QColor(0, 255, 0));
  painter.drawRect(7, 2, 1, 5);
  painter.setBrush(QColor(128, 128, 128));
  painter.drawRect(1, 13, 14, 2);
  painter.setBrush(Qt::black);
  painter.drawRect(1, 15, 14, 1);
  painter.end();
  return WithDisabled(pixmap);
}

QIcon CheckMarkGlyph() {
  // The green tick of an OK button.
  QPixmap pixmap(kGlyphPx, kGlyphPx);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QPen pen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  painter.setPen(pen);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPainterPath tick;
  tick.moveTo(2, 8);
  tick.lineTo(6, 12);
  tick.lineTo(14, 3);
  painter.drawPath(tick);
  painter.end();
  return WithDisabled(pixmap);
}

}  // namespace orvalo
