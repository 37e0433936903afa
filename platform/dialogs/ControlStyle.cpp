/*
 * Paints dialog controls through a proxy over a base style, adding focus frames that do not wait
 * for a key press and a horizontal scroll bar drawn wholly here. The bar's layout lives in
 * subControlRect alone; painting and hit testing both ask it, so the part that is seen is the part
 * that is clicked. Colours are chosen by contrast: Luminance feeds ContrastRatio, which
 * ContrastingInk uses for the bar's glyphs and ReadableOn for palette text. ControlStyle hands out
 * one shared instance.
 */
#include "platform/dialogs/ControlStyle.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace orvalo {

namespace {

const QColor kFaceShadow(128, 128, 128);

// A one-pixel dotted frame on `rect`, black and white in turn, so that it shows on
// any background.
void DrawDottedFrame(QPainter* painter, const QRect& rect) {
  if (rect.width() < 2 || rect.height() < 2) {
    return;
  }
  painter->save();
  auto dot = [painter](int x, int y) {
    // The parity of x + y picks the colour, so the pattern runs on round the corners: (0,0) is
    // black, (1,0) and (0,1) are white, (1,1) is black again.
    painter->setPen(((x + y) & 1) == 0 ? Qt::black : Qt::white);
    painter->drawPoint(x, y);
  };
  for (int x = rect.left(); x <= rect.right(); ++x) {
    dot(x, rect.top());
    dot(x, rect.bottom());
  }
  // The corners belong to the two rows above, so the columns start and end one pixel inside them.
  for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
    dot(rect.left(), y);
    dot(rect.right(), y);
  }
  painter->restore();
}

// A raised button face: white above and left, grey and black below and right.
void DrawRaised(QPainter* painter, const QRect& rect, const QColor& face, bool sunken) {
  painter->fillRect(rect, face);
  if (sunken) {
    painter->setPen(kFaceShadow);
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle's width and height;
    // without the shrinking, the right and bottom edges would fall outside the face.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    return;
  }
  const QRect& r = rect;
  painter->setPen(Qt::white);
  // The white lines stop one pixel short, leaving the top-right and bottom-left corners to the
  // black ones. The grey lines then run one pixel inside the black.
  painter->drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
  painter->drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
  painter->setPen(Qt::black);
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  painter->drawLine(r.topRight(), r.bottomRight());
  painter->setPen(kFaceShadow);
  painter->drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() - QPoint(1, 1));
  painter->drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() - QPoint(1, 1));
}

