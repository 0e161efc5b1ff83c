// Packing the intermediate files into datafiles with Allegro's dat tool, and
// checking each packed datafile before it replaces the previous one.
#include "media.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static const char* DAT_LOG = "dat.log";

std::string absolute_program(const char* path) {
  if (!std::strchr(path, '/')) return path;
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

void remove_dat_log(const std::string& work) { std::remove((work + "/" + DAT_LOG).c_str()); }

static bool is_palette(const PackEntry& entry) { return entry.type_id == DAT_PALETTE; }

// Runs dat inside the work folder with its output appended to dat.log. No
// shell is involved, so file names need no quoting. With -n0 on every call
// the entries keep the order they were added in; -s1 leaves out the
// grabber's extra information entry. The palette stays uncompressed so that
// its padding can be cleared afterwards.
static bool run_dat(const std::string& dat, const std::string& work, const PackEntry& entry,
                    const char* datafile) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (chdir(work.c_str()) != 0) _exit(126);
    int log = open(DAT_LOG, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    const char* compression = is_palette(entry) ? "-c0" : "-c1";
    execlp(dat.c_str(), dat.c_str(), "-a", "-n0", "-s1", compression, "-t", entry.dat_type,
           datafile, entry.file, static_cast<char*>(nullptr));
    std::fprintf(stderr, "make_media: cannot run %s: %s\n", dat.c_str(), std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static void show_dat_log(const std::string& work) {
  std::string path = work + "/" + DAT_LOG;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return;
  char line[512];
  while (std::fgets(line, sizeof line, f)) std::fputs(line, stderr);
  std::fclose(f);
}

static bool read_file(const std::string& path, std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

static bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

static uint32_t big_endian_at(const std::vector<unsigned char>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// dat copies the palette's four-byte entries with their padding byte
// uninitialised, so the bytes differ from run to run. Clearing the padding
// of every uncompressed palette object keeps rebuilds byte-identical.
// Layout: "slh." "ALL." count, then per object its properties ("prop",
// id, size, data), its type, its stored and its unpacked size, its data.
static bool clear_palette_padding(const std::string& path) {
  std::vector<unsigned char> b;
  if (!read_file(path, b) || b.size() < 12 || std::memcmp(b.data(), "slh.ALL.", 8) != 0) return false;
  uint32_t count = big_endian_at(b, 8);
  size_t at = 12;
  for (uint32_t object = 0; object < count; object++) {
    while (at + 12 <= b.size() && std::memcmp(&b[at], "prop", 4) == 0) at += 12 + big_endian_at(b, at + 8);
    if (at + 12 > b.size()) return false;
    uint32_t stored = big_endian_at(b, at + 4), unpacked = big_endian_at(b, at + 8);
    size_t data = at + 12;
    if (data + stored > b.size()) return false;
    if (std::memcmp(&b[at], "PAL ", 4) == 0) {
      if (stored != unpacked || stored != PAL_SIZE * 4) return false;
      for (size_t i = 3; i < stored; i += 4) b[data + i] = 0;
    }
    at = data + stored;
  }
  return write_file(path, b);
}

static std::string type_name(int id) {
  char text[5] = {static_cast<char>((id >> 24) & 0xFF), static_cast<char>((id >> 16) & 0xFF),
                  static_cast<char>((id >> 8) & 0xFF), static_cast<char>(id & 0xFF), 0};
  return text;
}

// Loads the packed file back and compares every entry's type with the table.
static bool check_packed(const std::string& path, const PackedDatafile& file) {
  DATAFILE* data = load_datafile(path.c_str());
  if (!data) {
    std::fprintf(stderr, "make_media: dat wrote %s but Allegro cannot load it\n", path.c_str());
    return false;
  }
  bool ok = true;
  int i = 0;
  for (; data[i].type != DAT_END; i++) {
    if (i >= file.count || data[i].type == file.entries[i].type_id) continue;
    std::fprintf(stderr, "make_media: %s entry %d is %s, expected %s\n", file.name, i,
                 type_name(data[i].type).c_str(), type_name(file.entries[i].type_id).c_str());
    ok = false;
  }
  if (i != file.count) {
    std::fprintf(stderr, "make_media: %s holds %d entries, expected %d\n", file.name, i, file.count);
    ok = false;
  }
  unload_datafile(data);
  return ok;
}

static bool has_palette(const PackedDatafile& file) {
  for (int i = 0; i < file.count; i++)
    if (is_palette(file.entries[i])) return true;
  return false;
}

bool pack_datafile(const std::string& dat, const std::string& work, const std::string& out_dir,
                   const PackedDatafile& file) {
  std::string packed = work + "/" + file.name;
  std::remove(packed.c_str());
  for (int i = 0; i < file.count; i++) {
    if (!run_dat(dat, work, file.entries[i], file.name)) {
      show_dat_log(work);
      std::fprintf(stderr, "make_media: %s failed adding %s as %s to %s\n", dat.c_str(),
                   file.entries[i].file, file.entries[i].dat_type, file.name);
      return false;
    }
  }
  if (has_palette(file) && !clear_palette_padding(packed)) {
    std::fprintf(stderr, "make_media: unexpected layout of the palette in %s\n", packed.c_str());
    return false;
  }
  if (!check_packed(packed, file)) return false;
  std::string target = out_dir + "/" + file.name;
  if (std::rename(packed.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "make_media: cannot move %s to %s: %s\n", packed.c_str(), target.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}
