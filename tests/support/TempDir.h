#pragma once

#include <string>

namespace orvalo::test {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Writes `contents` to `path` whole, replacing what was there.
void WriteFile(const std::string& path, const std::string& contents);
// The whole file, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace orvalo::test
