#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;

namespace orvalo {

template <class State>
class WorkerChannel;

// What a preview shows of a file.
struct PreviewPicture {
  QString path;
  // Fitted into the preview's square (never enlarged); null when the slide show's
  // readers refuse the file or it holds no picture.
  QImage image;
  // The size of the picture the slide show would load, upright.
  QSize size;
};

// Loads the preview of the file at `path`, fitted into a square of `sidePx`: what
// the slide show would show of it, decoded no larger than the square needs.
PreviewPicture LoadPreview(const QString& path, int sidePx);

// Loads previews on a worker thread of its own (a WorkerChannel), one at a time,
// the newest request winning: a request made while a load runs replaces any
// request waiting behind it, and only the newest request's picture is given out.
// The GUI thread never waits for a load.
class PreviewLoader final : public QObject {
  Q_OBJECT

 public:
  using LoadFunction = std::function<PreviewPicture(const QString& path)>;

  // `load` runs on the worker thread.
  explicit PreviewLoader(LoadFunction load, QObject* parent = nullptr);
  // A load still running finishes on the worker and its picture is dropped.
  ~PreviewLoader() override;

  void Request(const QString& path);

  // What the loader and its worker share; the source file's.
  struct State;

 signals:
  // On the GUI thread, for the newest request only.
  void Loaded(const orvalo::PreviewPicture& picture);

 private:
  void Deliver();

  std::unique_ptr<WorkerChannel<State>> channel_;
  quint64 newest_ = 0;
};

// The preview beside a file dialog's list: the picture that would be opened,
// fitted into a 160-pixel square (decoded for the square's device pixels on a
// scaled screen), with its size in pixels below it; "(None)" when
// no picture would be opened. Nothing shows while a picture loads.
class PicturePreview final : public QWidget {
 public:
  static constexpr int kSidePx = 160;

  // `fileToOpen` names the file to preview now, or is empty for none.
  PicturePreview(std::function<QString()> fileToOpen, QWidget* parent);

  // The file to preview may have changed: asks `fileToOpen` again once the events
  // now queued are handled (so a burst of changes asks once), and shows that file
  // once it has loaded.
  void Refresh();

 private:
  void Show(const QString& path);
  void Present(const PreviewPicture& picture);

  std::function<QString()> fileToOpen_;
  // The square's side in device pixels at the last request, read by the loader's
  // worker as a load starts.
  std::shared_ptr<std::atomic<int>> deviceSidePx_;
  bool refreshing_ = false;
  QLabel* image_;
  QLabel* size_;
  PreviewLoader* loader_;
  QString path_;
};

}  // namespace orvalo
