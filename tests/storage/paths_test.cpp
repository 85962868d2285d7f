/*
 * Checks how the config and data directories and the device name are derived from environment
 * variables and host name files. The directory tests change the real process environment through
 * EnvGuard and then call the functions, which read it. The device name is tested twice:
 * device_name_from receives its sources as arguments, so their order can be tried with temporary
 * files, while device_name is run against the real environment.
 */
#include "storage/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Sets or unsets environment variables for one test and restores them afterwards.
class EnvGuard {
 public:
  ~EnvGuard() {
    for (auto& [name, old] : saved_) {
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  // A null value unsets the variable, which the tables need in order to tell "unset" from "set but
  // blank". The old value has to be remembered first, since it is gone after the change.
  void set(const char* name, const char* value) {
    remember(name);
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }

 private:
  void remember(const char* name) {
    // The value is copied into a string at once, because a later setenv or unsetenv may invalidate
    // the pointer that getenv returned.
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ConfigDir, Table) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<fs::path> want;
  };
  const Case cases[] = {
      {"/x/cfg", "/home/u", fs::path("/x/cfg/tavrin")},
      {"   ", "/home/u", fs::path("/home/u/.config/tavrin")},
      {nullptr, "/home/u", fs::path("/home/u/.config/tavrin")},
      {nullptr, nullptr, std::nullopt},
      {"", " ", std::nullopt},
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(config_dir(), c.want) << (c.xdg ? c.xdg : "unset") << " / " << (c.home ? c.home : "unset");
  }
}

// HOME stays set throughout, so the second check shows that XDG_DATA_HOME takes precedence over
// it.
TEST(DataDir, FollowsTheSameRules) {
  EnvGuard env;
  env.set("XDG_DATA_HOME", nullptr);
  env.set("HOME", "/home/u");
  EXPECT_EQ(data_dir(), fs::path("/home/u/.local/share/tavrin"));
  env.set("XDG_DATA_HOME", "/d");
  EXPECT_EQ(data_dir(), fs::path("/d/tavrin"));
}

// The first usable source wins: the device variable, the proc file, the etc file, COMPUTERNAME,
// HOSTNAME, and finally "?".
TEST(DeviceName, SourcesInOrder) {
  TempDir dir;
  const fs::path proc = dir / "proc_hostname";
  const fs::path etc = dir / "etc_hostname";
  const fs::path missing = dir / "missing";
  write_file(proc, "laptop\n");
  write_file(etc, "desk\n");
  const fs::path bad = dir / "bad_utf8";
  // The byte 0xff never occurs in valid UTF-8.
  write_file(bad, "\xff\n");
  using O = std::optional<std::string>;
  struct Case {
    const char* name;
    O tavrin_device;
    fs::path proc, etc;
    O computername, hostname;
    std::string want;
  };
  const Case cases[] = {
      {"proc file, newline trimmed", std::nullopt, proc, etc, O("c"), O("h"), "laptop"},
      {"device variable trimmed", O("  tablet  "), proc, etc, std::nullopt, std::nullopt, "tablet"},
      {"empty device variable decides", O(""), proc, etc, std::nullopt, std::nullopt, "?"},
      {"unreadable proc falls back to etc", std::nullopt, missing, etc, O("c"), std::nullopt, "desk"},
      {"non-UTF-8 file is passed over", std::nullopt, bad, missing, O("pc"), std::nullopt, "pc"},
      {"then COMPUTERNAME", std::nullopt, missing, missing, O("pc"), O("h"), "pc"},
      {"then HOSTNAME", std::nullopt, missing, missing, std::nullopt, O(" h "), "h"},
      {"nothing present", std::nullopt, missing, missing, std::nullopt, std::nullopt, "?"},
      {"inner line breaks stay", O("a\nb\n"), missing, missing, std::nullopt, std::nullopt, "a\nb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_name_from(c.tavrin_device, c.proc, c.etc, c.computername, c.hostname), c.want) << c.name;
  }
}

TEST(DeviceName, ReadsTheEnvironment) {
  EnvGuard env;
  env.set("TAVRIN_DEVICE", " studio ");
  EXPECT_EQ(device_name(), "studio");
  // From here the name depends on the machine running the test, so only its being non-empty can be
  // checked.
  env.set("TAVRIN_DEVICE", nullptr);
  EXPECT_FALSE(device_name().empty());
}

}  // namespace
}  // namespace tavrin
