#include "idle/SourceChoice.h"

namespace orvalo::idle {

SourceChoice ChooseSource(const std::vector<SourceMaker>& makers,
                          std::chrono::milliseconds timeout) {
  SourceChoice choice;
  for (const SourceMaker& make : makers) {
    std::unique_ptr<IdleSource> source = make();
    QString whyNot;
    if (source->Start(timeout, whyNot)) {
      choice.source = std::move(source);
      return choice;
    }
    choice.refusals << QStringLiteral("%1: %2").arg(source->Name(), whyNot);
  }
  return choice;
}

QString NoSourceMessage(const QStringList& refusals) {
  QString message = QStringLiteral("this session offers no idle time to watch:");
  for (const QString& refusal : refusals) {
    message += QStringLiteral("\n  ") + refusal;
  }
  return message;
}

}  // namespace orvalo::idle
