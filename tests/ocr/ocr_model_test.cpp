// The character table from the dictionary, and loading the model folder: each failure gives its
// own German text with the reason, and a folder mended after a failure loads.
#include <gtest/gtest.h>

#include <filesystem>

#include "ocr/line_recognition.h"
#include "ocr/ocr_model.h"
#include "onnx/tiny_models.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Entry 0 is the blank and the last entry is the space, so the line with index i of the dictionary
// sits at i + 1. A lost or added line would shift all characters after it.
TEST(CharTable, OneEntryPerDictionaryLineBetweenBlankAndSpace) {
  struct Case {
    const char* text;
    std::vector<std::string> table;
  };
  // A line ends at \n, and a \r directly before it is dropped, while the one inside "a\rb" stays.
  // Empty lines keep their place: an empty text has no line and gives two entries, "\n" has one
  // empty line and gives three. Spaces are not trimmed.
  const Case cases[] = {
      {"a\r\nb\r\n", {"", "a", "b", " "}},
      {"a\nb\n", {"", "a", "b", " "}},
      {"a\n\nb", {"", "a", "", "b", " "}},
      {"", {"", " "}},
      {"\n", {"", "", " "}},
      {" x \r\ny", {"", " x ", "y", " "}},
      {"a\rb\n", {"", "a\rb", " "}},
      {"ä\nß\n", {"", "ä", "ß", " "}},
  };
  for (const Case& c : cases) EXPECT_EQ(build_char_table(c.text), c.table) << c.text;
}

// y = x: a network that loads and plans, for the folder tests.
std::string passing_model() {
  ::onnx::ModelProto m = onnx::tiny::model(13);
  // The last dimension is left open with -1, so the same model can be run at different widths.
  onnx::tiny::input(m, "x", {1, 3, 48, -1});
  onnx::tiny::node(m, "Relu", {"x"}, "y");
  onnx::tiny::output(m, "y");
  return onnx::tiny::bytes(m);
}

// A sound model in itself, but its input has two dimensions where the loader sets four, so loading
// fails at the input shape.
std::string model_of_rank_two() {
  ::onnx::ModelProto m = onnx::tiny::model(13);
  onnx::tiny::input(m, "x", {1, -1});
  onnx::tiny::node(m, "Relu", {"x"}, "y");
  onnx::tiny::output(m, "y");
  return onnx::tiny::bytes(m);
}

// Both inputs of Add are constants, so shapes [2] and [3] can be found to clash while loading,
// before there is any input. Mul ties the result to the output y.
std::string model_whose_constants_clash() {
  ::onnx::ModelProto m = onnx::tiny::model(13);
  onnx::tiny::input(m, "x", {1, 3, 48, -1});
  onnx::tiny::floats(m, "a", {2}, {1, 2});
  onnx::tiny::floats(m, "b", {3}, {1, 2, 3});
  onnx::tiny::node(m, "Add", {"a", "b"}, "c");
  onnx::tiny::node(m, "Mul", {"x", "c"}, "y");
  onnx::tiny::output(m, "y");
  return onnx::tiny::bytes(m);
}

TEST(LoadOcrModel, EachFailureGivesItsText) {
  struct Case {
    const char* name;
    // nullopt leaves the file out of the folder, which is a different case from a file with
    // unusable content.
    std::optional<std::string> dict, model;
    std::string error;  // "{model}" stands for the model file's path
  };
  // Each row spoils one of the two files and keeps the other sound, so the expected text can come
  // from one cause. The byte 0xff never occurs in UTF-8.
  const Case cases[] = {
      {"no dictionary", std::nullopt, passing_model(), "Wörterbuch konnte nicht gelesen werden: No such file or directory"},
      {"dictionary not UTF-8", std::string("a\n\xff\xfe\n"), passing_model(),
       "Wörterbuch konnte nicht gelesen werden: kein gültiges UTF-8"},
      {"no model", std::string("a\n"), std::nullopt, "ONNX-Modell konnte nicht geladen werden: {model}: No such file or directory"},
      {"model not ONNX", std::string("a\n"), std::string("not a model"),
       "ONNX-Modell konnte nicht geladen werden: the file is not an ONNX model"},
      {"truncated model", std::string("a\n"), passing_model().substr(0, 20),
       "ONNX-Modell konnte nicht geladen werden: the file is not an ONNX model"},
      {"input of another rank", std::string("a\n"), model_of_rank_two(),
       "ONNX-Input-Shape konnte nicht gesetzt werden: input 0 has 2 dimensions, not 4"},
      {"constants that clash", std::string("a\n"), model_whose_constants_clash(),
       "ONNX-Optimierung fehlgeschlagen: Add: shapes [2] and [3] do not broadcast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.dict) test::write_file(dir / kOcrDictFile, *c.dict);
    if (c.model) test::write_file(dir / kOcrModelFile, *c.model);
    Result<OcrModel, std::string> loaded = load_ocr_model(dir.path().string());
    ASSERT_FALSE(loaded.ok());
    std::string expected = c.error;
    // The temporary folder's path is known just now, so it is filled in here; 7 is the length of
    // "{model}".
    if (const size_t at = expected.find("{model}"); at != std::string::npos)
      expected.replace(at, 7, (dir / kOcrModelFile).string());
    EXPECT_EQ(loaded.error(), expected);
  }
}

TEST(LoadOcrModel, AMendedFolderLoadsAndTheLoadedModelOutlivesItsFiles) {
  test::TempDir dir;
  test::write_file(dir / kOcrDictFile, "a\r\nb\r\n");
  // The dictionary is there but the model is not. The next call on the same folder must start
  // afresh and not remember this failure.
  ASSERT_FALSE(load_ocr_model(dir.path().string()).ok());
  test::write_file(dir / kOcrModelFile, passing_model());
  Result<OcrModel, std::string> loaded = load_ocr_model(dir.path().string());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->chars, (std::vector<std::string>{"", "a", "b", " "}));
  // With both files gone before the first run, the plan cannot go back to them by name.
  fs::remove(dir / kOcrModelFile);
  fs::remove(dir / kOcrDictFile);
  // A width of 8 fills the open dimension, which makes 3 * 48 * 8 = 1152 values. Relu works on
  // each value by itself, so the output has the input's shape.
  const onnx::Tensor input = onnx::float_tensor({1, 3, 48, 8}, std::vector<float>(3 * 48 * 8, 0.5f));
  ASSERT_TRUE(onnx::run_plan(loaded->plan, input).ok());
  EXPECT_EQ(onnx::plan_output(loaded->plan, 0).shape, (std::vector<int64_t>{1, 3, 48, 8}));
}

}  // namespace
}  // namespace tavrin
