/*
 * Runs a table of command lines through ParseOptions and compares the resulting action, idle time
 * and autostart choice. Each row becomes a test of its own, so one bad row does not hide the
 * others. Rows that expect Usage are checked for a non-empty error instead of values.
 */
#include <gtest/gtest.h>

#include "idle/Options.h"

namespace orvalo::idle {
namespace {

// For rows with Action::Usage the last two fields are fillers: the test returns before it compares
// them.
struct OptionsCase {
  const char* name;
  std::vector<std::string> arguments;
  Action action;
  int idleSeconds;
  AutostartChoice autostart;
};

class OptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, ReadsTheCommandLine) {
  const OptionsCase& c = GetParam();
  const Options options = ParseOptions(c.arguments);
  // The parser's own error text is added to a failure, which shows why a valid row was refused.
  EXPECT_EQ(options.action, c.action) << options.error;
  if (c.action == Action::Usage) {
    EXPECT_FALSE(options.error.empty());
    return;
  }
  EXPECT_EQ(options.idleSeconds, c.idleSeconds);
  EXPECT_EQ(options.autostart, c.autostart);
}

constexpr auto kOn = AutostartChoice::On;
constexpr auto kOff = AutostartChoice::Off;

// The accepted idle time runs from 1 to 86400 seconds (24 * 3600), with both edges and their outer
// neighbours listed; 300 is expected when none is given. A repeated option is refused even if both
// values are valid. The names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsTest,
    testing::Values(
        OptionsCase{"none", {}, Action::Watch, 300, kOff},
        OptionsCase{"idle", {"--idle", "3"}, Action::Watch, 3, kOff},
        OptionsCase{"idleJoined", {"--idle=600"}, Action::Watch, 600, kOff},
        OptionsCase{"lowest", {"--idle", "1"}, Action::Watch, 1, kOff},
        OptionsCase{"highest", {"--idle", "86400"}, Action::Watch, 86400, kOff},
        OptionsCase{"zero", {"--idle", "0"}, Action::Usage, 0, kOff},
        OptionsCase{"aboveADay", {"--idle", "86401"}, Action::Usage, 0, kOff},
        OptionsCase{"huge", {"--idle", "99999999999999999999"}, Action::Usage, 0, kOff},
        OptionsCase{"negative", {"--idle", "-5"}, Action::Usage, 0, kOff},
        OptionsCase{"plusSign", {"--idle", "+5"}, Action::Usage, 0, kOff},
        OptionsCase{"fraction", {"--idle", "2.5"}, Action::Usage, 0, kOff},
        OptionsCase{"unit", {"--idle", "5s"}, Action::Usage, 0, kOff},
        OptionsCase{"spaces", {"--idle", " 5"}, Action::Usage, 0, kOff},
        OptionsCase{"emptyJoined", {"--idle="}, Action::Usage, 0, kOff},
        OptionsCase{"missingValue", {"--idle"}, Action::Usage, 0, kOff},
        OptionsCase{"twice", {"--idle", "5", "--idle", "6"}, Action::Usage, 0, kOff},
        OptionsCase{"unknown", {"--verbose"}, Action::Usage, 0, kOff},
        OptionsCase{"bareWord", {"300"}, Action::Usage, 0, kOff},
        OptionsCase{"saverArgument", {"/S"}, Action::Usage, 0, kOff},
        OptionsCase{"autostartOn", {"--autostart", "on"}, Action::Autostart, 300, kOn},
        OptionsCase{"autostartOff", {"--autostart=off"}, Action::Autostart, 300, kOff},
        OptionsCase{
            "autostartWithIdle", {"--idle", "60", "--autostart", "on"}, Action::Autostart, 60, kOn},
        OptionsCase{"autostartOther", {"--autostart", "yes"}, Action::Usage, 0, kOff},
        OptionsCase{"autostartMissing", {"--autostart"}, Action::Usage, 0, kOff},
        OptionsCase{"help", {"--help"}, Action::Help, 300, kOff},
        OptionsCase{"helpWithValue", {"--help=1"}, Action::Usage, 0, kOff}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvalo::idle
