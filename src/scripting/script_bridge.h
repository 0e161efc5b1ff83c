// Between the object table's slots and the scripts' view of them (self
// tables): what script_objects.cpp shares with the engine table's functions.
#pragma once

#include "objects/objects.h"
#include "scripting/script_vm.h"

// The object whose self table is at index, or null (raises no error).
GameObject* object_of_self(lua_State* L, int index);
constexpr int SELF_FIELD_COUNT = 5;
// Where the interned names of self's fields x, y, vx, vy and facing are:
// references into the registry's array, or a closure's upvalue indices.
struct FieldKeys {
  bool in_registry;
  int at[SELF_FIELD_COUNT];
};
// Pushes the five names, in that order.
void push_field_names(lua_State* L);
// Self's fields into the object, read raw; raises a script error for a value
// that is not a 16.16 integer.
void self_to_object(lua_State* L, int self, const FieldKeys& keys, GameObject* obj);
// The object's fields that changed since they were last exchanged into its
// self table, set raw.
void object_to_self(lua_State* L, int self, const FieldKeys& keys, GameObject* obj);
// Spawns an object of the named type (a built-in one's name or a loaded
// type's) at x, y in 16.16, running its spawn callback with props (the
// value at props_index, 0 for none). Pushes its self table (true for a
// built-in object), or nil when it could not be made.
void push_spawned(lua_State* L, const char* type_name, int32_t x, int32_t y, int props_index);
// Adds n to the item counter of the kind; returns the new value.
int32_t add_to_counter(lua_State* L, const char* kind, int32_t n);
// Plays a sound loaded with the zone; false when none has the name.
bool play_script_sound(const char* name);
