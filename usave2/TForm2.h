#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>

#include "platform/dialogs/DialogServices.h"
#include "platform/dialogs/OpenDialog.h"
#include "usave2/DialogOptions.h"
#include "usave2/SlotList.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace orvalo {

class TLabel;
class TListBox;
class TScrollBar;

// The settings dialog's state, shared by its handlers.
namespace usave2 {
// The settings file's full path, set as the dialog is created.
extern std::string SettingsPath;
// The copies of the picture and sound slot values.
extern SlotCopy PicSlots;
extern SlotCopy WavSlots;
// The number of entries in the picture list and in the sound list.
extern std::int16_t PicItems;
extern std::int16_t WavItems;
}  // namespace usave2

// The settings dialog: the main window of the settings run. List changes reach the
// settings file at once; the options only through OK, which then closes the window.
// Closing it any other way (Escape, or the window system's close control where it
// offers one) keeps the list changes and drops the options shown.
class TForm2 final : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(DialogServices services = SystemDialogServices());

  // Runs once as the window is created (by CreateForm, whose guard shows an error).
  void FormCreate();

  void cmdcloseClick();
  void cmdhelpClick();
  void cmdmoreClick();
  void ScrollBarHScroll();
  void ScrollBarWScroll();
  void Button2Click();
  void cmdwavClick();
  void Button3Click();
  void cmdwavdClick();

  void AddPictureSlot(const QString& path);
  void RemovePictureSlot();

  // The options as the buttons and size labels hold them now.
  DialogOptions ShownOptions() const;

  // Where the errors of the window's handlers go (see RunGuarded).
  const ErrorBoxPresenter& HandlerErrors() const { return services_.presentError; }

  TLabel* Label1;
  TListBox* ListBox1;
  TListBox* ListBox2;
  QGroupBox* GroupBox2;
  QPushButton* Button2;
  QPushButton* Button3;
  QGroupBox* GroupBox4;
  QPushButton* cmdwav;
  QRadioButton* radsndon;
  QRadioButton* radsndof;
  QPushButton* cmdwavd;
  QGroupBox* GroupBox6;
  QRadioButton* radpicst;
  QRadioButton* radpicde;
  QRadioButton* radpicin;
  QRadioButton* radpicti;
  QGroupBox* GroupBox7;
  TScrollBar* ScrollBarH;
  TScrollBar* ScrollBarW;
  TLabel* Label3;
  TLabel* Label2;
  TLabel* Lblwidth;
  TLabel* Lblheight;
  QRadioButton* Radpictcust;
  QGroupBox* GroupBox3;
  QRadioButton* radtime1;
  QRadioButton* radtime2;
  QRadioButton* radtime3;
  QRadioButton* Radtime4;
  QGroupBox* GroupBox5;
  QRadioButton* Radseq;
  QRadioButton* Radran;
  QGroupBox* GroupBox1;
  QRadioButton* radcol1;
  QRadioButton* radcol2;
  QRadioButton* radcol3;
  QRadioButton* Radcol4;
  QPushButton* cmdmore;
  QPushButton* cmdhelp;
  QPushButton* cmdclose;

  TOpenPictureDialog OpenPictureDialog1;
  TOpenDialog OpenDialog1;

 private:
  // One of the two twin lists and what belongs to it.
  struct ListSide {
    const char* section;
    SlotCopy& slotCopy;
    TListBox* list;
    ListEntries& entries;
    std::int16_t& items;
    TOpenDialog& dialog;
    const char* emptyListMessage;
    bool isSound;
  };
  ListSide PictureSide();
  ListSide SoundSide();

  // The constructor's parts: the controls of each group box as designed, then
  // what ties them together.
  void CreateLists();
  void CreatePictureOptions();
  void CreateSoundOptions();
  void CreateDisplayOptions();
  void CreateDelayOptions();
  void CreateSequenceOptions();
  void CreateColorOptions();
  void CreateButtons();
  void NameForScreenReaders();
  void SetUpFileDialogs();
  void SetTabOrder();
  void ConnectHandlers();

  // The options and slots shown: from the settings file, or, where there is none,
  // the dialog's default set, written to a new file.
  void LoadDialogSettings();
  void CreateDialogSettings();
  // Lists the slots that hold entries, counts them and selects each list's first
  // entry; with no sound listed, the sound's radio buttons are disabled.
  void ListSlots();
  void ShowOptions(const DialogOptions& options);
  void AddClick(const ListSide& side);
  // Adds `paths` to the lowest free slots, in order, with one write of the file;
  // false when some found no free slot (after the maximum message, shown once).
  bool AddSlots(const ListSide& side, std::span<const QString> paths);
  void RemoveClick(const ListSide& side);
  void RemoveSlot(const ListSide& side);

  std::array<QRadioButton*, 5> DisplayButtons() const;
  std::array<QRadioButton*, 4> DelayButtons() const;
  std::array<QRadioButton*, 4> ColorButtons() const;

  // Appends an entry to a side's list box and its stored bytes together.
  static void AddEntry(const ListSide& side, const std::string& bytes);

  void CentreOnScreen();
  void CentreWithFrame();
  void showEvent(QShowEvent* event) override;
  DialogServices services_;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab enter each radio group at its checked button.
  bool focusNextPrevChild(bool next) override;
  bool shown_ = false;
  // The frame's extent, outer size less client size, when last centred.
  QSize centredFrameExtra_;
  // The stored bytes of ListBox1's and ListBox2's entries.
  ListEntries picEntries_;
  ListEntries wavEntries_;
};

// The settings dialog of this process, once created; null again once destroyed.
extern QPointer<TForm2> Form2;

}  // namespace orvalo
