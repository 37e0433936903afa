/*
 * Gives the dialogs' labels, buttons, radio buttons, list boxes and scroll bars their own
 * keyboard, focus and drawing rules on top of the toolkit's widgets. All but the label take the
 * shared ControlStyle in their constructors. Tab moves through FocusNextControl, which asks
 * TakesTabStop about a candidate, while the arrow keys inside a radio group are handled by the
 * radio button itself; both find the group through the common parent. The list box keeps whole
 * paths in its items and shortens them only while painting. The scroll bar tells the user's moves
 * from the program's by a flag its setters raise.
 */
#include "platform/dialogs/Controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>

#include "platform/dialogs/ControlStyle.h"

namespace orvalo {

namespace {

// The keypad's Enter carries KeypadModifier, so that bit is masked out first; Enter with Shift,
// Ctrl or Alt gives false.
bool IsEnterKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers others = event.modifiers() & ~Qt::KeypadModifier;
  return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && others == 0;
}

// The radio buttons of `radio`'s group, in their order of creation (the designed
// sequence).
QList<QRadioButton*> GroupOf(const QWidget* radio) {
  QList<QRadioButton*> group;
  if (radio->parentWidget() == nullptr) {
    return group;
  }
  for (QObject* child : radio->parentWidget()->children()) {
    auto* button = qobject_cast<QRadioButton*>(child);
    if (button != nullptr && button->autoExclusive()) {
      group.append(button);
    }
  }
  return group;
}

// Both tests take the ancestors into account: a control in a disabled or hidden panel is not
// reachable either.
bool Reachable(const QWidget* widget) {
  return widget->isEnabled() && widget->isVisible();
}

// Whether `widget` may take the focus from the keyboard at all. The toolkit itself
// takes the Tab bit from a group's unchecked radio buttons and gives it back as
// the check moves, so for them any focus policy counts.
bool TakesKeyboardFocus(const QWidget* widget) {
  const auto* radio = qobject_cast<const QRadioButton*>(widget);
  if (radio != nullptr && radio->autoExclusive()) {
    return widget->focusPolicy() != Qt::NoFocus;
  }
  return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// Draws each entry of a list of paths as ElidedPath of the room its text has.
class PathDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The shortened text lives in this copy alone, so the model keeps the whole path.
    QStyleOptionViewItem shown(option);
    initStyleOption(&shown, index);
    const QWidget* widget = shown.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The style draws the text inside its focus frame's margin on either side.
    const int marginPx = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget);
    // With a text rectangle 200 pixels wide and a margin of 3, the path gets 194 pixels.
    shown.text = ElidedPath(shown.text, shown.fontMetrics, text.width() - 2 * marginPx);
    shown.textElideMode = Qt::ElideMiddle;
    style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
  }

  // No wider than the list shows: the entries are elided, never scrolled sideways.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
      size.setWidth(std::min(size.width(), view->viewport()->width()));
    }
    return size;
  }
};

// An entry whose tooltip, the path made to wrap at its folders, is made only when
// asked for: most entries of a long list are never pointed at.
class PathItem final : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;

  QVariant data(int role) const override {
    if (role == Qt::ToolTipRole) {
      // text() reads the display role through this same override, which passes it to the base
      // class, so there is no recursion.
      return PathToolTip(text());
    }
    return QListWidgetItem::data(role);
  }
};

}  // namespace

QString ElidedPath(const QString& path, const QFontMetrics& metrics, int widthPx) {
  if (metrics.horizontalAdvance(path) <= widthPx) {
    return path;
  }
  // Trailing slashes belong to the name: for "/home/u/2023/" `end` stops after "2023", so the name
  // is "2023/" and the folders "/home/u/". A path of slashes alone leaves `end` at 0 and is all
  // name.
  qsizetype end = path.size();
  while (end > 0 && path[end - 1] == QLatin1Char('/')) {
    --end;
  }
  const qsizetype nameStart = end > 0 ? path.lastIndexOf(QLatin1Char('/'), end - 1) + 1 : 0;
  const QString name = path.mid(nameStart);
  const QString folders = path.left(nameStart);
  // The folders get what the name leaves: of 200 pixels, a 60-pixel name leaves 140. The rest is
  // negative for a name wider than the room, which the test below also catches.
  const int foldersPx = widthPx - metrics.horizontalAdvance(name);
  const QString ellipsis(QChar(0x2026));
  if (folders.isEmpty() || foldersPx < metrics.horizontalAdvance(ellipsis)) {
    return metrics.elidedText(name, Qt::ElideMiddle, widthPx);
  }
  return metrics.elidedText(folders, Qt::ElideMiddle, foldersPx) + name;
}

