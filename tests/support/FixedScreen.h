#pragma once

#include "platform/app/Screen.h"

namespace orvalo::test {

// A primary screen of the size the test sets.
class FixedScreen final : public Screen {
 public:
  FixedScreen(int widthPx, int heightPx) : size_{widthPx, heightPx} {}
  ScreenSize PrimaryScreenSize() const override { return size_; }
  void Set(int widthPx, int heightPx) { size_ = {widthPx, heightPx}; }

 private:
  ScreenSize size_;
};

}  // namespace orvalo::test
