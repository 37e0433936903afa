/*
 * Shows a notice or question in a modal box and returns the button chosen, or lets a
 * DialogAnswerer reply in the user's place. MessageDlg decides between the two; only without an
 * answerer does it build the private dialog, which lays out icon, text and buttons and fits itself
 * to them. The buttons, Esc and the close control all end in done() with a ModalResult value,
 * which exec() returns as a number and MessageDlg turns back into the enumeration.
 */
#include "platform/dialogs/MessageDlg.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/app/ModalFocus.h"
#include "platform/dialogs/DialogAnswerer.h"

namespace orvalo {

namespace {

QStyle::StandardPixmap IconOf(MsgDlgType kind) {
  switch (kind) {
    case MsgDlgType::mtWarning:
      return QStyle::SP_MessageBoxWarning;
    case MsgDlgType::mtError:
      return QStyle::SP_MessageBoxCritical;
    case MsgDlgType::mtInformation:
      return QStyle::SP_MessageBoxInformation;
    case MsgDlgType::mtConfirmation:
      return QStyle::SP_MessageBoxQuestion;
  }
  // Reached only for a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind lacks its case.
  return QStyle::SP_MessageBoxInformation;
}

QRect PrimaryScreenGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no screen, the fallback makes the text wrap at 400 pixels and the box centre on 800 by
  // 600.
  return screen != nullptr ? screen->geometry() : QRect(0, 0, 800, 600);
}

// The box itself. Its result is the ModalResult of the button that closed it.
class MessageForm final : public QDialog {
 public:
  MessageForm(const QString& text, MsgDlgType kind, MsgDlgButtons buttons) {
    setWindowTitle(MessageTitle(kind));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    // Must be set before the button row is made, as MakeButtonRow reads it; reject() reads it
    // later.
    cancelOffered_ = buttons.testFlag(MsgDlgBtn::mbCancel);

    auto* textRow = new QHBoxLayout;
    textRow->addWidget(MakeIcon(kind));
    textRow->addSpacing(12);
    textRow->addWidget(MakeText(text), 1);
    auto* column = new QVBoxLayout(this);
    // The dialog follows the layout's size hint, and so the measured text, and cannot be resized
    // by hand.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addLayout(textRow);
    column->addSpacing(8);
    column->addLayout(MakeButtonRow());
  }

  // Esc and the close control.
  void reject() override {
    // A box without Cancel still closes by Esc and then counts as OK, so it does not report a
    // button it did not offer.
    done(static_cast<int>(cancelOffered_ ? ModalResult::mrCancel : ModalResult::mrOk));
  }

 protected:
  // Centred with its frame, whose size is known once the box is shown.
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    const QRect screen = PrimaryScreenGeometry();
    const QSize outer = frameGeometry().size();
    // A box 400 pixels wide on a screen of 1920 goes 760 from the screen's left edge, which need
    // not be at 0.
    move(screen.x() + (screen.width() - outer.width()) / 2,
         screen.y() + (screen.height() - outer.height()) / 2);
  }

 private:
  // The kind's standard icon at the style's size for message boxes.
  QLabel* MakeIcon(MsgDlgType kind) {
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("iconLabel"));
    const int iconPx = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(IconOf(kind), nullptr, this).pixmap(iconPx, iconPx));
    // A pixmap does not tell which standard icon it came from; the property keeps that readable.
    icon->setProperty("standardPixmap", static_cast<int>(IconOf(kind)));
    icon->setAlignment(Qt::AlignTop);
    return icon;
  }

  // The text, wrapped at half the screen's width; a shorter text keeps its own
  // width.
  QLabel* MakeText(const QString& text) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("textLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    const int wrapPx = PrimaryScreenGeometry().width() / 2;
    // Measured in a rectangle high enough not to limit the text. On a 1920-pixel screen the limit
    // is 960: a text 300 wide gets a label of 301, a longer one wraps within 960. The width is
    // fixed because a wrapping label would otherwise choose its own.
    const QRect bounds =
        QFontMetrics(label->font())
            .boundingRect(QRect(0, 0, wrapPx, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text);
    label->setFixedWidth(std::min(wrapPx, bounds.width() + 1));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
  }

  // OK, the default button, which has the focus first, and Cancel where it is
  // offered, centred in a row.
  QHBoxLayout* MakeButtonRow() {
    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* ok = AddButton(*row, QStringLiteral("OK"), ModalResult::mrOk);
    ok->setDefault(true);
    if (cancelOffered_) {
      // An auto-default button takes over Enter on gaining the focus; with that off, OK stays the
      // default button.
      AddButton(*row, QStringLiteral("Cancel"), ModalResult::mrCancel)->setAutoDefault(false);
    }
    row->addStretch();
    ok->setFocus();
    return row;
  }

  // A button named by its text that closes the box with `result`.
  QPushButton* AddButton(QHBoxLayout& row, const QString& text, ModalResult result) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(text);
    // `result` is captured by value, since the parameter is gone when the click comes.
    connect(button, &QPushButton::clicked, this,
            [this, result] { done(static_cast<int>(result)); });
    row.addWidget(button);
    return button;
  }

  bool cancelOffered_ = false;
};

}  // namespace

QString MessageTitle(MsgDlgType kind) {
  switch (kind) {
    case MsgDlgType::mtWarning:
      return QStringLiteral("Warning");
    case MsgDlgType::mtError:
      return QStringLiteral("Error");
    case MsgDlgType::mtInformation:
      return QStringLiteral("Information");
    case MsgDlgType::mtConfirmation:
      return QStringLiteral("Confirm");
  }
  return {};
}

ModalResult MessageDlg(const QString& text, MsgDlgType kind, MsgDlgButtons buttons,
                       DialogAnswerer* answerer) {
  // Added before the paths part, so the answerer sees the same buttons as the box; mbCancel alone
  // still gives OK and Cancel.
  buttons |= MsgDlgBtn::mbOK;
  if (answerer != nullptr) {
    return answerer->AnswerMessage({text, kind, buttons});
  }
  // Declared before the box and therefore destroyed after it.
  const ModalFocusReturn focusReturn;
  MessageForm box(text, kind, buttons);
  focusReturn.Own(box);
  const int result = box.exec();
  return result == static_cast<int>(ModalResult::mrCancel) ? ModalResult::mrCancel
                                                           : ModalResult::mrOk;
}

}  // namespace orvalo