QString PathToolTip(const QString& path) {
  QString tip;
  tip.reserve(path.size() + path.count(QLatin1Char('/')));
  for (const QChar c : path) {
    tip += c;
    if (c == QLatin1Char('/')) {
      tip += kZeroWidthSpace;
    }
  }
  return tip;
}

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setStyle(ControlStyle());
  // In a dialog a push button is auto-default from the start and would become the default button
  // on taking the focus.
  setAutoDefault(false);
}

void TButton::keyPressEvent(QKeyEvent* event) {
  // Only the first press of a held Enter clicks here; its repeats go to the base class.
  if (IsEnterKey(*event) && !event->isAutoRepeat()) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

TRadioButton::TRadioButton(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent) {
  setStyle(ControlStyle());
}

bool TRadioButton::hitButton(const QPoint& pos) const {
  return rect().contains(pos);
}

void TRadioButton::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
      step = 1;
      break;
    case Qt::Key_Up:
    case Qt::Key_Left:
      step = -1;
      break;
    default:
      QRadioButton::keyPressEvent(event);
      return;
  }
  event->accept();
  const QList<QRadioButton*> group = GroupOf(this);
  const qsizetype count = group.size();
  const qsizetype own = group.indexOf(this);
  // `own` is -1 when the button has no parent or is not auto-exclusive, and the loop does not run.
  // `i` stays below `count`, so the button itself is not tried.
  for (qsizetype i = 1; own >= 0 && i < count; ++i) {
    // Adding `count` keeps the sum from going negative: in a group of three, Up from index 0 tries
    // (0 - 1 + 3) % 3 = 2, then 1.
    QRadioButton* target = group[(own + step * i + count) % count];
    if (Reachable(target) && target->focusPolicy() != Qt::NoFocus) {
      // The focus moves before the click, so the click's handlers already find it on the target. A
      // target already checked gets the focus alone.
      target->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      if (!target->isChecked()) {
        target->click();
      }
      return;
    }
  }
}

bool TakesTabStop(const QWidget* widget) {
  const auto* radio = qobject_cast<const QRadioButton*>(widget);
  if (radio == nullptr || !radio->autoExclusive()) {
    return true;
  }
  const QList<QRadioButton*> group = GroupOf(radio);
  const QRadioButton* stop = nullptr;
  // The first usable member is provisional: a checked one met later replaces it and ends the
  // search. With A and B unchecked and C checked, the stop is C; if C is disabled, it is A.
  for (const QRadioButton* member : group) {
    if (member->isChecked() && Reachable(member) && TakesKeyboardFocus(member)) {
      stop = member;
      break;
    }
    if (stop == nullptr && Reachable(member) && TakesKeyboardFocus(member)) {
      stop = member;
    }
  }
  return stop == radio;
}

bool FocusNextControl(QWidget* window, bool next) {
  // The focus chain is a ring, so the walk ends when it comes back to where it began.
  QWidget* const start = window->focusWidget() != nullptr ? window->focusWidget() : window;
  QWidget* candidate = start;
  do {
    candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    if (candidate->window() == window && candidate != window && Reachable(candidate) &&
        TakesKeyboardFocus(candidate) && TakesTabStop(candidate)) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  } while (candidate != start);
  return false;
}

