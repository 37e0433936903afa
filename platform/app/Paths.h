#pragma once

#include <string>

namespace orvalo {

// The folder that holds the settings file: $XDG_CONFIG_HOME when it is set and
// absolute, else $HOME/.config, else the home folder from the password database
// followed by "/.config"; empty when there is no home folder at all. It need not
// exist yet.
std::string ConfigDirectory();

// Creates `folder` (mode 0700, parents as needed) when it is missing. Returns false
// when it does not exist afterwards.
bool EnsureDirectory(const std::string& folder);

// The per-user folder for run-time files: $XDG_RUNTIME_DIR when it is an absolute
// path to a folder owned by this user that nobody else may enter (as the base
// directory rules require), else ConfigDirectory(); empty when that is.
std::string RuntimeDirectory();

}  // namespace orvalo
