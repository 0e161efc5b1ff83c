// The per-user folder of an installed game: telling an installed game from a
// build, the XDG folder rules, the first start's settings and its failures.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/config.h"
#include "core/home_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder, removed with everything in it at the end of the test.
struct TempTree {
  // Initialised before the constructor body runs, so the check there already sees whether the
  // folder could be made.
  std::string root = make_temp_dir("home");
  TempTree() { EXPECT_FALSE(root.empty()); }
  // Runs on a failed ASSERT too, since that only returns from the test function, so a failing test
  // still removes its tree.
  ~TempTree() { fs::remove_all(root); }
  std::string path(const std::string& relative) const { return root + "/" + relative; }
  void file(const std::string& relative, const std::string& text = "x") const {
    // Parents are made first, so a case can list a deep path such as usr/share/pellix/core.dat
    // without naming its folders.
    fs::create_directories(fs::path(path(relative)).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the code under test looks for it.
    std::ofstream(path(relative)) << text;
  }
  void folder(const std::string& relative) const { fs::create_directories(path(relative)); }
};

// Gives an empty string for a file that cannot be opened, so a missing file shows up as a failed
// comparison in the caller.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct InstallCase {
  const char* name;
  const char* files;    // created as files, separated by spaces
  const char* folders;  // created as folders, separated by spaces
  const char* exe;      // relative to the tree; "" for a bare name
  const char* data;     // expected data folder relative to the tree, null: not installed
};

// The positive cases pair PREFIX/bin/pellix with PREFIX/share/pellix/core.dat: usr/bin/pellix must
// give usr/share/pellix/, with its final slash. The others break one part of that, such as
// core.dat lying in data/ or not being a regular file.
const InstallCase INSTALL_CASES[] = {
    {"installed prefix", "usr/bin/pellix usr/share/pellix/core.dat", "", "usr/bin/pellix", "usr/share/pellix/"},
    {"build tree with its data folder", "build/pellix build/data/core.dat", "", "build/pellix", nullptr},
    {"run folder beside the build", "build/pellix run/data/core.dat run/pellixwin.ini", "", "build/pellix",
     nullptr},
    {"share folder without the core datafile", "usr/bin/pellix usr/share/pellix/ui.dat", "", "usr/bin/pellix",
     nullptr},
    {"core.dat that is a folder", "usr/bin/pellix", "usr/share/pellix/core.dat", "usr/bin/pellix", nullptr},
    {"executable in a folder named like a prefix's bin", "opt/game/bin/pellix opt/game/share/pellix/core.dat", "",
     "opt/game/bin/pellix", "opt/game/share/pellix/"},
};

// Splits on whitespace, so a path in a case cannot contain a space; an empty list creates nothing.
void create_all(const TempTree& tree, const char* list, bool folders) {
  std::istringstream words(list);
  std::string word;
  while (words >> word) folders ? tree.folder(word) : tree.file(word);
}

TEST(HomeFolder, InstalledOnlyWhenTheDataIsNextToTheExecutable) {
  for (const InstallCase& c : INSTALL_CASES) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so that a core.dat from one case cannot make the next look
    // installed.
    TempTree tree;
    create_all(tree, c.files, false);
    create_all(tree, c.folders, true);
    char data[PATH_MAX] = "untouched";
    bool found = find_installed_data(tree.path(c.exe).c_str(), data, sizeof data);
    EXPECT_EQ(found, c.data != nullptr);
    if (c.data) {
      // The temporary root may itself be reached through a symbolic link; the expected path is
      // built on the resolved root because the result must be resolved as well.
      EXPECT_EQ(std::string(data), fs::canonical(tree.root).string() + "/" + c.data);
    }
  }
  char data[PATH_MAX];
  // A name without any slash says nothing about where the executable lies, so it must be refused.
  // The buffer stays unset because only the result is checked.
  EXPECT_FALSE(find_installed_data("pellix", data, sizeof data));
}

TEST(HomeFolder, InstalledDataPathIsAbsoluteWithoutDotDot) {
  TempTree tree;
  tree.file("p/bin/pellix");
  tree.file("p/share/pellix/core.dat");
  char data[PATH_MAX];
  // The "/./" in the argument gives the checks below something to catch. ASSERT is needed because
  // they read the buffer, which is not initialised before the call.
  ASSERT_TRUE(find_installed_data(tree.path("p/./bin/pellix").c_str(), data, sizeof data));
  EXPECT_EQ(data[0], '/');
  EXPECT_EQ(std::strstr(data, "/../"), nullptr) << data;
  EXPECT_EQ(std::strstr(data, "/./"), nullptr) << data;
  EXPECT_EQ(data[std::strlen(data) - 1], '/');
  struct stat st;
  // The name is appended without a separator, which works only because the returned folder ends in
  // a slash.
  EXPECT_EQ(stat((std::string(data) + "core.dat").c_str(), &st), 0);
  // A buffer too small for the path is refused instead of cut.
  char small[8];
  // Eight bytes hold seven characters and the terminator, while "/p/share/pellix/" alone has
  // sixteen, so the path cannot fit wherever the tree lies.
  EXPECT_FALSE(find_installed_data(tree.path("p/bin/pellix").c_str(), small, sizeof small));
}

