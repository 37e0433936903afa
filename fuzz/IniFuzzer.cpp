// Fuzzes the settings file's text layer and its writer. The input is the file's
// text followed by writes, every field ended by a NUL byte:
//
//   text NUL (section NUL key NUL value NUL)*
//
// Checked for every input:
// - a group read of a section gives what single reads give;
// - after an accepted write its key reads back as written, and every other key
//   (probed by the names the text and the writes hold) reads as before;
// - a write the layer refuses, given to TIniFile, raises and leaves the file's
//   bytes unchanged;
// - a group write (WriteStrings) and the same writes one by one (WriteString) give
//   the same bytes, and those the text layer gives.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/Exception.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniText.h"

namespace {

using orvalo::IniWrite;

constexpr std::size_t kMaxWrites = 8;
// Each probe costs a walk over the text per check; these keep a run quick.
constexpr std::size_t kMaxProbeNames = 10;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// Section and key names match as the reader matches them.
bool SameName(std::string_view a, std::string_view b) {
  return orvalo::IniKeyName(a) == orvalo::IniKeyName(b);
}

struct Input {
  std::string_view text;
  std::vector<IniWrite> writes;
};

Input Split(std::string_view data) {
  std::vector<std::string_view> fields;
  while (!data.empty()) {
    const std::size_t end = data.find('\0');
    fields.push_back(data.substr(0, end));
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
  }
  Input input;
  if (!fields.empty()) {
    input.text = fields[0];
  }
  for (std::size_t i = 1; i + 2 < fields.size() && input.writes.size() < kMaxWrites; i += 3) {
    input.writes.push_back({fields[i], fields[i + 1], fields[i + 2]});
  }
  return input;
}

// Names to probe: a few fixed ones, the written names, then what looks like a
// section header or a key in the text (it need not be one).
struct Probes {
  std::vector<std::string> sections{"Options", "JpegConfig", ""};
  std::vector<std::string> keys{"Color", "Name1", ""};
};

Probes ProbesFor(const Input& input) {
  Probes probes;
  const auto add = [](std::vector<std::string>& names, std::string_view name) {
    if (names.size() < kMaxProbeNames) {
      names.emplace_back(name);
    }
  };
  for (const IniWrite& write : input.writes) {
    add(probes.sections, write.section);
    add(probes.keys, write.key);
  }
  std::string_view text = input.text;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t open = line.find('[');
    const std::size_t close = line.rfind(']');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
      add(probes.sections, line.substr(open + 1, close - open - 1));
    } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
      add(probes.keys, line.substr(0, equals));
    }
  }
  return probes;
}

std::optional<std::string> Value(std::string_view text, std::string_view section,
                                 std::string_view key) {
  const std::optional<std::string_view> value = orvalo::FindIniValue(text, section, key);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

void CheckGroupRead(std::string_view text, const Probes& probes) {
  for (const std::string& section : probes.sections) {
    const auto group = orvalo::IniSectionValues(text, section);
    for (const std::string& key : probes.keys) {
      const auto found = group.find(orvalo::IniKeyName(key));
      const std::optional<std::string_view> single = orvalo::FindIniValue(text, section, key);
      Check(found == group.end() ? !single : single && *single == found->second,
            "a group read agrees with single reads");
    }
    for (const std::string& key : probes.keys) {
      if (const std::optional<std::string_view> value = orvalo::FindIniValue(text, section, key)) {
        if (const std::optional<std::int32_t> number = orvalo::ParseIniInteger(*value)) {
          Check(orvalo::ParseIniInteger(std::to_string(*number)) == number,
                "the decimal text of an integer reads back as it");
        }
      }
    }
  }
}

// Every probed key's value, as a group read gives it (checked against single
// reads by CheckGroupRead).
std::vector<std::optional<std::string>> Snapshot(std::string_view text, const Probes& probes) {
  std::vector<std::optional<std::string>> values;
  for (const std::string& section : probes.sections) {
    const auto group = orvalo::IniSectionValues(text, section);
    for (const std::string& key : probes.keys) {
      const auto found = group.find(orvalo::IniKeyName(key));
      values.push_back(found == group.end() ? std::nullopt
                                            : std::optional<std::string>(found->second));
    }
  }
  return values;
}

// Applies `write` to `text` and checks that only its own key changed.
void CheckOneWrite(std::string& text, const IniWrite& write, const Probes& probes) {
  const std::vector<std::optional<std::string>> before = Snapshot(text, probes);
  orvalo::ApplyIniWrite(text, write);
  Check(Value(text, write.section, write.key) == std::string(write.value),
        "a written value reads back as written");
  const std::vector<std::optional<std::string>> after = Snapshot(text, probes);
  std::size_t i = 0;
  for (const std::string& section : probes.sections) {
    for (const std::string& key : probes.keys) {
      if (!(SameName(section, write.section) && SameName(key, write.key))) {
        Check(after[i] == before[i], "a write changes no other key");
      }
      ++i;
    }
  }
}

// A private folder for the writer's files, made once.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
    const char* tmp =
        shm != nullptr ? shm : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string name = std::string(tmp) + "/orvalo-ini-fuzz-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return name;
  }();
  return folder;
}

void Store(const std::string& path, std::string_view text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
            std::fclose(f) == 0,
        "the fuzzer's own file is written");
}

std::string Load(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  Check(f != nullptr, "the fuzzer's own file is read");
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, got);
  }
  std::fclose(f);
  return text;
}

// The writer over real files: the group and the single writes against the text
// layer's result. `expected` is the text after the writes before the first
// refused one, `refused` its index (writes.size() when none is).
void CheckWriter(const Input& input, const std::string& expected, std::size_t refused) {
  const std::string group = Folder() + "/group.ini";
  const std::string single = Folder() + "/single.ini";
  Store(group, input.text);
  Store(single, input.text);

  bool groupRaised = false;
  try {
    orvalo::TIniFile(group).WriteStrings(input.writes);
  } catch (const orvalo::Exception&) {
    groupRaised = true;
  }
  Check(groupRaised == (refused < input.writes.size()), "a group write raises exactly on refusal");
  Check(Load(group) == (groupRaised ? std::string(input.text) : expected),
        "a group write lands whole or not at all");

  orvalo::TIniFile ini(single);
  for (std::size_t i = 0; i < input.writes.size(); ++i) {
    const IniWrite& write = input.writes[i];
    bool raised = false;
    try {
      ini.WriteString(write.section, write.key, write.value);
    } catch (const orvalo::Exception&) {
      raised = true;
    }
    Check(raised == (i == refused), "a single write raises exactly on refusal");
    if (raised) {
      break;
    }
  }
  Check(Load(single) == expected, "single writes give the text layer's bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  const Probes probes = ProbesFor(input);
  CheckGroupRead(input.text, probes);

  std::string text(input.text);
  std::size_t refused = input.writes.size();
  for (std::size_t i = 0; i < input.writes.size(); ++i) {
    if (!orvalo::CanStoreIniWrite(text, input.writes[i])) {
      refused = i;
      break;
    }
    CheckOneWrite(text, input.writes[i], probes);
  }
  CheckGroupRead(text, probes);
  if (!input.writes.empty()) {
    CheckWriter(input, text, refused);
  }
  return 0;
}
