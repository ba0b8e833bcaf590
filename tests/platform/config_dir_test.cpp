/*
 * Checks where the user's configuration directory comes from: an absolute XDG_CONFIG_HOME, else
 * .config below HOME, else nowhere.
 */
#include "platform/config_dir.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace tavrel::platform {
namespace {

using testing::ScopedEnv;

TEST(UserConfigDir, IsAnAbsoluteXdgConfigHomeElseDotConfigInTheHome) {
  struct Case {
    std::string_view name;
    // nullopt and "" are different inputs with the same outcome: an empty XDG_CONFIG_HOME falls
    // back to HOME, and an empty HOME gives no directory.
    std::optional<std::string> xdg, home;
    std::optional<std::filesystem::path> want;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME", "/etc/xdg-home", "/home/u", "/etc/xdg-home"},
      {"unset", std::nullopt, "/home/u", "/home/u/.config"},
      {"empty", "", "/home/u", "/home/u/.config"},
      {"relative: to be ignored", "config", "/home/u", "/home/u/.config"},
      {"no home", std::nullopt, std::nullopt, std::nullopt},
      {"an empty home", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(user_config_dir(), c.want);
  }
}

}  // namespace
}  // namespace tavrel::platform
