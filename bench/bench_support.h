// Headless set-up shared by the benchmarks and the check modes: Allegro
// without a display, the generated datafiles at a colour depth, memory frame
// buffers and a memory "screen", and the demonstration zone in the state zone
// loading leaves it in (without reading any file).
#pragma once

#include <cstdint>

struct BITMAP;

constexpr int BENCH_DEPTHS[] = {32, 16, 8};
constexpr int BENCH_WARMUP_TICKS = 240;  // four seconds of play: thrown sparks have landed

// A 640 x 480 memory bitmap at the current depth that stands in for the screen.
extern BITMAP* memory_screen;

// Starts Allegro with SYSTEM_NONE; false when it does not start.
bool start_headless_allegro();
// Loads the datafiles converted to the depth and makes draw_buffer,
// world_buffer, effect_buffer and memory_screen at that depth. Only a change
// of depth reloads. Exits the program when a datafile is missing.
void use_bench_media(int depth);
// The bytes one 640 x 480 frame takes at a depth.
int frame_bytes(int depth);

// A fixed pseudo-random sequence for placing things (0 to range - 1), apart
// from rand(), so that the engine's own random choices do not depend on how
// much a scene placed. load_bench_zone restarts it.
int bench_random(int range);

// The zone as load_zone leaves it (map, tiles, player, blob, camera, state),
// with the water off as every running tick sets it and the controls up.
void load_bench_zone();
// One logic tick's object work: activation, objects, camera.
void bench_tick();
void run_bench_ticks(int count);
int awake_objects();

// Sparks thrown in random directions from random spots spread over the
// whole zone (spawn_object pushes them out of the tiles). A count beyond the
// free slots fills the table to its 4,095 objects.
void spread_sparks_over_zone(int count);
// Sparks lying at random spots of the camera's current view, left where
// placed. Same count rule.
void scatter_sparks_in_view(int count);
// The sparks that fill the table after what it holds now.
constexpr int SPARKS_TO_FILL = 1 << 20;

// Camera spots for the frame benchmarks, in pixels.
struct CameraSpot {
  const char* name;
  int x_px;
  int y_px;
};
// Where zone loading leaves the camera (the player in view, the blob not);
// the second spot has the blob's lit quad in view as well as the player.
constexpr CameraSpot CAMERA_START = {"start", 0, 520};
constexpr CameraSpot CAMERA_PLAYER_AND_BLOB = {"player_blob", 180, 660};
constexpr CameraSpot CAMERA_TOP_LEFT = {"top_left", 0, 0};
constexpr CameraSpot CAMERA_MIDDLE = {"middle", 1728, 784};
constexpr CameraSpot CAMERA_BOTTOM_RIGHT = {"bottom_right", 3456, 1568};
constexpr CameraSpot CAMERA_SPOTS[] = {CAMERA_START, CAMERA_PLAYER_AND_BLOB, CAMERA_TOP_LEFT, CAMERA_MIDDLE,
                                       CAMERA_BOTTOM_RIGHT};
void place_camera(const CameraSpot& spot);

// One frame picture to measure: a camera spot, an effect key held, sparks in
// view, extra view flags, or the paused picture with the menu.
struct FrameScene {
  const char* name;
  CameraSpot camera;
  int effect_key;  // Allegro scancode, 0 for none
  int sparks;      // scattered in view; SPARKS_TO_FILL fills the table
  int extra_view_flags;
  bool paused;
};
extern const FrameScene FRAME_SCENES[];
extern const int FRAME_SCENE_COUNT;

// Loads the zone and arranges the scene; a paused scene has already frozen
// its picture. end_frame_scene releases the held key.
void begin_frame_scene(const FrameScene& scene);
void end_frame_scene(const FrameScene& scene);
