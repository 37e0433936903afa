#pragma once

// Small helpers of the settings-file tests.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/Exception.h"

namespace orvalo::test {

// The exception text of `write`, or "" when it throws none.
inline std::string WriteError(const std::function<void()>& write) {
  try {
    write();
  } catch (const Exception& error) {
    return error.what();
  }
  return {};
}

// The permission bits of `path`; 0 when it does not exist.
inline mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The names in `folder`, sorted.
inline std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every path below `folder`, relative to it and sorted, links listed but not
// followed; a link ends in " -> " and its text, a folder in "/".
inline std::vector<std::string> TreeOf(const std::string& folder) {
  std::vector<std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      name += " -> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      name += "/";
    }
    tree.push_back(std::move(name));
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

}  // namespace orvalo::test
