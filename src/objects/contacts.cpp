// Overlaps that the game's own object types hear of: the player or another
// scripted object touching one (its touch hook), and a shot hitting one (its
// shot hook, after which the shot is gone). Built-in objects never touch one
// another, so a zone without scripted types runs exactly as before.
#include <algorithm>
#include <cstdint>

#include "core/fixmath.h"
#include "objects/objects.h"

// A box in 16.16 world units, edges as query_object_box centres them.
struct ContactBox {
  int64_t left;
  int64_t right;
  int64_t top;
  int64_t bottom;
};

// One scripted object in the sweep, with what identifies it when a hook has
// removed it (or put another object in its slot) in the meantime.
struct ContactEntry {
  GameObject* obj;
  uint32_t serial;
  ContactBox box;
  bool hears_touch;  // its type has a touch hook
};

static ContactEntry sweep[MAX_OBJECTS];

static ContactBox box_of(const GameObject* obj) {
  const int64_t centre_y = static_cast<int64_t>(obj->y) + obj->box_offset_y;
  const int64_t half_w = obj->width / 2;
  const int64_t half_h = obj->height / 2;
  return {obj->x - half_w, obj->x + half_w, centre_y - half_h, centre_y + half_h};
}

static bool overlap(const ContactBox& a, const ContactBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

static bool still_there(const ContactEntry& entry) {
  return entry.obj->active == SLOT_AWAKE && object_serial(entry.obj) == entry.serial;
}


static bool takes(const GameObject* obj, uint8_t hook) { return (object_type_row(obj->type)->hooks & hook) != 0; }

// The awake scripted objects, ordered by left edge and then slot: a fixed
// order that lets the sweep stop at the first box beyond the right edge.
static int gather_scripted(bool* any_touch) {
  int count = 0;
  *any_touch = false;
  for (GameObject& obj : objects) {
    if (obj.active != SLOT_AWAKE || !object_is_scripted(&obj)) continue;
    const bool hears_touch = takes(&obj, HOOK_TOUCH);
    *any_touch = *any_touch || hears_touch;
    sweep[count++] = {&obj, object_serial(&obj), box_of(&obj), hears_touch};
  }
  std::sort(sweep, sweep + count, [](const ContactEntry& a, const ContactEntry& b) {
    return a.box.left != b.box.left ? a.box.left < b.box.left : a.obj < b.obj;
  });
  return count;
}

static void touch(const ContactEntry& entry, GameObject* other) {
  if (still_there(entry) && takes(entry.obj, HOOK_TOUCH)) object_hooks.touch(entry.obj, other);
}

static void touch_pair(const ContactEntry& a, const ContactEntry& b) {
  touch(a, b.obj);
  if (still_there(b) && still_there(a)) touch(b, a.obj);
}

static void touch_player(int count) {
  if (!player || player->active != SLOT_AWAKE) return;
  const ContactBox player_box = box_of(player);
  for (int i = 0; i < count; i++) {
    if (overlap(sweep[i].box, player_box)) touch(sweep[i], player);
  }
}

static void touch_each_other(int count) {
  for (int i = 0; i < count; i++) {
    for (int j = i + 1; j < count && sweep[j].box.left < sweep[i].box.right; j++) {
      if (!sweep[i].hears_touch && !sweep[j].hears_touch) continue;
      if (overlap(sweep[i].box, sweep[j].box)) touch_pair(sweep[i], sweep[j]);
    }
  }
}

// Each shot hits the first scripted object (in sweep order) that takes shots
// and overlaps it, and is removed.
static void hit_by_shots(int count) {
  for (GameObject& shot : objects) {
    if (shot.active != SLOT_AWAKE || shot.type != OBJ_SHOT) continue;
    const ContactBox shot_box = box_of(&shot);
    for (int i = 0; i < count && sweep[i].box.left < shot_box.right; i++) {
      if (!still_there(sweep[i]) || !takes(sweep[i].obj, HOOK_SHOT) || !overlap(sweep[i].box, shot_box)) continue;
      object_hooks.shot(sweep[i].obj, &shot);
      if (shot.active != SLOT_FREE) despawn_object(&shot);
      break;
    }
  }
}

// Whether the sweep can find anything this tick: an awake scripted object
// that hears touches, or an awake shot while some scripted type takes them.
// Most ticks of most zones have neither, and then the sweep is not built.
static bool contacts_possible() {
  bool shots = false, takes_shots = false;
  for (const GameObject& obj : objects) {
    if (obj.active != SLOT_AWAKE) continue;
    if (obj.type == OBJ_SHOT) {
      shots = true;
    } else if (object_is_scripted(&obj)) {
      const uint8_t hooks = object_type_row(obj.type)->hooks;
      if ((hooks & HOOK_TOUCH) && object_hooks.touch) return true;
      takes_shots = takes_shots || (hooks & HOOK_SHOT) != 0;
    }
  }
  return shots && takes_shots && object_hooks.shot != nullptr;
}

void update_contacts() {
  if (!object_hooks.touch && !object_hooks.shot) return;
  if (!contacts_possible()) return;
  bool any_touch = false;
  const int count = gather_scripted(&any_touch);
  if (count == 0) return;
  if (object_hooks.touch && any_touch) {
    touch_player(count);
    touch_each_other(count);
  }
  if (object_hooks.shot) hit_by_shots(count);
}