// A small solid triangle pointing left or right, centred in `rect`.
void DrawArrow(QPainter* painter, const QRect& rect, bool pointsLeft, const QColor& color) {
  // A 16 x 16 button gives 4 columns, 1, 3, 5 and 7 pixels high from the tip on. The lower bound
  // keeps a single dot on a tiny button.
  const int half = std::max(1, std::min(rect.width(), rect.height()) / 4);
  const QPoint centre = rect.center();
  painter->setPen(color);
  for (int i = 0; i < half; ++i) {
    const int x = pointsLeft ? centre.x() - half / 2 + i : centre.x() + half / 2 - i;
    painter->drawLine(x, centre.y() - i, x, centre.y() + i);
  }
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
// weights add up to 1, so black gives 0 and white 1.
double Luminance(const QColor& color) {
  const auto channel = [](double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = color.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
         0.0722 * channel(rgb.blueF());
}

// Below this ratio ContrastingInk gives up the preferred colour, and ReadableOn replaces the
// disabled text colour and ends its fading.
constexpr double kLeastControlContrast = 3.0;

class Style final : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameFocusRect) {
      DrawDottedFrame(painter, option->rect);
      return;
    }
    if (element == PE_PanelButtonCommand && option->state.testFlag(State_HasFocus)) {
      // The dotted frame shows the focus; the edge keeps its colour.
      QStyleOption plain(*option);
      plain.state &= ~State_HasFocus;
      QProxyStyle::drawPrimitive(element, &plain, painter, widget);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button != nullptr &&
        (element == CE_PushButton || element == CE_RadioButton || element == CE_CheckBox)) {
      // The desktop style draws the focus frame only after a key press; ours always.
      QStyleOptionButton shown(*button);
      shown.state |= State_KeyboardFocusChange;
      QProxyStyle::drawControl(element, &shown, painter, widget);
      if (element == CE_PushButton && shown.state.testFlag(State_HasFocus)) {
        // Some desktop styles show a push button's focus only by its edge's tint.
        DrawDottedFrame(painter, subElementRect(SE_PushButtonFocusRect, &shown, widget));
      }
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr || bar->orientation != Qt::Horizontal) {
      return QProxyStyle::subControlRect(control, option, part, widget);
    }
    const QRect all = bar->rect;
    // Square arrow buttons, unless the bar is too short for two: 20 x 16 gives two of 10 pixels
    // and an empty groove.
    const int arrowPx = std::min(all.height(), all.width() / 2);
    const QRect groove(all.left() + arrowPx, all.top(), std::max(0, all.width() - 2 * arrowPx),
                       all.height());
    // The thumb is square whatever the page step, and shrinks only with the groove. A 100 x 16 bar
    // has a groove from 16 to 83 and a 16-pixel thumb with 52 pixels of travel; at 50 in a range
    // of 0 to 100 it starts at 16 + 26 = 42.
    const int thumbPx = std::min(groove.width(), all.height());
    const int thumbLeft =
        groove.left() + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                groove.width() - thumbPx, bar->upsideDown);
    const QRect thumb(thumbLeft, all.top(), thumbPx, all.height());
    switch (part) {
      case SC_ScrollBarSubLine:
        return QRect(all.left(), all.top(), arrowPx, all.height());
      case SC_ScrollBarAddLine:
        return QRect(all.right() - arrowPx + 1, all.top(), arrowPx, all.height());
      case SC_ScrollBarGroove:
        return groove;
      case SC_ScrollBarSlider:
        return thumb;
      case SC_ScrollBarSubPage:
        // The page parts fill what the thumb leaves of the groove. In the 100 x 16 example they
        // cover 16 to 41 and 58 to 83, with the thumb at 42 to 57 between them. QRect's right() is
        // the last pixel inside, hence the + 1 here and at the right arrow.
        return QRect(groove.left(), all.top(), thumb.left() - groove.left(), all.height());
      case SC_ScrollBarAddPage:
        return QRect(thumb.right() + 1, all.top(), groove.right() - thumb.right(), all.height());
      default:
        return QRect();
    }
  }

  SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   const QPoint& point, const QWidget* widget) const override {
    if (control != CC_ScrollBar) {
      return QProxyStyle::hitTestComplexControl(control, option, point, widget);
    }
    // The groove is not asked about: the thumb and the two page parts already cover it, and they
    // say which action a click means.
    for (SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubLine, SC_ScrollBarAddLine,
                            SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
      if (subControlRect(control, option, part, widget).contains(point)) {
        return part;
      }
    }
    return SC_None;
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr || bar->orientation != Qt::Horizontal) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const bool enabled = bar->state.testFlag(State_Enabled);
    const QColor face = bar->palette.color(QPalette::Button);
    const QColor ink = ContrastingInk(face, bar->palette.color(QPalette::ButtonText));
    const QColor glyph = enabled ? ink : kFaceShadow;
    auto pressed = [bar](SubControl part) {
      // State_Sunken speaks for the whole bar; the active sub-control tells which arrow is held,
      // so only that one is drawn pressed.
      return bar->state.testFlag(State_Sunken) && bar->activeSubControls.testFlag(part);
    };
    painter->save();

    // The track: white and the face colour in a chequer, lighter than any face.
    const QRect groove = subControlRect(control, option, SC_ScrollBarGroove, widget);
    painter->fillRect(groove, Qt::white);
    painter->setPen(face);
    for (int y = groove.top(); y <= groove.bottom(); ++y) {
      // Starting each row at an offset of 0 or 1 puts the dots where x + y is even: with the
      // groove at 16, row 0 starts at 16 and row 1 at 17.
      for (int x = groove.left() + ((y + groove.left()) & 1); x <= groove.right(); x += 2) {
        painter->drawPoint(x, y);
      }
    }

    const QRect left = subControlRect(control, option, SC_ScrollBarSubLine, widget);
    const QRect right = subControlRect(control, option, SC_ScrollBarAddLine, widget);
    DrawRaised(painter, left, face, pressed(SC_ScrollBarSubLine));
    DrawRaised(painter, right, face, pressed(SC_ScrollBarAddLine));
    DrawArrow(painter, left, true, glyph);
    DrawArrow(painter, right, false, glyph);

    // With an empty range there is nowhere to scroll to, so the track is left without a thumb, as
    // on a disabled bar.
    if (enabled && bar->maximum > bar->minimum) {
      const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
      DrawRaised(painter, thumb, face, false);
      if (bar->state.testFlag(State_HasFocus)) {
        // The inset is one pixel at the left and top but two at the right and bottom, where the
        // raised edge has both a grey and a black line.
        painter->fillRect(thumb.adjusted(1, 1, -2, -2), ink);
      }
    }
    painter->restore();
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_ScrollBarSliderMin) {
      return 8;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_ScrollBar_Transient) {
      // Transient bars are overlays that fade out when idle; zero keeps the bar in view.
      return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // Runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white, whichever comes first.
  // The added 0.05 also keeps black from dividing by zero.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ContrastingInk(const QColor& surface, const QColor& preferred) {
  if (ContrastRatio(surface, preferred) >= kLeastControlContrast) {
    return preferred;
  }
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  // One of the two is readable on any opaque surface: their ratios multiply to 21, so the larger
  // is at least about 4.58, above the limit of 3.
  return ContrastRatio(surface, black) >= ContrastRatio(surface, white) ? black : white;
}

QPalette ReadableOn(QPalette palette, const QColor& background) {
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText,
                     ContrastingInk(background, palette.color(group, QPalette::WindowText)));
  }
  const QColor enabled = palette.color(QPalette::Active, QPalette::WindowText);
  QColor disabled = palette.color(QPalette::Disabled, QPalette::WindowText);
  if (ContrastRatio(background, disabled) < kLeastControlContrast) {
    // Starting from the enabled colour leaves a readable result even when the first step towards
    // the background already fails.
    disabled = enabled;
    constexpr int kSteps = 32;
    for (int step = 1; step < kSteps; ++step) {
      const double t = static_cast<double>(step) / kSteps;
      const QColor faded = QColor::fromRgbF(
          static_cast<float>(enabled.redF() + (background.redF() - enabled.redF()) * t),
          static_cast<float>(enabled.greenF() + (background.greenF() - enabled.greenF()) * t),
          static_cast<float>(enabled.blueF() + (background.blueF() - enabled.blueF()) * t));
      // The last colour that still passed is kept. For black text on white, step 18 gives a grey
      // with a ratio of about 3.2 and step 19 one of about 2.9, so step 18 stays.
      if (ContrastRatio(background, faded) < kLeastControlContrast) {
        break;
      }
      disabled = faded;
    }
  }
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  return palette;
}

QStyle* ControlStyle() {
  // Widgets keep a plain pointer to their style: it lives as long as the process.
  static QStyle* const style = new Style;
  return style;
}

}  // namespace orvalo
