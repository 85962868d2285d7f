// The chain from a character to the face that draws it: the built-in face, a system face that
// fontconfig finds for it, or the built-in face's missing-glyph box.
#include "media/system_faces.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tavrin {
namespace {

TEST(SystemFaces, EachCharacterGoesToTheFirstFaceThatHasIt) {
  const struct {
    char32_t ch;
    FontFamily family;
    bool system;     // from a system face
    bool box;        // the built-in face's missing-glyph box
  } cases[] = {
      {U'A', FontFamily::Sans, false, false},   {U'λ', FontFamily::Sans, false, false},
      {U'Ж', FontFamily::Mono, false, false},   {U'ש', FontFamily::Sans, false, false},  // Hebrew: DejaVu
      {U'س', FontFamily::Sans, false, false},   {U'测', FontFamily::Sans, true, false},
      {U'テ', FontFamily::Sans, true, false},   {U'한', FontFamily::Sans, true, false},
      {U'漢', FontFamily::Mono, true, false},   {0x0378, FontFamily::Sans, false, true},
      {0x0378, FontFamily::Mono, false, true},  {0x10FFFD, FontFamily::Sans, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.ch));
    const std::optional<FaceGlyph> g = face_glyph_for(c.family, c.ch);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->face >= kFirstSystemFace, c.system);
    EXPECT_EQ(g->glyph == 0, c.box);
    if (!c.system) EXPECT_EQ(g->face, c.family == FontFamily::Mono ? 1 : 0);
    if (!c.box) EXPECT_EQ(face_of_key(g->face).glyph_index(c.ch), g->glyph);
  }
  // A control character that no face has takes no room at all.
  EXPECT_FALSE(face_glyph_for(FontFamily::Sans, 0x0001));
}

TEST(SystemFaces, AScriptNeedsOneFaceAndItsSourceIsKnown) {
  const std::optional<FaceGlyph> a = face_glyph_for(FontFamily::Sans, U'国');
  const std::optional<FaceGlyph> b = face_glyph_for(FontFamily::Sans, U'語');
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->face, b->face);
  const FaceSource source = face_source(a->face);
  EXPECT_GT(source.bytes.size(), 1000000u) << "the mapped font file";
  EXPECT_NE(source.name.find("CJK"), std::string::npos) << source.name;
  for (char c : source.name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  EXPECT_EQ(face_source(0).name, "DejaVuSans");
  EXPECT_EQ(face_source(1).name, "DejaVuSansMono");
}

TEST(SystemFaces, ThreadsAskingAtOnceGetTheSameAnswers) {
  const std::u32string text = U"東京大学で日本語を勉強します。서울에서만나요";
  std::vector<std::vector<FaceGlyph>> answers(6);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < answers.size(); ++t) {
    threads.emplace_back([&, t] {
      for (char32_t ch : text) answers[t].push_back(face_glyph_for(FontFamily::Sans, ch).value_or(FaceGlyph{255, 0}));
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t t = 1; t < answers.size(); ++t) EXPECT_EQ(answers[t], answers[0]);
  for (const FaceGlyph& g : answers[0]) {
    EXPECT_GE(g.face, kFirstSystemFace);
    EXPECT_NE(g.glyph, 0);
  }
}

}  // namespace
}  // namespace tavrin