// A null variable stands for one that is unset, which is a different input from an empty string;
// both occur in the table.
struct UserFolderCase {
  const char* name;
  const char* xdg_data_home;
  const char* home;
  const char* expected;  // null: refused
};

const UserFolderCase USER_FOLDER_CASES[] = {
    {"XDG_DATA_HOME wins", "/data/me", "/home/me", "/data/me/pellix"},
    {"no XDG_DATA_HOME", nullptr, "/home/me", "/home/me/.local/share/pellix"},
    {"empty XDG_DATA_HOME is ignored", "", "/home/me", "/home/me/.local/share/pellix"},
    {"relative XDG_DATA_HOME is ignored", "data", "/home/me", "/home/me/.local/share/pellix"},
    {"only XDG_DATA_HOME", "/x", nullptr, "/x/pellix"},
    {"relative HOME and nothing else", nullptr, "me", nullptr},
    {"neither", nullptr, nullptr, nullptr},
};

TEST(HomeFolder, UserFolderFollowsTheXdgRules) {
  for (const UserFolderCase& c : USER_FOLDER_CASES) {
    SCOPED_TRACE(c.name);
    char folder[PATH_MAX] = "";
    testing::internal::CaptureStderr();
    bool ok = user_home_folder(c.xdg_data_home, c.home, folder, sizeof folder);
    // Ends the capture before the checks, as every capture must be closed before the next case
    // starts another. Success has to be silent, and a refusal has to print a message.
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.expected != nullptr);
    if (c.expected) {
      EXPECT_STREQ(folder, c.expected);
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find("pellix: "), std::string::npos) << said;
    }
  }
}

