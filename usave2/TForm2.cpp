#include "usave2/TForm2.h"

#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <span>
#include <utility>
#include <vector>

#include "Udownld/TFrmdownld.h"
#include "Usave5/Tfrmdisc.h"
#include "platform/app/Application.h"
#include "platform/app/Colors.h"
#include "platform/app/ErrorBox.h"
#include "platform/app/Fonts.h"
#include "platform/app/Handlers.h"
#include "platform/app/Screen.h"
#include "platform/dialogs/Accessible.h"
#include "platform/dialogs/ControlFactory.h"
#include "platform/dialogs/ControlStyle.h"
#include "platform/dialogs/MessageDlg.h"
#include "platform/ini/IniFile.h"
#include "settings/Settings.h"
#include "usave2/FileFilters.h"

namespace orvalo {

QPointer<TForm2> Form2;

namespace usave2 {
std::string SettingsPath;
SlotCopy PicSlots;
SlotCopy WavSlots;
std::int16_t PicItems = 0;
std::int16_t WavItems = 0;
}  // namespace usave2

namespace {

constexpr int kClientWidthPx = 607;
constexpr int kClientHeightPx = 445;

// The messages are the system's own texts, spacing included: two blanks after the
// first full stop of the maximum message, a blank after the confirmation's last.
constexpr const char* kOnePictureNote =
    "Note: This screensaver will display your pictures at random. If you only enter one "
    "picture, the screen will never change as there will be only one picture to choose from.";
constexpr const char* kMaximumEntries =
    "You have reached the maximum number of entries stored.  Please delete one if you wish to "
    "add another.";
constexpr const char* kNoPictures =
    "There are no items in the list. Click ADD to add some pictures to the list.";
constexpr const char* kNoSounds =
    "There are no items in the list. Click ADD to add some sound files to the list.";
constexpr const char* kConfirmRemoval =
    "You are about to delete the highlighted item in the box above. Click OK to confirm. ";
constexpr const char* kNotFound =
    "An error occurred while looking for the string to delete. You may need to delete your file "
    "and run the screen saver settings again which will re-create the file. If this continues "
    "contact technical support.";

// The design's first caption: two sentences standing over the two lists.
const QString kListCaption = QStringLiteral("Listed below is your pictures.") +
                             QString(31, QLatin1Char(' ')) +
                             QStringLiteral("Listed below is your sound files.");

std::string ToFileText(const QString& text) {
  return QFile::encodeName(text).toStdString();
}
QString FromFileText(const std::string& text) {
  return QFile::decodeName(QByteArray::fromStdString(text));
}

QRect At(int x, int y, int width, int height) {
  return QRect(x, y, width, height);
}

// The number a size label shows; `fallback` while it shows none (creation failed
// before setting it).
int LabelNumber(const TLabel* label, int fallback) {
  bool ok = false;
  const int number = label->Caption().toInt(&ok);
  return ok ? number : fallback;
}

template <std::size_t N>
int CheckedIndex(const std::array<QRadioButton*, N>& buttons) {
  for (std::size_t i = 0; i < N; ++i) {
    if (buttons[i]->isChecked()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

// A dialog's frame with a title and the window system's close control only: no
// system menu, no minimise or maximise. The close control stays (the dialog
// defines only OK; closing otherwise keeps the list changes and drops the options).
TForm2::TForm2(DialogServices services)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Orvalo Screensaver Settings"));
  setFixedSize(kClientWidthPx, kClientHeightPx);
  setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11, true));

  CreateLists();
  CreatePictureOptions();
  CreateSoundOptions();
  CreateDisplayOptions();
  CreateDelayOptions();
  CreateSequenceOptions();
  CreateColorOptions();
  CreateButtons();
  NameForScreenReaders();
  SetUpFileDialogs();
  SetTabOrder();
  ConnectHandlers();
  CentreOnScreen();
}

void TForm2::CreateLists() {
  Label1 = MakeLabel(this, "Label1", LabelSizing::Fixed, LabelWrap::Words, kListCaption,
                     At(11, 5, 582, 20));
  ListBox1 = MakeList(this, "ListBox1", At(8, 24, 273, 89));
  ListBox2 = MakeList(this, "ListBox2", At(298, 24, 295, 89));
  for (TListBox* list : {ListBox1, ListBox2}) {
    list->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11, false));
  }
}

