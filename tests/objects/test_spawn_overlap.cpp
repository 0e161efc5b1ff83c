// Pushing freshly spawned objects out of solid tiles.
#include <gtest/gtest.h>

#include "objects/objects.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/zone.h"

namespace {

struct SpawnCase {
  const char* name;
  int column;  // one full block at (column, 5)
  int32_t x;
  int32_t y;
  int32_t expected_x;
  int32_t expected_y;
};

// A walker: 30 x 60 pixels, box centre 2 pixels below y. The block at
// (2,5) spans 257..384 x 641..768 pixels, the one at (3,5) 385..512.
const SpawnCase SPAWN_CASES[] = {
    // Right side 5 pixels into a wall, within its height: 5 pixels + 1 unit left.
    {"wallOnTheRight", 3, PX(375), PX(698), PX(370) - 1, PX(698)},
    // Bottom 20 pixels into a floor, within its width: lifted 20 pixels + 1 unit.
    {"floorBelow", 2, PX(315), PX(629), PX(315), PX(609) - 1},
    // Hanging 15 pixels over the floor's left edge, 20 into it: moved off it.
    {"hangingOverTheEdge", 2, PX(257), PX(629), PX(242) - 1, PX(629)},
    // 10 pixels over the edge and 10 into it: a tie goes to the vertical push.
    {"tieGoesUp", 2, PX(252), PX(619), PX(252), PX(609) - 1},
    // Touching nothing: no move.
    {"clear", 2, PX(315), PX(600), PX(315), PX(600)},
};

class SpawnOverlap : public ::testing::TestWithParam<SpawnCase> {
 protected:
  void SetUp() override {
    reset_engine_state();
    define_demo_tiles();
  }
};

TEST_P(SpawnOverlap, TakesTheNearerWayOut) {
  const SpawnCase& c = GetParam();
  put_tile(c.column, 5, TILE_BLOCK);
  GameObject walker{};
  walker.type = OBJ_WALKER;
  apply_type_defaults(&walker);
  walker.x = c.x;
  walker.y = c.y;
  resolve_spawn_overlap(&walker);
  EXPECT_EQ(walker.x, c.expected_x);
  EXPECT_EQ(walker.y, c.expected_y);
}

TEST_P(SpawnOverlap, SpawnObjectAppliesThePush) {
  const SpawnCase& c = GetParam();
  put_tile(c.column, 5, TILE_BLOCK);
  GameObject* walker = spawn_object(OBJ_WALKER, c.x, c.y);
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->x, c.expected_x);
  EXPECT_EQ(walker->y, c.expected_y);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnOverlap, ::testing::ValuesIn(SPAWN_CASES),
                         [](const ::testing::TestParamInfo<SpawnCase>& info) { return info.param.name; });

}  // namespace
