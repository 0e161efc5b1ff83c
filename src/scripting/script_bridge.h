// Between the object table's slots and the scripts' view of them (self
// tables): what script_objects.cpp shares with the engine table's functions.
#pragma once

#include "objects/objects.h"
#include "scripting/script_vm.h"

// The object whose self table is at index, or null (raises no error).
GameObject* object_of_self(lua_State* L, int index);
// The five field values x, y, vx, vy, facing at first .. first + 4 into
// the object; raises a script error for a value that is not a 16.16 integer.
void fields_to_object(lua_State* L, int first, GameObject* obj);
// Pushes the object's five fields, each as its value when it changed since
// it was last exchanged with the self table and nil when it did not; true
// when any did.
bool push_changed_fields(lua_State* L, GameObject* obj);
// Spawns an object of the named type (a built-in one's name or a loaded
// type's) at x, y in 16.16, running its spawn callback with props (the
// value at props_index, 0 for none). Pushes its self table (true for a
// built-in object), or nil when it could not be made.
void push_spawned(lua_State* L, const char* type_name, int32_t x, int32_t y, int props_index);
// Adds n to the item counter of the kind; returns the new value.
int32_t add_to_counter(lua_State* L, const char* kind, int32_t n);
// Plays a sound loaded with the zone; false when none has the name.
bool play_script_sound(const char* name);