void TForm2::CreatePictureOptions() {
  GroupBox2 = MakeGroup(this, "GroupBox2", QStringLiteral("Picture Options"), At(12, 117, 269, 92));
  Button2 = MakeButton(GroupBox2, "Button2", QStringLiteral("Add Picture"), At(47, 24, 154, 17));
  Button3 = MakeButton(GroupBox2, "Button3", QStringLiteral("Remove Picture"), At(47, 48, 154, 17));
}

void TForm2::CreateSoundOptions() {
  GroupBox4 = MakeGroup(this, "GroupBox4", QStringLiteral("Sound Options"), At(300, 117, 293, 92));
  cmdwav = MakeButton(GroupBox4, "cmdwav", QStringLiteral("Add Sound File"), At(68, 18, 154, 17));
  radsndon = MakeRadio(GroupBox4, "radsndon", QStringLiteral("Sound ON"), At(63, 66, 90, 17));
  radsndof = MakeRadio(GroupBox4, "radsndof", QStringLiteral("Sound OFF"), At(165, 67, 99, 17));
  cmdwavd =
      MakeButton(GroupBox4, "cmdwavd", QStringLiteral("Remove Sound File"), At(68, 42, 154, 17));
}

void TForm2::CreateDisplayOptions() {
  GroupBox6 =
      MakeGroup(this, "GroupBox6", QStringLiteral("Picture Displays"), At(12, 214, 269, 219));
  radpicst = MakeRadio(GroupBox6, "radpicst", QStringLiteral("Stretch Picture Full Size"),
                       At(14, 15, 187, 17));
  radpicde =
      MakeRadio(GroupBox6, "radpicde", QStringLiteral("Default Picture Size (Clearest Image)"),
                At(14, 31, 243, 17));
  radpicin =
      MakeRadio(GroupBox6, "radpicin", QStringLiteral("Picture in a Picture"), At(14, 48, 227, 17));
  radpicti =
      MakeRadio(GroupBox6, "radpicti", QStringLiteral("Tiled Pictures"), At(14, 64, 195, 17));
  GroupBox7 = MakeGroup(GroupBox6, "GroupBox7", QStringLiteral("Customize Your Picture Size"),
                        At(18, 120, 223, 89));
  ScrollBarH =
      MakeScrollBar(GroupBox7, "ScrollBarH", QStringLiteral("Set picture height when customizing"),
                    At(115, 40, 68, 13));
  ScrollBarW =
      MakeScrollBar(GroupBox7, "ScrollBarW", QStringLiteral("Set picture width when customizing"),
                    At(11, 40, 68, 13));
  for (TScrollBar* bar : {ScrollBarH, ScrollBarW}) {
    bar->SetMax(1000);
    bar->SetMin(kMinimumSizePx);
    bar->SetPosition(kMinimumSizePx);
  }
  Label3 = MakeLabel(GroupBox7, "Label3", LabelSizing::Fixed, LabelWrap::SingleLine,
                     QStringLiteral("Picture Width"), At(11, 18, 94, 13));
  Label2 = MakeLabel(GroupBox7, "Label2", LabelSizing::Fixed, LabelWrap::SingleLine,
                     QStringLiteral("Picture Height"), At(114, 18, 99, 13));
  // The size labels show nothing until creation sets them.
  Lblwidth = MakeLabel(GroupBox7, "Lblwidth", LabelSizing::ToText, LabelWrap::SingleLine, QString(),
                       At(14, 70, 0, 0));
  Lblheight = MakeLabel(GroupBox7, "Lblheight", LabelSizing::ToText, LabelWrap::SingleLine,
                        QString(), At(126, 70, 0, 0));
  Radpictcust = MakeRadio(GroupBox6, "Radpictcust", QStringLiteral("Customize Picture Size Below "),
                          At(14, 97, 203, 17));
}

void TForm2::CreateDelayOptions() {
  GroupBox3 = MakeGroup(this, "GroupBox3", QStringLiteral("Time Delay"), At(300, 214, 127, 85));
  radtime1 = MakeRadio(GroupBox3, "radtime1", QStringLiteral("15 Seconds"), At(12, 14, 91, 17));
  radtime2 = MakeRadio(GroupBox3, "radtime2", QStringLiteral("30 Seconds"), At(12, 30, 92, 17));
  radtime3 = MakeRadio(GroupBox3, "radtime3", QStringLiteral("45 Seconds"), At(12, 46, 92, 17));
  Radtime4 = MakeRadio(GroupBox3, "Radtime4", QStringLiteral("60 Seconds"), At(12, 63, 92, 17));
}

