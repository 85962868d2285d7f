#include "model/page.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ink;

TEST(GeometryCache, RebuildsOnlyWhenDirty) {
  Page page;
  page.strokes = {ink(1, {{0, 0}, {1, 0}}), Stroke::create(2, {}, {}, {0, 0, 0, 1}), ink(3, {{5, 5}})};
  rebuild_geometry_cache(page);  // clean: nothing happens
  EXPECT_TRUE(page.vertices.empty());
  EXPECT_EQ(page.revision, 0u);

  page.geometry_dirty = true;
  rebuild_geometry_cache(page);
  EXPECT_FALSE(page.geometry_dirty);
  EXPECT_EQ(page.revision, 1u);
  ASSERT_EQ(page.vertices.size(), 3u);
  EXPECT_EQ(page.vertices[2].pos, (std::array<float, 2>{5, 5}));
  EXPECT_EQ(page.ranges, (std::vector<std::array<uint32_t, 2>>{{0, 2}, {2, 2}, {2, 3}}));

  page.strokes.pop_back();
  page.geometry_dirty = true;
  rebuild_geometry_cache(page);
  EXPECT_EQ(page.vertices.size(), 2u);
  EXPECT_EQ(page.ranges.size(), 2u);
  EXPECT_EQ(page.revision, 2u);
}

}  // namespace
}  // namespace tavrin
