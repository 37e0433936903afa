#include "platform/dialogs/Controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace orvalo {

TLabel::TLabel(QWidget* parent, LabelSizing sizing) : QLabel(parent), sizing_(sizing) {
  setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& caption) {
  setText(caption);
  if (sizing_ == LabelSizing::ToText) {
    resize(sizeHint());
  }
}

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  setUniformItemSizes(true);
}

void TListBox::Strings::Add(const QString& text) {
  box_.addItem(text);
}

void TListBox::Strings::Delete(int index) {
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
  const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
  if (!index.isValid() || command.testFlag(QItemSelectionModel::Deselect)) {
    return QItemSelectionModel::NoUpdate;
  }
  return command;
}

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setSingleStep(1);
  setPageStep(1);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QScrollBar::valueChanged, this, [this] {
    if (!fromCode_) {
      Notify();
    }
  });
}

void TScrollBar::SetMin(int min) {
  fromCode_ = true;
  setMinimum(min);
  fromCode_ = false;
}

void TScrollBar::SetMax(int max) {
  fromCode_ = true;
  setMaximum(max);
  fromCode_ = false;
}

void TScrollBar::SetPosition(int position) {
  fromCode_ = true;
  setValue(std::clamp(position, minimum(), std::max(minimum(), maximum())));
  fromCode_ = false;
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event) {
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
  if (OnScroll) {
    OnScroll();
  }
}

}  // namespace orvalo
