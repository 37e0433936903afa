// GNOME's idle monitor on the session bus (mutter): an idle watch for the
// timeout, then a user-active watch for the input that ends it.
#pragma once

#include <QDBusConnection>

#include "idle/IdleSource.h"

namespace orvalo::idle {

class MutterSource final : public IdleSource {
  Q_OBJECT

 public:
  // `bus` is the session bus, or a disconnected one where the session has none.
  explicit MutterSource(QDBusConnection bus);
  ~MutterSource() override;

  bool Start(std::chrono::milliseconds timeout, QString& whyNot) override;
  [[nodiscard]] QString Name() const override {
    return QStringLiteral("GNOME org.gnome.Mutter.IdleMonitor");
  }

 private slots:
  void OnWatchFired(uint id);

 private:
  bool AddWatch(const char* method, const QVariantList& arguments, uint& id, QString& whyNot);

  QDBusConnection bus_;
  uint idleWatch_ = 0;
  uint activeWatch_ = 0;
};

}  // namespace orvalo::idle
