#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QString>
#include <functional>

namespace orvalo {

// Whether a label keeps its designed size or takes the size of its text.
enum class LabelSizing { Fixed, ToText };

// A caption. With LabelSizing::ToText every new caption resizes the label to its
// text, its top-left corner staying where it is.
class TLabel final : public QLabel {
 public:
  TLabel(QWidget* parent, LabelSizing sizing);

  void SetCaption(const QString& caption);
  QString Caption() const { return text(); }

 private:
  LabelSizing sizing_;
};

// A push button that Enter (and the keypad's Enter) presses while it has the
// focus, as Space does, in any window, so that a keyboard user reaches every
// button the same way; it is never a default button by taking the focus.
class TButton final : public QPushButton {
 public:
  TButton(const QString& caption, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A radio button of a group: the radio buttons with the same parent. The arrow
// keys move the focus and the check to the next (Down, Right) or previous (Up,
// Left) enabled button of the group, wrapping round; Tab enters the group only at
// its checked button (see FocusNextControl). A click anywhere in the button's
// box selects it, also beside its caption, as the designed box is wider than
// the caption.
class TRadioButton final : public QRadioButton {
 public:
  TRadioButton(const QString& caption, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

// Whether Tab may stop at `widget`: a radio button only when it is its group's
// checked button, or the group's first enabled button while none is checked;
// every other control that takes the focus by Tab.
bool TakesTabStop(const QWidget* widget);

// Moves the focus of `window` to the next (or previous) control in its focus chain
// that TakesTabStop, as Tab (Shift+Tab) does; the window's focusNextPrevChild
// calls it. Returns whether the focus moved.
bool FocusNextControl(QWidget* window, bool next);

// `path` as it fits in `widthPx` drawn with `metrics`: whole when it fits; else
// its folders elided in the middle ("/home/u/…/2023/lake.jpg"), the file name
// (a folder entry's last folder, trailing "/" and all) kept whole as long as
// there is room for it and an ellipsis, and itself elided in the middle beyond.
QString ElidedPath(const QString& path, const QFontMetrics& metrics, int widthPx);

// A break the eye does not see: the tooltip of a long path wraps at its folders.
inline constexpr QChar kZeroWidthSpace(0x200B);

// The tooltip that shows `path` whole: its text, with a kZeroWidthSpace after each
// "/", so that a path wider than the screen wraps at its folders, not off screen.
QString PathToolTip(const QString& path);

// A single-selection, unsorted list box of paths. The user cannot clear the
// selection: once an entry is highlighted, one stays highlighted. An entry too
// long for the box is drawn as ElidedPath and shows its whole text as its tooltip
// (PathToolTip); the entry's text itself stays whole.
class TListBox final : public QListWidget {
 public:
  explicit TListBox(QWidget* parent);

  // The list's entries, by position from 0.
  class Strings {
   public:
    explicit Strings(TListBox& box) : box_(box) {}
    // Appends at the end.
    void Add(const QString& text);
    void Delete(int index);
    int Count() const;
    QString operator[](int index) const;

   private:
    TListBox& box_;
  };

  Strings Items() { return Strings(*this); }
  // The highlighted entry's index, or -1.
  int ItemIndex() const;
  // Highlights entry `index`; an index outside the list highlights nothing.
  void SetItemIndex(int index);

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  // An empty list with the focus shows the focus frame where its first entry would be.
  void paintEvent(QPaintEvent* event) override;
};

// A horizontal scroll bar with Min, Max and Position. One click on an
// arrow or in the track moves it by one. OnScroll is called on every move the user
// makes and once more as every scroll action ends (mouse button released, key
// pressed, wheel turned), whether or not the position changed; setting Min, Max or
// Position from code never calls it.
class TScrollBar final : public QScrollBar {
 public:
  explicit TScrollBar(QWidget* parent);

  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  int Position() const { return value(); }
  // A bound that would leave the position outside clamps the position.
  void SetMin(int min);
  void SetMax(int max);
  // Clamped into Min..Max.
  void SetPosition(int position);

  std::function<void()> OnScroll;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Notify();
  bool fromCode_ = false;
};

}  // namespace orvalo
