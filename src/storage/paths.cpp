/*
 * Builds the per-user directories from environment variables and picks a device name from a chain
 * of sources. The directory functions go through one helper that tries the XDG variable before
 * HOME and only composes paths. The device name follows a separate rule: an environment value or
 * host name file counts when it is valid UTF-8, even if blank, and the first that counts ends the
 * search.
 */
#include "storage/paths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/text.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// A variable counts as set when its value, read lossily and trimmed, is not empty; the path
// uses the value as the environment holds it.
std::optional<std::string> set_env(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw) return std::nullopt;
  const std::string lossy = utf8_lossy(raw);
  if (trim_unicode_space(lossy).empty()) return std::nullopt;
  return std::string(raw);
}

// With only HOME=/home/a set, the parts {".local", "share"} give /home/a/.local/share/tavrin; the
// parts are not used when the XDG variable is set.
std::optional<fs::path> base_dir(const char* xdg_var, std::initializer_list<const char*> home_parts) {
  if (auto xdg = set_env(xdg_var)) return fs::path(*xdg) / "tavrin";
  if (auto home = set_env("HOME")) {
    fs::path p(*home);
    for (const char* part : home_parts) p /= part;
    return p / "tavrin";
  }
  return std::nullopt;
}

// Unlike set_env, a variable that is set but blank is present here, and so stops the search in
// device_name_from.
std::optional<std::string> utf8_env(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw || !is_valid_utf8(raw)) return std::nullopt;
  return std::string(raw);
}

std::optional<std::string> utf8_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !is_valid_utf8(content)) return std::nullopt;
  return content;
}

}  // namespace

std::optional<fs::path> config_dir() { return base_dir("XDG_CONFIG_HOME", {".config"}); }

std::optional<fs::path> data_dir() { return base_dir("XDG_DATA_HOME", {".local", "share"}); }

std::optional<fs::path> cache_dir() { return base_dir("XDG_CACHE_HOME", {".cache"}); }

std::optional<fs::path> home_dir() {
  if (auto home = set_env("HOME")) return fs::path(*home);
  return std::nullopt;
}

std::string device_name_from(const std::optional<std::string>& tavrin_device, const fs::path& proc_hostname,
                             const fs::path& etc_hostname, const std::optional<std::string>& computername,
                             const std::optional<std::string>& hostname) {
  std::optional<std::string> value = tavrin_device;
  if (!value) value = utf8_file(proc_hostname);
  if (!value) value = utf8_file(etc_hostname);
  if (!value) value = computername;
  if (!value) value = hostname;
  if (!value) return "?";
  // Trimming comes after the choice: a file holding "host" and a newline gives "host", while a
  // blank TAVRIN_DEVICE gives "?" and not the next source.
  const std::string_view trimmed = trim_unicode_space(*value);
  return trimmed.empty() ? std::string("?") : std::string(trimmed);
}

std::string device_name() {
  return device_name_from(utf8_env("TAVRIN_DEVICE"), "/proc/sys/kernel/hostname", "/etc/hostname",
                          utf8_env("COMPUTERNAME"), utf8_env("HOSTNAME"));
}

}  // namespace tavrin