void TForm2::CreateSequenceOptions() {
  GroupBox5 =
      MakeGroup(this, "GroupBox5", QStringLiteral("Picture Sequence"), At(436, 215, 158, 84));
  Radseq = MakeRadio(GroupBox5, "Radseq", QStringLiteral("Display In Order"), At(14, 23, 131, 17));
  Radran = MakeRadio(GroupBox5, "Radran", QStringLiteral("Display Randomly"), At(14, 47, 131, 17));
}

void TForm2::CreateColorOptions() {
  GroupBox1 =
      MakeGroup(this, "GroupBox1", QStringLiteral("Background Colors "), At(300, 303, 293, 85));
  radcol1 = MakeRadio(GroupBox1, "radcol1", QStringLiteral("Black - Gray - Silver - White"),
                      At(14, 14, 219, 17));
  radcol2 = MakeRadio(GroupBox1, "radcol2", QStringLiteral("Navy - Black - Purple - Maroon"),
                      At(14, 30, 259, 17));
  radcol3 = MakeRadio(GroupBox1, "radcol3", QStringLiteral("Green - Aqua - Fuschia - Yellow"),
                      At(14, 46, 235, 17));
  Radcol4 = MakeRadio(GroupBox1, "Radcol4", QStringLiteral("Black Only"), At(14, 63, 155, 17));
}

void TForm2::CreateButtons() {
  cmdmore = MakeButton(this, "cmdmore", QStringLiteral("More Software"), At(400, 396, 109, 17));
  cmdhelp = MakeButton(this, "cmdhelp", QStringLiteral("About"), At(520, 396, 75, 17));
  cmdclose = MakeButton(this, "cmdclose", QStringLiteral("OK"), At(520, 420, 75, 17));
}

void TForm2::NameForScreenReaders() {
  // What a screen reader says of the controls whose own texts do not tell them
  // apart: the window is a dialog, each list is named by its half of the caption
  // above both, each bar by the label above it, and the labels say which bar they
  // describe.
  PresentAsDialog(this);
  ListBox1->setAccessibleName(QStringLiteral("Listed below is your pictures."));
  ListBox2->setAccessibleName(QStringLiteral("Listed below is your sound files."));
  // The inner group would be named after the outer one.
  GroupBox7->setAccessibleName(GroupBox7->title());
  ScrollBarW->setAccessibleName(Label3->Caption());
  ScrollBarH->setAccessibleName(Label2->Caption());
  for (auto [label, bar] : {std::pair{Label3, ScrollBarW}, std::pair{Lblwidth, ScrollBarW},
                            std::pair{Label2, ScrollBarH}, std::pair{Lblheight, ScrollBarH}}) {
    label->setBuddy(bar);
  }
}

void TForm2::SetUpFileDialogs() {
  // Every kind the show reads or plays, all of them first, then kind by kind
  // under the designed texts.
  OpenPictureDialog1.Filter = PictureFilter();
  OpenPictureDialog1.StartLocation = QStandardPaths::PicturesLocation;
  OpenDialog1.Filter = SoundFilter();
  OpenDialog1.StartLocation = QStandardPaths::MusicLocation;
}

void TForm2::SetTabOrder() {
  // The keyboard sequence: the top-level controls in the designed order, each group
  // box's own controls in their table order where the group box stands.
  const QWidget* order[] = {cmdclose, ListBox1, Button2,  Button3,    cmdwav,     radsndon,
                            radsndof, cmdwavd,  radtime1, radtime2,   radtime3,   Radtime4,
                            radcol1,  radcol2,  radcol3,  Radcol4,    cmdhelp,    radpicst,
                            radpicde, radpicin, radpicti, ScrollBarH, ScrollBarW, Radpictcust,
                            Radseq,   Radran,   ListBox2, cmdmore};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
  }
}

