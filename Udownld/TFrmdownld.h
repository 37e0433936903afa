#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QSize>
#include <array>

#include "platform/dialogs/DialogServices.h"

class QKeyEvent;
class QShowEvent;
class QMoveEvent;
class QHideEvent;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QTimer;
class QWidget;

namespace orvalo {

class BitButton;

// The blink step of the "Download Here" captions: maroon turns red, any other
// colour turns maroon.
QColor NextBlinkColor(const QColor& current);

// The More Software window: the catalogue of the maker's other programs, each with
// a "Download Here" button that hands the program's web address to the desktop.
// From creation until the program ends, Timer1 makes the button captions blink,
// whether the window is shown or hidden.
class TFrmdownld final : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmdownld(DialogServices services = SystemDialogServices());

  // Sets the window colour and starts the blink; run once by CreateForm.
  void FormCreate();

  // Shows the window application-modal at its designed place and returns when OK
  // or the title bar's close button ends the showing.
  int ShowModal();

  void Timer1Timer();
  void cmddown1Click();
  void cmddown2Click();
  void cmddown3Click();
  void CmdwscrClick();
  void CmdsdisClick();
  void CmdpcgarbClick();
  void cmdonecClick();

  // Where the errors of the window's handlers go (see RunGuarded).
  const ErrorBoxPresenter& HandlerErrors() const { return services_.presentError; }

  QScrollArea* ScrollBox = nullptr;
  QWidget* Content = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;
  BitButton* cmddown1 = nullptr;
  BitButton* cmddown2 = nullptr;
  BitButton* cmddown3 = nullptr;
  BitButton* Cmdwscr = nullptr;
  BitButton* Cmdsdis = nullptr;
  BitButton* Cmdpcgarb = nullptr;
  BitButton* Cmdonec = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QPlainTextEdit* Memo3 = nullptr;
  QPlainTextEdit* Memo4 = nullptr;
  QPlainTextEdit* Memo5 = nullptr;
  QPlainTextEdit* Memo6 = nullptr;
  QPlainTextEdit* Memo7 = nullptr;
  BitButton* BitBtn1 = nullptr;
  QTimer* Timer1 = nullptr;

  // The seven "Download Here" buttons, description boxes and title labels, in
  // catalogue order.
  std::array<BitButton*, 7> DownloadButtons() const;
  std::array<QPlainTextEdit*, 7> DescriptionBoxes() const;
  std::array<QLabel*, 7> TitleLabels() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The constructor's parts, in the window's order from top to bottom.
  void CreateScrollBox();
  void CreateIntroduction();
  // The seven entries: title, "Download Here" button and description each.
  void CreateCatalogue();
  // OK at the content's end, the window's default button.
  void CreateOkButton();
  void CreateTimer();

  void OpenEntry(int index);
  void PlaceAtDesignedFrame();
  void FitFrameToDesign();

  DialogServices services_;
  bool placed_ = false;
  bool fittingFrame_ = false;
  QSize fittedFrameExtra_;
};

// The More Software window of the settings run, created by the entry; null again
// once destroyed.
extern QPointer<TFrmdownld> Frmdownld;

}  // namespace orvalo
