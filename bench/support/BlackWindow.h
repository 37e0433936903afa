#pragma once

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace orvalo::bench {

// Makes `window` the reference the start-up figures are measured against: what a
// minimal Qt program shows as a screen saver, a black, borderless, top-most window
// over the whole primary screen. The caller shows it.
inline void MakeBlackFullScreenWindow(QWidget& window) {
  window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, Qt::black);
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.setGeometry(QGuiApplication::primaryScreen()->geometry());
}

}  // namespace orvalo::bench
