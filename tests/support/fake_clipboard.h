// A desktop clipboard in memory for the tests: what was put on it, by kind, and how often a
// picture was set.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "editing/system_clipboard.h"

namespace tavrin::test {

struct FakeClipboard : SystemClipboard {
  std::map<ClipboardKind, std::string> content;
  int sets = 0;
  Status<std::string> set_png(std::string png) override {
    ++sets;
    content.clear();
    content[ClipboardKind::Png] = std::move(png);
    return Unit{};
  }
  std::optional<std::string> get(ClipboardKind kind, uint64_t cap) override {
    auto it = content.find(kind);
    if (it == content.end() || it->second.size() > cap) return std::nullopt;
    return it->second;
  }
};

}  // namespace tavrin::test
