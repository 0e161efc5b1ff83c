// Where the game runs. The engine keeps its settings, its log and (by
// default) its data relative to the working folder. Started from a build or a
// run folder it runs where it was started. An installed game (the executable
// has ../share/pellix/core.dat next to it) instead runs in a per-user folder,
// $XDG_DATA_HOME/pellix (default ~/.local/share/pellix), made on first start
// with a default pellixwin.ini whose datapath names the installed data.
#pragma once

#include <cstddef>

constexpr const char* HOME_FOLDER_NAME = "pellix";
// The installed data, relative to the folder of the executable.
constexpr const char* HOME_INSTALLED_DATA = "../share/pellix/";
// The file whose presence marks the installed data.
constexpr const char* HOME_DATA_MARK = "core.dat";

// Moves an installed game into its per-user folder (making the folder and its
// default settings when missing); does nothing for a game that is not
// installed. Returns false after printing why on stderr: the caller ends the
// program with status 1.
bool enter_home_folder();

// The pieces of enter_home_folder, each usable on its own.

// True when the executable at exe_path has the installed data next to it;
// data_folder then receives its absolute path with a trailing slash.
bool find_installed_data(const char* exe_path, char* data_folder, size_t size);

// The per-user folder from the values of XDG_DATA_HOME and HOME (either may
// be null). A relative or empty XDG_DATA_HOME is ignored, as the XDG base
// directory rules ask. False (after a message) when no absolute home exists.
bool user_home_folder(const char* xdg_data_home, const char* home, char* folder, size_t size);

// The player's home: HOME when it is an absolute path, otherwise the home
// the password database has for the user (HOME may be unset for a service or
// under env -i); HOME as it is when the database has no entry either.
const char* home_of_player();

// Makes the folder (and its missing parents) and writes the default
// pellixwin.ini into it unless one is there already. False after a message.
bool prepare_home_folder(const char* folder, const char* data_folder);
