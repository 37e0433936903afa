#pragma once

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QPushButton;

namespace orvalo {

// The About window: the version line and the disclaimer, on a borderless grey
// window of fixed size and place. It closes only through its "Return" button;
// closing hides it, so it can be shown again as it was.
class Tfrmdisc final : public QDialog {
  Q_OBJECT

 public:
  explicit Tfrmdisc(QWidget* parent = nullptr);

  // Shows the window application-modal, centred on the screen the first time and
  // at the same place afterwards, and returns when "Return" closes it.
  int ShowModal();

  void Button1Click();

  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* Button1 = nullptr;

 public slots:
  // Escape and the window system's close request do nothing: only "Return" closes.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool placed_ = false;
  bool closing_ = false;
};

// The About window of the settings run, created by the entry; null again once
// destroyed.
extern QPointer<Tfrmdisc> frmdisc;

}  // namespace orvalo
