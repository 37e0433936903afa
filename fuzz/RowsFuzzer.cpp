// Fuzzes the glue of one of the readers that hand their rows on (PNG, GIF, WebP,
// HEIF; chosen at build time by ORVALO_FUZZ_FORMAT). A read either fails with
// orvalo::Exception or keeps the rows' contract: Begin once with a size within the
// cap, rows in increasing order within the picture, only those wanted, End once
// after the last. The input's first byte chooses which rows and columns are
// wanted, so that the readers' passing over rows and columns is fuzzed too.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/fs/Exception.h"
#include "platform/picture/PictureFormat.h"

namespace {

// Small enough that each run stays quick; the size checks are the same at any limit.
constexpr orvalo::DecodeLimits kLimits{std::int64_t{1} << 22, 100};

void Check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

class ContractRows final : public orvalo::PictureRows {
 public:
  explicit ContractRows(std::uint8_t choice) : choice_(choice) {}

  QRgb Background() const override { return 0xFF336699; }
  void Begin(QSize stored, orvalo::Orientation orientation) override {
    Check(!begun_ && stored.width() > 0 && stored.height() > 0 &&
          std::int64_t{stored.width()} * stored.height() <= kLimits.maxPixels);
    Check(static_cast<int>(orientation) >= 1 && static_cast<int>(orientation) <= 8);
    begun_ = true;
    size_ = stored;
    span_ = {0, stored.width()};
    if (choice_ & 1) {
      span_ = {stored.width() / 3, stored.width() - stored.width() / 3 - stored.width() / 4};
    }
  }
  bool Wants(int y) const override {
    Check(begun_ && !ended_);
    return (choice_ & 2) == 0 || y % 3 != 1;
  }
  orvalo::ColumnSpan Columns() const override {
    Check(begun_ && !ended_);
    return span_;
  }
  void Row(int y, const std::uint8_t* pixels) override {
    Check(begun_ && !ended_ && y > last_ && y < size_.height() && Wants(y));
    last_ = y;
    // Every byte of the row is read, so the sanitizers see one outside it.
    unsigned sum = 0;
    for (int i = 0; i < 3 * span_.count; ++i) sum += pixels[i];
    sum_ += sum;
  }
  void End(std::uint8_t) override {
    Check(begun_ && !ended_);
    ended_ = true;
  }

  bool Ended() const { return ended_; }

 private:
  std::uint8_t choice_;
  bool begun_ = false;
  bool ended_ = false;
  QSize size_;
  orvalo::ColumnSpan span_;
  int last_ = -1;
  unsigned sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  ContractRows rows(data[0]);
  try {
    orvalo::ReadPictureRows(orvalo::PictureFormat::ORVALO_FUZZ_FORMAT, {data + 1, size - 1}, rows,
                            kLimits);
    Check(rows.Ended());
  } catch (const orvalo::Exception&) {
  }
  return 0;
}