// Started without HOME (a service, env -i) or with a relative one, an
// installed game finds the player's home in the password database.
TEST(HomeFolder, WithoutAnAbsoluteHomeThePasswordDatabaseGivesIt) {
  const struct passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  // Copied because getpwuid returns static storage that a later password lookup may overwrite.
  const std::string from_database = entry->pw_dir;
  ASSERT_EQ(from_database[0], '/');
  const char* saved = std::getenv("HOME");
  // Copied before the loop, since changing HOME may invalidate the pointer getenv returned.
  // Afterwards that pointer serves only to tell whether HOME was set.
  const std::string saved_home = saved ? saved : "";
  const struct {
    const char* home;  // null: unset
    std::string expected;
  } cases[] = {{nullptr, from_database}, {"", from_database}, {"me", from_database}, {"/home/else", "/home/else"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home ? c.home : "HOME unset");
    if (c.home) {
      setenv("HOME", c.home, 1);
    } else {
      unsetenv("HOME");
    }
    const char* home = home_of_player();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(std::string(home), c.expected);
  }
  if (saved) {
    setenv("HOME", saved_home.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

// The run folder's settings file, the one ./play.sh copies.
std::string run_folder_settings() { return std::string(PELLIX_SOURCE_DIR) + "/pellixwin.ini"; }

// Loads the run folder's file and the newly written one in turn and compares the resulting
// settings, so the data path is the one setting here that may differ.
TEST(HomeFolder, FirstStartWritesTheRunFolderSettingsWithTheInstalledDataPath) {
  TempTree tree;
  std::string folder = tree.path("home/.local/share/pellix");
  // The space checks that the path survives both the writing and the settings reader.
  std::string data = "/usr/local/share/pellix with space/";
  ASSERT_TRUE(prepare_home_folder(folder.c_str(), data.c_str()));
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits; what remains must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename(), "pellixwin.ini") << "left behind";

  // The settings are globals, so each load starts from a reset; otherwise a key absent from one
  // file would keep the value of the load before.
  reset_config();
  load_config_from(run_folder_settings().c_str());
  // Copies the values, as the second load overwrites the globals. The order must match that of the
  // second array, because the two are compared by index.
  const int expected[] = {screen_width, screen_height, stretch_mode, color_depth, gfx_card,
                          update_mode,  limit_fps,     use_vsync};
  std::string expected_driver = driver_setting;
  EXPECT_STREQ(data_path, "data/");

  reset_config();
  load_config_from((folder + "/pellixwin.ini").c_str());
  EXPECT_EQ(std::string(data_path), data);
  const int got[] = {screen_width, screen_height, stretch_mode, color_depth, gfx_card,
                     update_mode,  limit_fps,     use_vsync};
  for (size_t i = 0; i < sizeof got / sizeof got[0]; i++) EXPECT_EQ(got[i], expected[i]) << "setting " << i;
  EXPECT_EQ(std::string(driver_setting), expected_driver);
  reset_config();
}

TEST(HomeFolder, LaterStartsKeepThePlayersSettings) {
  TempTree tree;
  std::string folder = tree.path("pellix");
  tree.file("pellix/pellixwin.ini", "[engine]\ndatapath = /my/own/\n");
  tree.file("pellix/log.txt", "old log");
  // The data path passed here differs from the one in the file, so rewriting the settings would
  // show in the comparison below.
  ASSERT_TRUE(prepare_home_folder(folder.c_str(), "/usr/share/pellix/"));
  EXPECT_EQ(read_text(folder + "/pellixwin.ini"), "[engine]\ndatapath = /my/own/\n");
  EXPECT_EQ(read_text(folder + "/log.txt"), "old log");
}

// An installed game started twice at the same moment on a fresh account:
// both write the default settings, neither fails, the file is whole. Each
// round forks two starts released at once through a pipe.
TEST(HomeFolder, TwoFirstStartsAtOnceBothSucceed) {
  for (int round = 0; round < 80; round++) {
    SCOPED_TRACE(round);
    TempTree tree;
    const std::string folder = tree.path("home/.local/share/pellix");
    // Nothing is ever written to this pipe: closing its last write end is the signal that releases
    // both children.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t starts[2];
    for (pid_t& start : starts) {
      start = fork();
      ASSERT_GE(start, 0);
      if (start == 0) {
        char go;
        // Each child inherits a write end, and while any stays open, read never reports the end of
        // the pipe. Without this close the children would wait forever.
        close(gate[1]);
        // Zero means end of file, the release. Any other result exits with 3, apart from the 1 of
        // a failed start.
        if (read(gate[0], &go, 1) != 0) _exit(3);
        // _exit skips destructors, so a child does not remove the tree that the parent and the
        // other child still use.
        _exit(prepare_home_folder(folder.c_str(), "/usr/share/pellix/") ? 0 : 1);
      }
    }
    close(gate[0]);
    close(gate[1]);  // both starts go
    for (pid_t start : starts) {
      int status = 0;
      ASSERT_EQ(waitpid(start, &status, 0), start);
      // The exit status means something only after a normal exit, so a child killed by a signal is
      // ruled out first.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a start failed";
    }
    EXPECT_NE(read_text(folder + "/pellixwin.ini").find("datapath = /usr/share/pellix/\n"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename(), "pellixwin.ini") << "left behind";
  }
}

struct FailureCase {
  const char* name;
  const char* blocker_file;    // created as a file
  const char* blocker_folder;  // created as a folder
  const char* folder;          // the per-user folder, relative to the tree
  int data_length;             // length of the data path; 0: a short one
  const char* message;
};

const FailureCase FAILURE_CASES[] = {
    {"a file where a parent folder should be", "home/.local", nullptr, "home/.local/share/pellix", 0,
     "pellix: cannot make the folder"},
    {"a file where the folder should be", "pellix", nullptr, "pellix", 0, "pellix: cannot make the folder"},
    // The temporary file's place taken by a folder (PID: this process's id).
    {"the settings cannot be written", nullptr, "pellix/pellixwin.ini.PID.new", "pellix", 0,
     "pellix: cannot write"},
    {"a data path the engine cannot hold", nullptr, nullptr, "pellix", DATA_PATH_MAX + 1,
     "longer than 511 characters"},
};

TEST(HomeFolder, FailuresAreReportedAndLeaveNoSettings) {
  for (const FailureCase& c : FAILURE_CASES) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    if (c.blocker_file) tree.file(c.blocker_file);
    if (c.blocker_folder) {
      std::string blocker = c.blocker_folder;
      const size_t pid_at = blocker.find("PID");
      // Turns the name into this process's own: with process id 4242 the folder is
      // pellix/pellixwin.ini.4242.new. The call below runs in this same process, so the ids agree.
      if (pid_at != std::string::npos) blocker.replace(pid_at, 3, std::to_string(getpid()));
      tree.folder(blocker);
    }
    // The two slashes count towards the length: data_length - 2 letters plus two slashes make
    // exactly data_length characters.
    std::string data = c.data_length ? "/" + std::string(c.data_length - 2, 'd') + "/" : "/usr/share/pellix/";
    std::string folder = tree.path(c.folder);
    testing::internal::CaptureStderr();
    bool ok = prepare_home_folder(folder.c_str(), data.c_str());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    // Also holds where the folder was never made or a file blocks its path, as both count as not
    // found.
    EXPECT_FALSE(fs::is_regular_file(folder + "/pellixwin.ini"));
  }
}

}  // namespace
