#include "Udownld/TFrmdownld.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "Udownld/BitButton.h"
#include "Udownld/Catalogue.h"
#include "platform/app/Colors.h"
#include "platform/app/Fonts.h"
#include "platform/app/Handlers.h"
#include "platform/app/ModalFocus.h"
#include "platform/icons/ApplicationIcon.h"

namespace orvalo {

QPointer<TFrmdownld> Frmdownld;

namespace {

constexpr int kBlinkIntervalMs = 2500;
constexpr int kContentWidthPx = 419;
constexpr int kContentHeightPx = 1300;
constexpr QRect kDesignedFrame(94, -9, 458, 459);
constexpr int kScrollStepPx = 8;

// Where one catalogue entry's controls sit in the content area.
struct EntryLayout {
  QRect title;
  QPoint button;
  int glyphMarginPx;  // -1: picture and caption centred together
  QRect description;
  bool scrollBar;
};

constexpr EntryLayout kEntryLayouts[kCatalogueSize] = {
    {{21, 88, 212, 33}, {250, 90}, 3, {16, 123, 377, 99}, true},
    {{21, 242, 220, 32}, {250, 244}, 3, {17, 278, 376, 110}, true},
    {{28, 404, 221, 24}, {250, 406}, -1, {17, 438, 376, 102}, true},
    {{28, 556, 182, 24}, {250, 558}, -1, {17, 593, 376, 102}, true},
    {{28, 709, 356, 24}, {250, 738}, -1, {17, 770, 376, 102}, true},
    {{28, 891, 196, 24}, {250, 893}, -1, {17, 925, 376, 136}, true},
    {{28, 1079, 85, 24}, {250, 1081}, -1, {17, 1113, 376, 128}, false},
};

constexpr const char* kIntroduction =
    "Click any button to go directly to the download page to download any software "
    "below.  If your browser does not open, start it yourself and go to "
    "https://www.example.org/orvalo/ where you will find every program listed here.";

enum class FontStyle { Regular, Bold, Italic };

QFont SansFont(int pixelHeight, FontStyle style = FontStyle::Regular) {
  QFont font = DesignFont(QStringLiteral("MS Sans Serif"), pixelHeight, style == FontStyle::Bold);
  font.setItalic(style == FontStyle::Italic);
  return font;
}

void SetTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(role, color);
  widget->setPalette(palette);
}

// A catalogue entry's title: the program's name, large, in navy italics.
QLabel* MakeTitle(QWidget* content, const QString& name, const CatalogueEntry& entry,
                  const EntryLayout& place) {
  auto* title = new QLabel(QString::fromLatin1(entry.title), content);
  title->setObjectName(name);
  title->setGeometry(place.title);
  title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  title->setFont(SansFont(19, FontStyle::Italic));
  SetTextColor(title, QPalette::WindowText, clNavy);
  return title;
}

// A catalogue entry's "Download Here" button, named for a screen reader by the
// program's title: the seven buttons read alike.
BitButton* MakeDownloadButton(QWidget* content, const QString& name, const EntryLayout& place,
                              const QIcon& glyph, const QString& title) {
  auto* button = new BitButton(QStringLiteral("Download Here"), content);
  button->setObjectName(name);
  button->setGeometry(QRect(place.button, QSize(119, 25)));
  button->setFont(SansFont(11, FontStyle::Bold));
  button->setIcon(glyph);
  button->SetMarginPx(place.glyphMarginPx);
  SetTextColor(button, QPalette::ButtonText, clMaroon);
  button->setAccessibleName(QStringLiteral("Download Here: ") + title);
  return button;
}

// A catalogue entry's description box: wrapped at its width, with a scroll bar
// where the design gives it one; Tab leaves it.
QPlainTextEdit* MakeDescription(QWidget* content, const QString& name, const CatalogueEntry& entry,
                                const EntryLayout& place, const QString& title) {
  auto* memo = new QPlainTextEdit(QString::fromLatin1(entry.description), content);
  memo->setObjectName(name);
  memo->setGeometry(place.description);
  memo->setFont(SansFont(11));
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(place.scrollBar ? Qt::ScrollBarAlwaysOn
                                                   : Qt::ScrollBarAlwaysOff);
  memo->setTabChangesFocus(true);
  SetTextColor(memo, QPalette::Text, clNavy);
  memo->setAccessibleName(title + QStringLiteral(": advantages"));
  return memo;
}

}  // namespace

QColor NextBlinkColor(const QColor& current) {
  return current.rgb() == clMaroon.rgb() && current.alpha() == 255 ? clRed : clMaroon;
}

