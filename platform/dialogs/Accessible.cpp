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
  // The toolkit keeps the first interface made for an object, and may have made
  // one before this factory knew the window: Qt 6.8 asks for it as the title is
  // set, assistive technology on or not, and any accessibility event about the
  // window (a child added while it is on) does the same. That one is the
  // toolkit's filler: it is dropped, and the next question about the window is
  // answered by this factory.
  QAccessibleInterface* current = QAccessible::queryAccessibleInterface(window);
  if (current != nullptr && current->role() != QAccessible::Dialog) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
  }
}

}  // namespace orvalo
