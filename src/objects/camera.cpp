// The camera: the 640 x 480 view follows the player with a look-ahead in the
// direction of motion and a vertical band, clamped to the world.
#include "core/fixmath.h"
#include "objects/objects.h"
#include "world/zone.h"

fixed32 camera_x = 0;
fixed32 camera_y = 0;
fixed32 camera_lead = 0;

void reset_camera() { camera_x = camera_y = camera_lead = 0; }

constexpr int32_t CAMERA_LEAD_FACTOR = 8;
constexpr int32_t CAMERA_LEAD_DEAD_ZONE = 0x40000;
constexpr int32_t CAMERA_LEAD_STEP = 0x10000;
constexpr int32_t CAMERA_CENTRING = 0x1400000;
constexpr int32_t CAMERA_GROUND_DRIFT = 0x40000;
constexpr int32_t CAMERA_BAND_TOP = 0xA00000;
constexpr int32_t CAMERA_BAND_BOTTOM = 0xF00000;
constexpr int32_t CAMERA_VIEW_W = 640;
constexpr int32_t CAMERA_VIEW_H = 480;

// The look-ahead moves one pixel at a time, twice per call, toward the
// target; inside the dead zone around it the two steps cancel.
static void steer_lead(double target) {
  for (int step = 0; step < 2; step++) {
    if (target + CAMERA_LEAD_DEAD_ZONE > camera_lead) camera_lead = wrap_add(camera_lead, CAMERA_LEAD_STEP);
    if (camera_lead > target - CAMERA_LEAD_DEAD_ZONE) camera_lead = wrap_sub(camera_lead, CAMERA_LEAD_STEP);
  }
}

// On the ground the view drifts up; in the air it follows two thirds of the
// vertical speed.
static void follow_vertically(double factor) {
  if (player->on_ground) {
    camera_y = wrap_sub(camera_y, CAMERA_GROUND_DRIFT);
    return;
  }
  const double followed = static_cast<double>(camera_y) + static_cast<double>(player->vy) * factor / 3 * 2;
  camera_y = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(followed)));
}

// Keeps the player between 160 and 240 pixels below the top of the view.
static void keep_player_in_band() {
  if (static_cast<int64_t>(player->y) > static_cast<int64_t>(camera_y) + CAMERA_BAND_BOTTOM) {
    camera_y = wrap_sub(player->y, CAMERA_BAND_BOTTOM);
  }
  if (static_cast<int64_t>(player->y) < static_cast<int64_t>(camera_y) + CAMERA_BAND_TOP) {
    camera_y = wrap_sub(player->y, CAMERA_BAND_TOP);
  }
}

// The view's largest top-left corner keeps it inside the zone: 3456 x 1568
// pixels in the built-in zone. A zone is never smaller than the view.
static int32_t camera_max_x() { return fix_from_px(zone_width_px() - CAMERA_VIEW_W); }
static int32_t camera_max_y() { return fix_from_px(zone_height_px() - CAMERA_VIEW_H); }

static int32_t clamp_view(int32_t v, int32_t largest) {
  if (v < 0) return 0;
  if (v > largest) return largest;
  return v;
}

void update_camera() {
  if (!player) return;
  const double factor = water_factor(player);
  const double target = static_cast<double>(static_cast<int64_t>(CAMERA_LEAD_FACTOR) * player->vx) * factor;
  steer_lead(target);
  camera_x = wrap_sub(wrap_add(player->x, camera_lead), CAMERA_CENTRING);
  follow_vertically(factor);
  keep_player_in_band();
  camera_x = clamp_view(camera_x, camera_max_x());
  camera_y = clamp_view(camera_y, camera_max_y());
}
