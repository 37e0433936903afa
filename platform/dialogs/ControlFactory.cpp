/*
 * Creates the dialogs' controls, each as a child of the given parent, which then deletes it. The
 * makers share one path: the constructor's result goes through Named, which sets the object name
 * and the geometry and hands the pointer back with its own type. Makers that need more, such as a
 * style or a caption, apply it to that pointer afterwards.
 */
#include "platform/dialogs/ControlFactory.h"

#include <QGroupBox>

#include "platform/dialogs/GroupBoxStyle.h"

namespace orvalo {

namespace {

template <class Widget>
Widget* Named(Widget* widget, const char* name, const QRect& geometry) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(geometry);
  return widget;
}

}  // namespace

TButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                    const QRect& geometry) {
  return Named(new TButton(caption, parent), name, geometry);
}

TRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& caption,
                        const QRect& geometry) {
  return Named(new TRadioButton(caption, parent), name, geometry);
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption,
                     const QRect& geometry) {
  auto* group = Named(new QGroupBox(caption, parent), name, geometry);
  // The group box does not take ownership of a style set this way, and its child widgets do not
  // inherit it.
  group->setStyle(EtchedGroupBoxStyle());
  return group;
}

TLabel* MakeLabel(QWidget* parent, const char* name, LabelSizing sizing, LabelWrap wrap,
                  const QString& caption, const QRect& geometry) {
  auto* label = Named(new TLabel(parent, sizing), name, geometry);
  if (wrap == LabelWrap::Words) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(0, 0, 0, 0);
    label->setMargin(0);
    // Zero replaces QLabel's negative default, with which a framed label works out an indent from
    // its font.
    label->setIndent(0);
  }
  label->SetCaption(caption);
  return label;
}

TScrollBar* MakeScrollBar(QWidget* parent, const char* name, const QString& hint,
                          const QRect& geometry) {
  auto* bar = Named(new TScrollBar(parent), name, geometry);
  bar->setToolTip(hint);
  return bar;
}

TListBox* MakeList(QWidget* parent, const char* name, const QRect& geometry) {
  return Named(new TListBox(parent), name, geometry);
}

}  // namespace orvalo
