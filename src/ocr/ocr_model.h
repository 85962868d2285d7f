// The recognition model: the character table built from the dictionary and the network's plan,
// loaded from the model folder once and kept by the recognition worker until it is unloaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "onnx/engine.h"

namespace tavrin {

inline constexpr const char* kOcrModelFile = "latin_ppocrv5_rec.onnx";
inline constexpr const char* kOcrDictFile = "latin_ppocrv5_dict.txt";

struct OcrModel {
  std::vector<std::string> chars;  // class number -> text; 0 is the blank, the last a space
  onnx::Plan plan;                 // input [1, 3, 48, W] of floats, W open
};

// Entry 0 "", then every line of the text (a "\r" before the "\n" dropped), then " ".
std::vector<std::string> build_char_table(std::string_view text);

// Reads the dictionary, then the network, from the folder; the error texts are the program's
// own (German), followed by the reason.
Result<OcrModel, std::string> load_ocr_model(const std::string& folder);

}  // namespace tavrin