TLabel::TLabel(QWidget* parent, LabelSizing sizing) : QLabel(parent), sizing_(sizing) {
  // Plain text shows characters such as "<" as they are; the automatic format could take a caption
  // for rich text.
  setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& caption) {
  setText(caption);
  if (sizing_ == LabelSizing::ToText) {
    resize(sizeHint());
  }
}

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
  setStyle(ControlStyle());
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  // Lets the view measure one entry for all, which spares measuring each path of a long list.
  setUniformItemSizes(true);
  // The view does not own its delegate; the list box deletes it as its parent.
  setItemDelegate(new PathDelegate(this));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TListBox::Strings::Add(const QString& text) {
  box_.addItem(new PathItem(text));
}

void TListBox::Strings::Delete(int index) {
  // takeItem hands the item over to the caller, so it must be deleted here; an index outside the
  // list gives null, which delete ignores.
  delete box_.takeItem(index);
}

int TListBox::Strings::Count() const {
  return box_.count();
}

QString TListBox::Strings::operator[](int index) const {
  const QListWidgetItem* entry = box_.item(index);
  return entry != nullptr ? entry->text() : QString();
}

int TListBox::ItemIndex() const {
  // Reads the selection, not the current row: a row can be current without being highlighted.
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::SetItemIndex(int index) {
  if (index >= 0 && index < count()) {
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  } else {
    clearSelection();
    setCurrentRow(-1);
  }
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
  // Ctrl with a click on the highlighted entry makes the base class ask for Deselect; a click
  // below the last entry comes with an invalid index. NoUpdate leaves the selection alone in both
  // cases. SetItemIndex can still clear it, since clearSelection does not come through here.
  const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
  if (!index.isValid() || command.testFlag(QItemSelectionModel::Deselect)) {
    return QItemSelectionModel::NoUpdate;
  }
  return command;
}

void TListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (count() == 0 && hasFocus()) {
    QPainter painter(viewport());
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = QRect(0, 0, viewport()->width(), fontMetrics().height() + 2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setStyle(ControlStyle());
  setSingleStep(1);
  setPageStep(1);
  setFocusPolicy(Qt::StrongFocus);
  // valueChanged is emitted inside the setter's call, so the flag is still up when code caused the
  // change.
  connect(this, &QScrollBar::valueChanged, this, [this] {
    if (!fromCode_) {
      Notify();
    }
  });
}

void TScrollBar::SetMin(int min) {
  // Moving a bound can move the value: with the position at 3, SetMin(5) makes it 5 and emits
  // valueChanged, which the flag keeps from OnScroll.
  fromCode_ = true;
  setMinimum(min);
  fromCode_ = false;
}

void TScrollBar::SetMax(int max) {
  fromCode_ = true;
  // A maximum below the minimum pulls the minimum down with it, so that the range stays valid.
  setMaximum(max);
  fromCode_ = false;
}

void TScrollBar::SetPosition(int position) {
  fromCode_ = true;
  // std::clamp needs a lower bound not above the upper one, which std::max ensures. In a range of
  // 5 to 20, 30 becomes 20.
  setValue(std::clamp(position, minimum(), std::max(minimum(), maximum())));
  fromCode_ = false;
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  // The base class goes first, so that OnScroll reads the final position.
  QScrollBar::mouseReleaseEvent(event);
  Notify();
}

void TScrollBar::keyPressEvent(QKeyEvent* event) {
  // A scroll bar's controls are inverted for the wheel; the arrow keys move the
  // thumb the way they point.
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      triggerAction(SliderSingleStepSub);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      triggerAction(SliderSingleStepAdd);
      break;
    case Qt::Key_PageUp:
      triggerAction(SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      triggerAction(SliderPageStepAdd);
      break;
    default:
      QScrollBar::keyPressEvent(event);
      // Keys the base class has no use for go on to the parent and do not count as a scroll. Home
      // and End, which it handles, reach the notice below.
      if (!event->isAccepted()) {
        return;
      }
  }
  event->accept();
  Notify();
}

void TScrollBar::wheelEvent(QWheelEvent* event) {
  QScrollBar::wheelEvent(event);
  Notify();
}

void TScrollBar::Notify() {
  // Calling an empty std::function would throw.
  if (OnScroll) {
    OnScroll();
  }
}

}  // namespace orvalo
