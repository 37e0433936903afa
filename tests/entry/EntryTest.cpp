// The role the first argument chooses.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "entry/Entry.h"

namespace orvalo {
namespace {

// Checks RoleFromArgument against a table that pairs a first argument, or none at all, with the
// role it gives, nullopt standing for no role.
struct RoleCase {
  std::optional<std::string> argument;
  std::optional<Role> role;
};

TEST(EntryTest, TheFirstArgumentChoosesTheRole) {
  // The two roles match differently: /C accepts anything after the letter, so /c:1234 and /config
  // give Settings, while /S must be the whole argument, so /S:1234 and /Sx give none.
  const RoleCase cases[] = {
      {std::nullopt, std::nullopt},
      {"/S", Role::Saver},
      {"/s", Role::Saver},
      {"/C", Role::Settings},
      {"/c", Role::Settings},
      {"/c:1234", Role::Settings},
      {"/C1234", Role::Settings},
      {"/config", Role::Settings},
      {"/P", std::nullopt},
      {"/A", std::nullopt},
      {"-s", std::nullopt},
      {"S", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"/S:1234", std::nullopt},
      {"/Sx", std::nullopt},
      {"/S ", std::nullopt},
      {" /S", std::nullopt},
      // Only ASCII letters change case: these bytes stay as they are.
      {"/\xc5\xbf", std::nullopt},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.argument.value_or("(none)"));
    EXPECT_EQ(RoleFromArgument(c.argument), c.role);
  }
}

}  // namespace
}  // namespace orvalo
