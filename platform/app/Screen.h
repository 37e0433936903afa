#pragma once

namespace orvalo {

struct ScreenSize {
  int widthPx = 0;
  int heightPx = 0;
};

// The primary screen's size in device pixels, read afresh at every call: on a
// scaled display this is still the number of physical pixels.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual ScreenSize PrimaryScreenSize() const = 0;
};

// The primary screen as Qt reports it, in device pixels.
class QtScreen final : public Screen {
 public:
  ScreenSize PrimaryScreenSize() const override;
};

}  // namespace orvalo