void TForm2::ConnectHandlers() {
  ConnectHandler(cmdclose, &QPushButton::clicked, this, &TForm2::cmdcloseClick);
  ConnectHandler(cmdhelp, &QPushButton::clicked, this, &TForm2::cmdhelpClick);
  ConnectHandler(cmdmore, &QPushButton::clicked, this, &TForm2::cmdmoreClick);
  ConnectHandler(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
  ConnectHandler(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
  ConnectHandler(cmdwav, &QPushButton::clicked, this, &TForm2::cmdwavClick);
  ConnectHandler(cmdwavd, &QPushButton::clicked, this, &TForm2::cmdwavdClick);
  ScrollBarH->OnScroll = Guarded(this, &TForm2::ScrollBarHScroll);
  ScrollBarW->OnScroll = Guarded(this, &TForm2::ScrollBarWScroll);
}

void TForm2::CentreOnScreen() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    centredFrameExtra_ = outer - size();
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
  }
}

void TForm2::CentreWithFrame() {
  // A window manager frames the window only after it is mapped and says how wide
  // its frame is then (the move that framing makes arrives here): the window is
  // centred again, frame included, whenever the frame's extent differs from the
  // one it was last centred with. A move by the user changes no extent.
  if (isVisible() && frameGeometry().size() - size() != centredFrameExtra_) {
    CentreOnScreen();
  }
}

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) {
    return;
  }
  CentreWithFrame();
  if (!shown_) {
    // The dialog opens active with OK focused, also where no window manager
    // activates windows: Enter at once closes it with the options shown.
    shown_ = true;
    cmdclose->setFocus(Qt::ActiveWindowFocusReason);
    activateWindow();
  }
}

void TForm2::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  CentreWithFrame();
}

void TForm2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CentreWithFrame();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // Escape leaves as the window system's close control does: the list changes are
  // in the file already and the options shown are dropped. Without a window
  // manager it is the only way out other than OK.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TForm2::focusNextPrevChild(bool next) {
  return FocusNextControl(this, next);
}

void TForm2::FormCreate() {
  setAutoFillBackground(true);
  QPalette shades = palette();
  shades.setColor(QPalette::Window, kSettingsWindowColor);
  // The captions on the form's blue stay readable whatever the desktop's palette.
  setPalette(ReadableOn(shades, kSettingsWindowColor));

  usave2::SettingsPath = SettingsPath();
  usave2::PicItems = 0;
  usave2::WavItems = 0;
  usave2::PicSlots.Fill(" ");
  usave2::WavSlots.Fill(" ");
  picEntries_.Clear();
  wavEntries_.Clear();

  const ScreenSize screen = services_.screen->PrimaryScreenSize();
  ScrollBarW->SetMax(screen.widthPx);
  ScrollBarH->SetMax(screen.heightPx);

  if (SettingsFileExists(usave2::SettingsPath)) {
    LoadDialogSettings();
  } else {
    CreateDialogSettings();
  }
  ListSlots();
}

void TForm2::CreateDialogSettings() {
  WriteDialogDefaults(usave2::SettingsPath, [](int slot) {
    usave2::PicSlots[slot] = kNullSlot;
    usave2::WavSlots[slot] = kNullSlot;
  });
  Lblheight->SetCaption(QStringLiteral("25"));
  Lblwidth->SetCaption(QStringLiteral("25"));
  radsndof->setChecked(true);
  Radseq->setChecked(true);
  radpicti->setChecked(true);
  Radcol4->setChecked(true);
  radtime2->setChecked(true);
}

void TForm2::ListSlots() {
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    if (usave2::PicSlots[slot] != kNullSlot) {
      AddEntry(PictureSide(), usave2::PicSlots[slot]);
      ++usave2::PicItems;
    }
    if (usave2::WavSlots[slot] != kNullSlot) {
      AddEntry(SoundSide(), usave2::WavSlots[slot]);
      ++usave2::WavItems;
    }
  }
  ListBox1->SetItemIndex(0);
  ListBox2->SetItemIndex(0);
  if (usave2::WavItems <= 0) {
    radsndon->setEnabled(false);
    radsndof->setEnabled(false);
  }
}