// A dialog's window kind, so that it is transient for the settings dialog (the
// window managers give that the focus back when it closes), with the ordinary
// frame's title bar, system menu, minimise and maximise buttons; xfwm4 offers no
// minimise on a transient window.
TFrmdownld::TFrmdownld(DialogServices services)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("Frmdownld"));
  setWindowTitle(QStringLiteral("More Software"));
  setWindowIcon(ApplicationIcon());
  setSizeGripEnabled(false);
  // The window takes the focus itself (never by Tab) when a showing begins or the
  // user clicks where no control is; a dialog that could not would hand its first
  // showing's focus to OK, scrolled far out of sight.
  setFocusPolicy(Qt::ClickFocus);
  setFont(SansFont(11));
  SetTextColor(this, QPalette::WindowText, clMaroon);

  CreateScrollBox();
  CreateIntroduction();
  CreateCatalogue();
  CreateOkButton();
  CreateTimer();
}

void TFrmdownld::CreateScrollBox() {
  // The form itself scrolls over a fixed content extent; the controls keep their
  // designed places whatever the window's size.
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setFrameShape(QFrame::NoFrame);
  ScrollBox->setWidgetResizable(false);
  ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBox->verticalScrollBar()->setSingleStep(kScrollStepPx);
  ScrollBox->horizontalScrollBar()->setSingleStep(kScrollStepPx);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ScrollBox);

  Content = new QWidget;
  Content->setObjectName(QStringLiteral("Content"));
  Content->setFixedSize(kContentWidthPx, kContentHeightPx);
}

void TFrmdownld::CreateIntroduction() {
  Label1 = new QLabel(QString::fromLatin1(kIntroduction), Content);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(13, 4, 420, 69);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setFont(SansFont(13));
  SetTextColor(Label1, QPalette::WindowText, clNavy);
  // The label reaches 14 pixels past the content's right edge, where it would be
  // cut off; its text wraps short of that edge instead.
  Label1->setContentsMargins(0, 0, 13 + 420 - kContentWidthPx, 0);
}

void TFrmdownld::CreateCatalogue() {
  QLabel** titles[kCatalogueSize] = {&Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8};
  BitButton** buttons[kCatalogueSize] = {&cmddown1, &cmddown2,  &cmddown3, &Cmdwscr,
                                         &Cmdsdis,  &Cmdpcgarb, &Cmdonec};
  QPlainTextEdit** memos[kCatalogueSize] = {&Memo1, &Memo2, &Memo3, &Memo4, &Memo5, &Memo6, &Memo7};
  const char* buttonNames[kCatalogueSize] = {"cmddown1", "cmddown2",  "cmddown3", "Cmdwscr",
                                             "Cmdsdis",  "Cmdpcgarb", "Cmdonec"};
  const QIcon downloadGlyph = DownloadGlyph();
  for (int i = 0; i < kCatalogueSize; ++i) {
    const CatalogueEntry& entry = Catalogue()[static_cast<std::size_t>(i)];
    const EntryLayout& place = kEntryLayouts[i];
    QLabel* title = MakeTitle(Content, QStringLiteral("Label%1").arg(i + 2), entry, place);
    *titles[i] = title;
    *buttons[i] = MakeDownloadButton(Content, QString::fromLatin1(buttonNames[i]), place,
                                     downloadGlyph, title->text());
    QPlainTextEdit* memo =
        MakeDescription(Content, QStringLiteral("Memo%1").arg(i + 1), entry, place, title->text());
    title->setBuddy(memo);
    *memos[i] = memo;
  }
  ConnectHandler(cmddown1, &QPushButton::clicked, this, &TFrmdownld::cmddown1Click);
  ConnectHandler(cmddown2, &QPushButton::clicked, this, &TFrmdownld::cmddown2Click);
  ConnectHandler(cmddown3, &QPushButton::clicked, this, &TFrmdownld::cmddown3Click);
  ConnectHandler(Cmdwscr, &QPushButton::clicked, this, &TFrmdownld::CmdwscrClick);
  ConnectHandler(Cmdsdis, &QPushButton::clicked, this, &TFrmdownld::CmdsdisClick);
  ConnectHandler(Cmdpcgarb, &QPushButton::clicked, this, &TFrmdownld::CmdpcgarbClick);
  ConnectHandler(Cmdonec, &QPushButton::clicked, this, &TFrmdownld::cmdonecClick);
}

