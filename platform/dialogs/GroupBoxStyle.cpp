/*
 * Draws a group box as a dark rectangle and a light one shifted by a pixel, so that the line looks
 * cut into the window, then clears a gap and writes the caption there. Other complex controls go
 * on to the proxied style. The accessor makes the style on its first call and returns the same
 * pointer afterwards.
 */
#include "platform/dialogs/GroupBoxStyle.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>

namespace orvalo {

namespace {

class EtchedGroupStyle final : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const QFontMetrics metrics = widget != nullptr ? widget->fontMetrics() : box->fontMetrics;
    const QColor window = box->palette.color(QPalette::Window);
    // drawRect reaches one pixel past the width and height, and the light line one further, hence
    // the 2 taken off. A text height of 16 puts the top edge at 8.
    const QRect frame = box->rect.adjusted(0, metrics.height() / 2, -2, -2);
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(window.darker(150));
    painter->drawRect(frame);
    painter->setPen(window.lighter(140));
    painter->drawRect(frame.translated(1, 1));
    if (!box->text.isEmpty()) {
      const QRect caption(8, 0, metrics.horizontalAdvance(box->text) + 2, metrics.height());
      painter->fillRect(caption, window);
      painter->setPen(box->palette.color(QPalette::WindowText));
      painter->drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, box->text);
    }
    painter->restore();
  }
};

}  // namespace

QStyle* EtchedGroupBoxStyle() {
  // Widgets keep a plain pointer to their style: it lives as long as the process.
  static QStyle* const style = new EtchedGroupStyle;
  return style;
}

}  // namespace orvalo