void TForm2::LoadDialogSettings() {
  const TIniFile ini(usave2::SettingsPath);
  ShowOptions(ReadDialogOptions(ini));
  const std::vector<std::string> pictures =
      ini.ReadStrings(kJpegConfig, SlotKeys(), kSlotReadDefault);
  const std::vector<std::string> sounds = ini.ReadStrings(kWavConfig, SlotKeys(), kSlotReadDefault);
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    usave2::PicSlots[slot] = pictures[static_cast<std::size_t>(slot - 1)];
    usave2::WavSlots[slot] = sounds[static_cast<std::size_t>(slot - 1)];
  }
}

void TForm2::ShowOptions(const DialogOptions& options) {
  (options.soundOn ? radsndon : radsndof)->setChecked(true);
  (options.inOrder ? Radseq : Radran)->setChecked(true);
  if (options.colorSet) {
    ColorButtons()[static_cast<std::size_t>(*options.colorSet) - 1]->setChecked(true);
  }
  if (options.displayMode) {
    DisplayButtons()[static_cast<std::size_t>(*options.displayMode) - 1]->setChecked(true);
  }
  if (options.delayCode) {
    DelayButtons()[static_cast<std::size_t>(*options.delayCode) - 1]->setChecked(true);
  }
  Lblheight->SetCaption(QString::number(options.heightPx));
  Lblwidth->SetCaption(QString::number(options.widthPx));
  // The bars clamp: a stored size beyond the screen leaves the label at the stored
  // number and the bar at its end.
  ScrollBarW->SetPosition(options.widthPx);
  ScrollBarH->SetPosition(options.heightPx);
}

DialogOptions TForm2::ShownOptions() const {
  DialogOptions options;
  options.soundOn = radsndon->isChecked();
  options.inOrder = Radseq->isChecked();
  if (const int color = CheckedIndex(ColorButtons()); color >= 0) {
    options.colorSet = static_cast<ColorSet>(color + 1);
  }
  if (const int mode = CheckedIndex(DisplayButtons()); mode >= 0) {
    options.displayMode = static_cast<DisplayMode>(mode + 1);
  }
  if (const int delay = CheckedIndex(DelayButtons()); delay >= 0) {
    options.delayCode = delay + 1;
  }
  options.heightPx = LabelNumber(Lblheight, ScrollBarH->Position());
  options.widthPx = LabelNumber(Lblwidth, ScrollBarW->Position());
  return options;
}

void TForm2::cmdcloseClick() {
  {
    TIniFile ini(usave2::SettingsPath);
    WriteDialogOptions(ini, ShownOptions());
  }
  // A folder counts as the pictures it holds: one folder of many gets no note.
  if (PicturesListed(picEntries_, 2) == 1) {
    MessageDlg(QString::fromLatin1(kOnePictureNote), MsgDlgType::mtConfirmation, MsgDlgBtn::mbOK,
               services_.answerer.get());
  }
  close();
}

// Each window gives the keyboard back to the dialog as it closes (ModalFocusReturn).
void TForm2::cmdhelpClick() {
  if (frmdisc) {
    frmdisc->ShowModal();
  }
}

void TForm2::cmdmoreClick() {
  if (Frmdownld) {
    Frmdownld->ShowModal();
  }
}

void TForm2::ScrollBarHScroll() {
  Lblheight->SetCaption(QString::number(ScrollBarH->Position()));
}

void TForm2::ScrollBarWScroll() {
  Lblwidth->SetCaption(QString::number(ScrollBarW->Position()));
}

TForm2::ListSide TForm2::PictureSide() {
  return {kJpegConfig,      usave2::PicSlots,   ListBox1,    picEntries_,
          usave2::PicItems, OpenPictureDialog1, kNoPictures, false};
}

TForm2::ListSide TForm2::SoundSide() {
  return {kWavConfig,       usave2::WavSlots, ListBox2,  wavEntries_,
          usave2::WavItems, OpenDialog1,      kNoSounds, true};
}

void TForm2::Button2Click() {
  AddClick(PictureSide());
}
void TForm2::cmdwavClick() {
  AddClick(SoundSide());
}
void TForm2::Button3Click() {
  RemoveClick(PictureSide());
}
void TForm2::cmdwavdClick() {
  RemoveClick(SoundSide());
}
void TForm2::AddPictureSlot(const QString& path) {
  AddSlots(PictureSide(), std::span(&path, 1));
}
void TForm2::RemovePictureSlot() {
  RemoveSlot(PictureSide());
}

