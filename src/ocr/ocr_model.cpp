/*
 * Loads what recognition needs from one folder: the dictionary becomes the character table, then
 * the network is read, given its input shape, optimised and turned into a plan. Each step runs
 * only if the one before succeeded, and the first failure ends the load with its own message, so a
 * model is returned complete or not at all.
 */
#include "ocr/ocr_model.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/text.h"

namespace tavrin {

// The entry order is the class numbering, so an empty line in the middle keeps its entry.
// "a\r\nb\n" gives "", "a", "b", " ": the final "\n" adds no entry, because the loop ends once
// `start` reaches the size.
std::vector<std::string> build_char_table(std::string_view text) {
  std::vector<std::string> table{""};
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    table.emplace_back(line);
    start = end + 1;
  }
  table.emplace_back(" ");
  return table;
}

namespace {

Result<std::string, std::string> read_text(const std::string& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error(std::string(std::strerror(errno ? errno : ENOENT)));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file sets the fail bit on `bytes`, not on `in`, so it is no read error.
  if (in.bad()) return make_error(std::string("Lesefehler"));
  std::string text = std::move(bytes).str();
  if (!is_valid_utf8(text)) return make_error(std::string("kein gültiges UTF-8"));
  return text;
}

}  // namespace

Result<OcrModel, std::string> load_ocr_model(const std::string& folder) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  Result<std::string, std::string> dict = read_text(base + kOcrDictFile);
  if (!dict) return make_error("Wörterbuch konnte nicht gelesen werden: " + dict.error());
  OcrModel model;
  model.chars = build_char_table(*dict);

  Result<onnx::Model, std::string> net = onnx::read_model_file(base + kOcrModelFile);
  if (!net) return make_error("ONNX-Modell konnte nicht geladen werden: " + net.error());
  // Must come before the plan is made, which consumes the network.
  Status<std::string> fixed = onnx::fix_input(*net, {{1, {}}, {3, {}}, {48, {}}, {-1, "W"}});
  if (!fixed) return make_error("ONNX-Input-Shape konnte nicht gesetzt werden: " + fixed.error());
  Status<std::string> optimised = onnx::optimise(*net);
  if (!optimised) return make_error("ONNX-Optimierung fehlgeschlagen: " + optimised.error());
  Result<onnx::Plan, std::string> plan = onnx::make_plan(std::move(*net));
  if (!plan) return make_error("ONNX-Runnable fehlgeschlagen: " + plan.error());
  model.plan = std::move(*plan);
  // Recognition runs in the background: one core for it, the others stay with the interface.
  onnx::use_one_thread();
  return model;
}

}  // namespace tavrin
