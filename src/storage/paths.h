// Where the program keeps its data on this machine, and the name it shows for this device.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavrin {

// $XDG_CONFIG_HOME/tavrin, else $HOME/.config/tavrin, else none. Not created here.
std::optional<std::filesystem::path> config_dir();

// $XDG_DATA_HOME/tavrin, else $HOME/.local/share/tavrin, else none. Not created here.
std::optional<std::filesystem::path> data_dir();

// $XDG_CACHE_HOME/tavrin, else $HOME/.cache/tavrin, else none. Not created here.
std::optional<std::filesystem::path> cache_dir();

// $HOME, else none.
std::optional<std::filesystem::path> home_dir();

// TAVRIN_DEVICE, /proc/sys/kernel/hostname, /etc/hostname, COMPUTERNAME, HOSTNAME: the first
// present source decides, trimmed; "?" when that is empty or nothing is present. Never cached.
std::string device_name();

// The same rule over given sources, for tests: each optional is a present source.
std::string device_name_from(const std::optional<std::string>& tavrin_device,
                             const std::filesystem::path& proc_hostname,
                             const std::filesystem::path& etc_hostname,
                             const std::optional<std::string>& computername,
                             const std::optional<std::string>& hostname);

}  // namespace tavrin
