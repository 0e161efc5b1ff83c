// The per-user folder of an installed game. This runs before the boot, so it
// reports on stderr (the log is not open yet) and may use ordinary C calls.
#include "core/home_folder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config.h"
#include "core/file_write.h"

// The settings of the run folder, with the data path filled in.
static const char DEFAULT_SETTINGS[] =
    "# Settings of PellixEngine, read at every start. Delete this file to get\n"
    "# the defaults back (datapath then names the installed data again).\n"
    "[engine]\n"
    "datapath = %s\n"
    "\n"
    "[graphics]\n"
    "width = 640\n"
    "height = 480\n"
    "stretch = center\n"
    "depth = 0\n"
    "driver = autowin\n"
    "update = dbuffer\n"
    "limitfps = yes\n"
    "vsync = no\n";

static bool fits(int written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

static bool is_readable_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

bool find_installed_data(const char* exe_path, char* data_folder, size_t size) {
  const char* slash = std::strrchr(exe_path, '/');
  if (!slash) return false;
  char candidate[PATH_MAX];
  int length = static_cast<int>(slash - exe_path) + 1;
  if (!fits(std::snprintf(candidate, sizeof candidate, "%.*s%s", length, exe_path, HOME_INSTALLED_DATA),
            sizeof candidate))
    return false;
  char mark[PATH_MAX];
  if (!fits(std::snprintf(mark, sizeof mark, "%s%s", candidate, HOME_DATA_MARK), sizeof mark)) return false;
  if (!is_readable_file(mark)) return false;
  char resolved[PATH_MAX];
  if (!realpath(candidate, resolved)) return false;
  return fits(std::snprintf(data_folder, size, "%s/", resolved), size);
}

bool user_home_folder(const char* xdg_data_home, const char* home, char* folder, size_t size) {
  int written;
  if (xdg_data_home && xdg_data_home[0] == '/') {
    written = std::snprintf(folder, size, "%s/%s", xdg_data_home, HOME_FOLDER_NAME);
  } else if (home && home[0] == '/') {
    written = std::snprintf(folder, size, "%s/.local/share/%s", home, HOME_FOLDER_NAME);
  } else {
    std::fprintf(stderr, "pellix: cannot find a folder for the game's settings and log: "
                         "neither XDG_DATA_HOME nor HOME is an absolute path\n");
    return false;
  }
  if (fits(written, size)) return true;
  std::fprintf(stderr, "pellix: the path of the game's folder is too long\n");
  return false;
}

// mkdir -p. Folders made here are private to the player, as the XDG rules ask.
static bool make_folders(const char* folder) {
  char part[PATH_MAX];
  if (!fits(std::snprintf(part, sizeof part, "%s", folder), sizeof part)) return false;
  for (char* p = part + 1;; p++) {
    bool end = *p == '\0';
    if (*p != '/' && !end) continue;
    *p = '\0';
    struct stat st;
    if (stat(part, &st) != 0) {
      if (mkdir(part, 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "pellix: cannot make the folder %s: %s\n", part, std::strerror(errno));
        return false;
      }
    } else if (!S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "pellix: cannot make the folder %s: a file of that name is in the way\n", part);
      return false;
    }
    if (end) return true;
    *p = '/';
  }
}

// Written beside the final name under a name of this process's own, then
// linked to the final name, so that an interrupted first start never leaves
// half a settings file behind and two first starts at once never write the
// same file: the second to finish finds the first one's settings in place,
// which is as good as its own.
static bool write_default_settings(const char* path, const char* data_folder) {
  char text[sizeof DEFAULT_SETTINGS + DATA_PATH_MAX];
  int length = std::snprintf(text, sizeof text, DEFAULT_SETTINGS, data_folder);
  if (!fits(length, sizeof text)) return false;
  char error[PATH_MAX + 128];
  if (write_file_atomically(path, text, static_cast<size_t>(length), 0666, FILE_WRITE_KEEP_EXISTING, error,
                            sizeof error)) {
    return true;
  }
  std::fprintf(stderr, "pellix: %s\n", error);
  return false;
}

bool prepare_home_folder(const char* folder, const char* data_folder) {
  if (std::strlen(data_folder) > static_cast<size_t>(DATA_PATH_MAX)) {
    std::fprintf(stderr, "pellix: the path of the installed data is longer than %d characters: %s\n",
                 DATA_PATH_MAX, data_folder);
    return false;
  }
  if (!make_folders(folder)) return false;
  char settings[PATH_MAX];
  if (!fits(std::snprintf(settings, sizeof settings, "%s/%s", folder, CONFIG_FILE_NAME), sizeof settings)) {
    std::fprintf(stderr, "pellix: the path of the game's folder is too long\n");
    return false;
  }
  struct stat st;
  if (lstat(settings, &st) == 0) return true;  // the player's own settings stay as they are
  return write_default_settings(settings, data_folder);
}

// HOME may be unset (a service, a bare env -i); the password database still
// knows the player's home.
const char* home_of_player() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const struct passwd* pw = getpwuid(getuid());
  return pw ? pw->pw_dir : home;
}

bool enter_home_folder() {
  char exe_path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", exe_path, sizeof exe_path - 1);
  if (length <= 0) return true;  // no way to tell: run where started, as always
  exe_path[length] = '\0';
  char data_folder[PATH_MAX];
  if (!find_installed_data(exe_path, data_folder, sizeof data_folder)) return true;
  char folder[PATH_MAX];
  if (!user_home_folder(std::getenv("XDG_DATA_HOME"), home_of_player(), folder, sizeof folder)) return false;
  if (!prepare_home_folder(folder, data_folder)) return false;
  if (chdir(folder) == 0) return true;
  std::fprintf(stderr, "pellix: cannot enter the folder %s: %s\n", folder, std::strerror(errno));
  return false;
}
