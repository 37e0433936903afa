#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvalo {

// A list of paths that only grows, numbered from 1. The paths lie one after the
// other in one block, so a library of many thousand files costs little more than
// the text of their paths.
class PathList {
 public:
  void Add(std::string_view path) {
    text_.append(path);
    ends_.push_back(text_.size());
  }
  void AddAll(const PathList& other) {
    const std::size_t base = text_.size();
    text_.append(other.text_);
    for (const std::size_t end : other.ends_) {
      ends_.push_back(base + end);
    }
  }
  void Clear() {
    text_.clear();
    ends_.clear();
  }

  int Count() const { return static_cast<int>(ends_.size()); }
  bool Empty() const { return ends_.empty(); }
  // The path at `position`, 1 to Count().
  std::string_view At(std::size_t position) const {
    const std::size_t begin = position > 1 ? ends_[position - 2] : 0;
    return std::string_view(text_).substr(begin, ends_[position - 1] - begin);
  }
  // A copy of the path at `position`; const, so that an assignment to it, which
  // could not change the list, does not build.
  const std::string operator[](std::size_t position) const { return std::string(At(position)); }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

}  // namespace orvalo
