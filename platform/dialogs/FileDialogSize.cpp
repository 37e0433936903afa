/*
 * Widens a file dialog so that all four columns of its detailed list can be read without scrolling
 * sideways. Column widths are estimated from sample texts in the list's own font and set at once,
 * while the dialog itself grows only after its first show, when the list's real width is known.
 * The helper that waits for that moment belongs to the dialog and is destroyed with it.
 */
#include "platform/dialogs/FileDialogSize.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace orvalo {
namespace {

// Room round a cell's text: the item's margins and the header's sort arrow.
constexpr int kCellPaddingPx = 20;

// The widths the four columns need for typical entries.
struct ColumnWidths {
  int px[4] = {0, 0, 0, 0};
  int Sum() const { return px[0] + px[1] + px[2] + px[3]; }
};

ColumnWidths TypicalWidths(const QTreeView& view) {
  const QFontMetrics metrics(view.font());
  const QLocale locale = QLocale::system();
  const auto text = [&](const QString& s) { return metrics.horizontalAdvance(s) + kCellPaddingPx; };
  ColumnWidths widths;
  const int iconPx = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
  // The name column also holds the entry's icon, so its width is added to the text.
  widths.px[0] = text(QStringLiteral("IMG_20260614_184512.JPEG")) + iconPx;
  // This is 1023.99 KiB at the default two decimals, about as many digits as a size shows before
  // the next unit takes over.
  widths.px[1] = text(locale.formattedDataSize(qint64{1023} * 1024 + 1013));
  int typePx = text(QStringLiteral("Folder"));
  const QMimeDatabase mimes;
  for (const char* name : {"image/jpeg", "image/bmp", "audio/x-wav", "audio/midi", "audio/mpeg",
                           "audio/flac", "audio/x-vorbis+ogg", "audio/x-opus+ogg"}) {
    // The descriptions come from the system's type database and vary in length, so the widest one
    // sets the column.
    typePx = std::max(typePx, text(mimes.mimeTypeForName(QString::fromLatin1(name)).comment()));
  }
  widths.px[2] = typePx;
  widths.px[3] = text(
      locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat));
  const QHeaderView* header = view.header();
  for (int i = 0; i < 4; ++i) {
    // A heading can be wider than the samples below it, so it sets the least width.
    widths.px[i] = std::max(widths.px[i], header->sectionSizeHint(i));
  }
  return widths;
}

// Grows the dialog right after it is first shown, once its layout has placed the list.
class GrowOnShow final : public QObject {
 public:
  GrowOnShow(QFileDialog& dialog, QTreeView& view, int neededPx)
      : QObject(&dialog), dialog_(dialog), view_(view), neededPx_(neededPx) {
    dialog.installEventFilter(this);
  }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialog_ && event->type() == QEvent::Show) {
      // The filter acts once; later shows leave the size as the user has it.
      dialog_.removeEventFilter(this);
      // The list's width is known once the layout has placed everything.
      QTimer::singleShot(0, this, [this] { Grow(); });
    }
    return false;
  }

  void Grow() {
    // A long folder brings a vertical scroll bar: keep room for it.
    const int scrollBarPx = view_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view_);
    // A need of 700 with a scroll bar of 16 and a visible width of 520 leaves 196 pixels missing.
    const int missingPx = neededPx_ + scrollBarPx - view_.viewport()->width();
    if (missingPx <= 0) {
      return;
    }
    const QRect client = dialog_.geometry();
    const QRect frame = dialog_.frameGeometry();
    const int leftFramePx = client.left() - frame.left();
    const int frameWidthPx = frame.width() - client.width();
    const QScreen* screen = dialog_.screen();
    // Without a screen the present frame is the limit, so the width stays as it is.
    const QRect area = screen != nullptr ? screen->availableGeometry() : frame;
    // setGeometry takes the size without the window frame, so the frame's width is taken off the
    // screen's.
    const int width = std::min(client.width() + missingPx, area.width() - frameWidthPx);
    // Grows about equally to both sides, then keeps the frame on the screen: a client of 640 at
    // 300 widened to 836 moves to 201. The limit on the width above also keeps the lower bound
    // from exceeding the upper one, as std::clamp requires.
    const int left = std::clamp(client.center().x() - width / 2, area.left() + leftFramePx,
                                area.right() + 1 - (frameWidthPx - leftFramePx) - width);
    dialog_.setGeometry(left, client.top(), width, client.height());
  }

  QFileDialog& dialog_;
  QTreeView& view_;
  int neededPx_;
};

}  // namespace

void SizeToShowEveryColumn(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  // A dialog that has no list of that name keeps its size.
  if (view == nullptr) {
    return;
  }
  const ColumnWidths widths = TypicalWidths(*view);
  for (int i = 0; i < 4; ++i) {
    view->header()->resizeSection(i, widths.px[i]);
  }
  // Not a leak: the constructor makes the dialog its parent, which deletes it.
  new GrowOnShow(dialog, *view, widths.Sum());
}

}  // namespace orvalo