void TFrmdownld::CreateOkButton() {
  BitBtn1 = new BitButton(QStringLiteral("OK"), Content);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(336, 1263, 75, 26);
  BitBtn1->setIcon(CheckMarkGlyph());
  // OK has no font of its own: it takes the window's maroon.
  SetTextColor(BitBtn1, QPalette::ButtonText, clMaroon);
  ConnectHandler(BitBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  ScrollBox->setWidget(Content);
  // The window's default button, which Enter presses while the focus is in no
  // other button. Only a button already inside the window can become its default.
  BitBtn1->setDefault(true);
  // The content scrolls with the focus; the scroll box itself takes none.
  ScrollBox->setFocusPolicy(Qt::NoFocus);
}

void TFrmdownld::CreateTimer() {
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kBlinkIntervalMs);
  Timer1->setTimerType(Qt::PreciseTimer);
  ConnectHandler(Timer1, &QTimer::timeout, this, &TFrmdownld::Timer1Timer);
}

void TFrmdownld::FormCreate() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kSettingsWindowColor);
  setPalette(palette);
  setAutoFillBackground(true);
  Timer1->start();
}

int TFrmdownld::ShowModal() {
  if (!placed_) {
    PlaceAtDesignedFrame();
    placed_ = true;
  }
  setWindowModality(Qt::ApplicationModal);
  const ModalFocusReturn focusReturn;
  focusReturn.Own(*this);
  return exec();
}

void TFrmdownld::PlaceAtDesignedFrame() {
  // The designed place and size are those of the outer frame: move() of a window
  // places its frame, resize() sets its client area. The frame's extent is known
  // only once the window is shown and framed, so FitFrameToDesign() makes up the
  // client size whenever that extent changes during the first showing.
  resize(kDesignedFrame.size());
  move(kDesignedFrame.topLeft());
  fittingFrame_ = true;
  fittedFrameExtra_ = QSize(0, 0);
}

void TFrmdownld::FitFrameToDesign() {
  if (!fittingFrame_ || !isVisible()) {
    return;
  }
  const QSize frameExtra = frameGeometry().size() - geometry().size();
  if (frameExtra != fittedFrameExtra_) {
    fittedFrameExtra_ = frameExtra;
    resize(kDesignedFrame.size() - frameExtra);
    move(kDesignedFrame.topLeft());
  }
}

void TFrmdownld::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) {
    // Each showing starts with the focus in the window itself, in no control, so
    // that Enter presses OK until the user tabs to another button.
    setFocus(Qt::OtherFocusReason);
  }
  FitFrameToDesign();
}

void TFrmdownld::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  FitFrameToDesign();
}

void TFrmdownld::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  fittingFrame_ = false;
}

void TFrmdownld::Timer1Timer() {
  for (BitButton* button : DownloadButtons()) {
    SetTextColor(button, QPalette::ButtonText,
                 NextBlinkColor(button->palette().color(QPalette::ButtonText)));
  }
}

void TFrmdownld::OpenEntry(int index) {
  // Whether a browser opened is not reported: the window stays as it is.
  static_cast<void>(
      services_.openUrl(QString::fromLatin1(Catalogue()[static_cast<std::size_t>(index)].url)));
}

void TFrmdownld::cmddown1Click() {
  OpenEntry(0);
}
void TFrmdownld::cmddown2Click() {
  OpenEntry(1);
}
void TFrmdownld::cmddown3Click() {
  OpenEntry(2);
}
void TFrmdownld::CmdwscrClick() {
  OpenEntry(3);
}
void TFrmdownld::CmdsdisClick() {
  OpenEntry(4);
}
void TFrmdownld::CmdpcgarbClick() {
  OpenEntry(5);
}
void TFrmdownld::cmdonecClick() {
  OpenEntry(6);
}

void TFrmdownld::keyPressEvent(QKeyEvent* event) {
  // There is no cancel button: Escape does nothing; OK and the close box end the showing.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

std::array<BitButton*, 7> TFrmdownld::DownloadButtons() const {
  return {cmddown1, cmddown2, cmddown3, Cmdwscr, Cmdsdis, Cmdpcgarb, Cmdonec};
}

std::array<QPlainTextEdit*, 7> TFrmdownld::DescriptionBoxes() const {
  return {Memo1, Memo2, Memo3, Memo4, Memo5, Memo6, Memo7};
}

std::array<QLabel*, 7> TFrmdownld::TitleLabels() const {
  return {Label2, Label3, Label4, Label5, Label6, Label7, Label8};
}

}  // namespace orvalo
