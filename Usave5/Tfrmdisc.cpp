#include "Usave5/Tfrmdisc.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "platform/app/Colors.h"
#include "platform/app/Fonts.h"
#include "platform/app/Handlers.h"
#include "platform/app/ModalFocus.h"
#include "platform/dialogs/ControlFactory.h"
#include "platform/dialogs/GroupBoxStyle.h"

namespace orvalo {

QPointer<Tfrmdisc> frmdisc;

namespace {

constexpr int kClientWidthPx = 514;
constexpr int kClientHeightPx = 336;

// The texts are the system's own: two blanks follow each full stop inside a
// label. Each label wraps on its own, so the texts are cut to its box at the
// Terminal face (8 x 15 pixels a character): Label2 holds three full lines and
// its sentence runs on into Label3, whose two lines end above Label4.
constexpr const char* kVersionText =
    "Orvalo Screensaver, Version " ORVALO_VERSION ", for your own pictures and sounds.";
constexpr const char* kDisclaimer1 =
    "This screensaver is provided as is, without warranty of any kind, expressed or "
    "implied.  You use it at your own risk, and you alone answer for";
constexpr const char* kDisclaimer2 =
    "the pictures and sounds you list in it, and for your right to show and play them.";
constexpr const char* kDisclaimer3 =
    "In no event will the author be liable for any damage, lost data or other loss from its use.";

}  // namespace

Tfrmdisc::Tfrmdisc(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmdisc"));
  setWindowTitle(QStringLiteral("Orvalo"));
  setFixedSize(kClientWidthPx, kClientHeightPx);
  setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
  QPalette grey = palette();
  grey.setColor(QPalette::Window, clGray);
  grey.setColor(QPalette::WindowText, Qt::black);
  setPalette(grey);
  setAutoFillBackground(true);

  const QFont terminal = DesignFont(QStringLiteral("Terminal"), 12);

  QStyle* const etched = EtchedGroupBoxStyle();

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setStyle(etched);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 16, 489, 273);

  Label1 = MakeLabel(GroupBox1, "Label1", LabelSizing::Fixed, LabelWrap::Words,
                     QString::fromLatin1(kVersionText), QRect(24, 24, 281, 33));
  Label1->setFont(terminal);

  GroupBox2 = new QGroupBox(QStringLiteral("Disclaimer"), GroupBox1);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(28, 80, 437, 153);
  GroupBox2->setStyle(etched);
  GroupBox2->setFont(terminal);

  Label2 = MakeLabel(GroupBox2, "Label2", LabelSizing::Fixed, LabelWrap::Words,
                     QString::fromLatin1(kDisclaimer1), QRect(12, 16, 405, 49));
  Label3 = MakeLabel(GroupBox2, "Label3", LabelSizing::Fixed, LabelWrap::Words,
                     QString::fromLatin1(kDisclaimer2), QRect(12, 64, 413, 57));
  Label4 = MakeLabel(GroupBox2, "Label4", LabelSizing::Fixed, LabelWrap::Words,
                     QString::fromLatin1(kDisclaimer3), QRect(12, 104, 405, 41));

  // Neither default nor cancel: Enter presses it only while it has the focus.
  Button1 = MakeButton(this, "Button1", QStringLiteral("Return"), QRect(412, 300, 75, 25));
  ConnectHandler(Button1, &QPushButton::clicked, this, &Tfrmdisc::Button1Click);
}

int Tfrmdisc::ShowModal() {
  if (!placed_) {
    // Centred on the screen at the first showing, kept there afterwards.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 0, 0);
    move(area.x() + std::max(0, (area.width() - kClientWidthPx) / 2),
         area.y() + std::max(0, (area.height() - kClientHeightPx) / 2));
    placed_ = true;
  }
  setWindowModality(Qt::ApplicationModal);
  Button1->setFocus(Qt::OtherFocusReason);
  const ModalFocusReturn focusReturn;
  focusReturn.Own(*this);
  return exec();
}

void Tfrmdisc::Button1Click() {
  closing_ = true;
  done(QDialog::Accepted);
  closing_ = false;
}

void Tfrmdisc::reject() {}

void Tfrmdisc::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // With the focus on "Return" the button takes Enter itself; elsewhere Enter
    // does nothing, as the window has no default button. Escape does nothing
    // either: only "Return" closes the window.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void Tfrmdisc::closeEvent(QCloseEvent* event) {
  // Only "Return" closes; a close request from the window system is refused.
  event->setAccepted(closing_);
}

}  // namespace orvalo