void TForm2::AddClick(const ListSide& side) {
  if (!side.dialog.Execute(this, services_.answerer.get())) {
    return;
  }
  std::vector<QString> paths;
  for (const QString& path : side.dialog.Files) {
    if (!path.isEmpty()) {
      paths.push_back(path);
    }
  }
  if (paths.empty()) {
    return;
  }
  AddSlots(side, paths);
  if (side.isSound) {
    // Also after the maximum message: a confirmed file enables the switch.
    radsndon->setEnabled(true);
    radsndof->setEnabled(true);
  }
}

bool TForm2::AddSlots(const ListSide& side, std::span<const QString> paths) {
  // Each entry takes the next free slot, in the order given, until the list is
  // full. All of them go to the file in one write, so that a choice of many files
  // replaces the file once and a failed write adds none of them.
  SlotCopy taken = side.slotCopy;
  std::vector<std::pair<int, std::string>> added;
  for (const QString& path : paths) {
    const std::optional<int> slot = LowestFreeSlot(taken);
    if (!slot) {
      break;
    }
    taken[*slot] = ToFileText(path);
    added.emplace_back(*slot, taken[*slot]);
  }
  if (!added.empty()) {
    std::vector<std::string> keys;
    keys.reserve(added.size());
    for (const auto& [slot, value] : added) {
      keys.push_back(SlotKey(slot));
    }
    std::vector<IniWrite> writes;
    writes.reserve(added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
      writes.push_back({side.section, keys[i], added[i].second});
    }
    {
      TIniFile ini(usave2::SettingsPath);
      ini.WriteStrings(writes);
    }
    for (const auto& [slot, value] : added) {
      side.slotCopy[slot] = value;
      AddEntry(side, value);
      ++side.items;
    }
    side.list->SetItemIndex(0);
  }
  if (added.size() < paths.size()) {
    MessageDlg(QString::fromLatin1(kMaximumEntries), MsgDlgType::mtConfirmation, MsgDlgBtn::mbOK,
               services_.answerer.get());
    return false;
  }
  return true;
}

void TForm2::RemoveClick(const ListSide& side) {
  if (side.items < 1) {
    MessageDlg(QString::fromLatin1(side.emptyListMessage), MsgDlgType::mtInformation,
               MsgDlgBtn::mbOK, services_.answerer.get());
    return;
  }
  if (MessageDlg(QString::fromLatin1(kConfirmRemoval), MsgDlgType::mtWarning,
                 MsgDlgBtn::mbOK | MsgDlgBtn::mbCancel,
                 services_.answerer.get()) == ModalResult::mrOk) {
    RemoveSlot(side);
  }
}

void TForm2::RemoveSlot(const ListSide& side) {
  const int index = side.list->ItemIndex();
  if (index < 0) {
    return;
  }
  // The stored bytes, not the text shown, which may have lost some.
  const std::string text = side.entries[index];
  TIniFile ini(usave2::SettingsPath);
  const std::optional<int> slot = FindSlotInFile(ini, side.section, text);
  if (!slot) {
    MessageDlg(QString::fromLatin1(kNotFound), MsgDlgType::mtError, MsgDlgBtn::mbOK,
               services_.answerer.get());
    return;
  }
  ini.WriteString(side.section, SlotKey(*slot), kNullSlot);
  side.slotCopy[*slot] = kNullSlot;
  side.list->Items().Delete(index);
  side.entries.Delete(index);
  --side.items;
  if (side.isSound && side.items < 1) {
    radsndof->setChecked(true);
    radsndon->setEnabled(false);
    radsndof->setEnabled(false);
  }
  side.list->SetItemIndex(0);
}

void TForm2::AddEntry(const ListSide& side, const std::string& bytes) {
  side.list->Items().Add(FromFileText(bytes));
  side.entries.Add(bytes);
}

std::array<QRadioButton*, 5> TForm2::DisplayButtons() const {
  return {radpicst, radpicde, radpicin, radpicti, Radpictcust};
}

std::array<QRadioButton*, 4> TForm2::DelayButtons() const {
  return {radtime1, radtime2, radtime3, Radtime4};
}

std::array<QRadioButton*, 4> TForm2::ColorButtons() const {
  return {radcol1, radcol2, radcol3, Radcol4};
}

}  // namespace orvalo
