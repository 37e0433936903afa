#pragma once

#include <QPushButton>

namespace orvalo {

// A push button with a small picture beside its caption, laid out as the window's
// design gives it: with a margin of -1 the picture and caption are
// centred together; with a margin of 0 or more the picture sits that many pixels
// from the left edge and the caption follows it. `spacingPx` separates the two.
// The picture comes from icon() (its Disabled mode while the button is disabled),
// the caption colour from the palette's ButtonText.
class BitButton final : public QPushButton {
  Q_OBJECT

 public:
  explicit BitButton(const QString& text, QWidget* parent = nullptr);

  void SetMarginPx(int marginPx);

  // Where the picture and the caption are drawn, in the button's coordinates.
  QRect GlyphRect() const;
  QRect CaptionRect() const;

 private:
  void paintEvent(QPaintEvent* event) override;

  int marginPx_ = -1;
  int spacingPx_ = 4;
};

// The pictures of the window's buttons: 16 x 16, each with a normal and a
// greyed disabled image.
QIcon DownloadGlyph();
QIcon CheckMarkGlyph();

}  // namespace orvalo
