#include "platform/dialogs/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace orvalo {

namespace {

constexpr const char* kDialogProperty = "orvaloPresentAsDialog";

QAccessibleInterface* DialogInterface(const QString& /*className*/, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || !widget->isWindow() || !widget->property(kDialogProperty).toBool()) {
    return nullptr;
  }
  return new QAccessibleWidget(widget, QAccessible::Dialog);
}

}  // namespace

void PresentAsDialog(QWidget* window) {
  // Factories installed later are asked first, so this one comes before the
  // toolkit's own, which makes any plain widget a filler.
  static const bool installed = [] {
    QAccessible::installFactory(DialogInterface);
    return true;
  }();
  (void)installed;
  window->setProperty(kDialogProperty, true);
}

}  // namespace orvalo
