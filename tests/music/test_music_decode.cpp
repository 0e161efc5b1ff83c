// Decoding music: the loop an Ogg file's comments ask for, Ogg frames across
// the loop against a straight decode, the pitch of the generated fixtures,
// a module rendered past its end, and files that cannot be played.
#include <gtest/gtest.h>

#include <dumb.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "music/music_file.h"
#include "music/music_module.h"
#include "music/music_ogg.h"
#include "support/test_support.h"

namespace {

std::string fixture(const char* name) { return std::string(PELLIX_MUSIC_DIR) + name; }

struct LoopCase {
  std::vector<const char*> comments;
  int64_t total;
  bool ok;
  int64_t start;
  int64_t end;
};

TEST(OggLoop, CommentsGiveTheLoopOrTheWholeFile) {
  const LoopCase cases[] = {
      {{}, 1000, true, 0, 1000},
      {{"TITLE=x", "ARTIST=y"}, 1000, true, 0, 1000},
      {{"LOOPSTART=200"}, 1000, true, 200, 1000},
      {{"LOOPLENGTH=300"}, 1000, true, 0, 300},
      {{"LOOPSTART=200", "LOOPLENGTH=300"}, 1000, true, 200, 500},
      {{"loopstart=200", "LoopLength=800"}, 1000, true, 200, 1000},  // keys in any case; ends exactly at the end
      {{"LOOPSTART=0", "LOOPLENGTH=1000"}, 1000, true, 0, 1000},
      {{"LOOPSTART=200", "LOOPLENGTH=801"}, 1000, false, 0, 1000},  // one past the end
      {{"LOOPSTART=1000"}, 1000, false, 0, 1000},
      {{"LOOPSTART=-5"}, 1000, false, 0, 1000},
      {{"LOOPSTART=12x"}, 1000, false, 0, 1000},
      {{"LOOPSTART="}, 1000, false, 0, 1000},
      {{"LOOPLENGTH=0"}, 1000, false, 0, 1000},
      {{"LOOPSTART=99999999999999999999"}, 1000, false, 0, 1000},
      {{"LOOPSTARTX=5", "XLOOPLENGTH=5"}, 1000, true, 0, 1000},  // other keys
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.comments.empty() ? "(none)" : c.comments[0]);
    OggLoop loop;
    char warning[256];
    EXPECT_EQ(ogg_loop_from_comments(c.comments.data(), static_cast<int>(c.comments.size()), c.total, &loop, warning,
                                     sizeof warning),
              c.ok);
    EXPECT_EQ(loop.start, c.start);
    EXPECT_EQ(loop.end, c.end);
    if (c.ok) {
      EXPECT_STREQ(warning, "");
    } else {
      EXPECT_NE(std::strstr(warning, "the whole file loops"), nullptr) << warning;
    }
  }
}

// Signed mono values of unsigned 16-bit frames (channels averaged).
std::vector<int> to_mono(const std::vector<unsigned char>& pcm, int channels) {
  std::vector<int> mono;
  for (size_t i = 0; i + 2 * channels <= pcm.size(); i += 2 * channels) {
    int sum = 0;
    for (int c = 0; c < channels; c++) sum += (pcm[i + 2 * c] | pcm[i + 2 * c + 1] << 8) - 0x8000;
    mono.push_back(sum / channels);
  }
  return mono;
}

// The pitch of a stretch of a tone, from its rising zero crossings.
double pitch_of(const std::vector<int>& mono, size_t from, size_t count, int rate) {
  int crossings = 0;
  for (size_t i = from + 1; i < from + count && i < mono.size(); i++)
    if (mono[i - 1] < 0 && mono[i] >= 0) crossings++;
  return crossings * static_cast<double>(rate) / count;
}

// Decodes frames in stream-sized pieces, as the player does.
std::vector<unsigned char> decode(OggMusic* music, long frames) {
  std::vector<unsigned char> pcm(static_cast<size_t>(frames) * music->channels * 2);
  long done = 0;
  while (done < frames) {
    const long n = std::min<long>(4096, frames - done);
    decode_ogg_music(music, pcm.data() + done * music->channels * 2, n);
    done += n;
  }
  return pcm;
}

// The file as vorbisfile gives it straight through, without loops.
std::vector<unsigned char> straight_decode(const std::string& path) {
  OggVorbis_File vf;
  EXPECT_EQ(ov_fopen(path.c_str(), &vf), 0);
  std::vector<unsigned char> pcm;
  char buffer[8192];
  int section;
  long n;
  while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 0, &section)) > 0) pcm.insert(pcm.end(), buffer, buffer + n);
  ov_clear(&vf);
  return pcm;
}

TEST(OggMusicDecode, TheLoopRepeatsItsFramesExactlyAndTheTailIsNeverHeard) {
  static OggMusic music;
  char error[512], warning[512];
  ASSERT_TRUE(open_ogg_music(fixture("intro_loop.ogg").c_str(), &music, error, sizeof error, warning, sizeof warning))
      << error;
  EXPECT_STREQ(warning, "");
  EXPECT_EQ(music.channels, 2);
  EXPECT_EQ(music.rate, 44100);
  EXPECT_EQ(music.total, 66150);
  EXPECT_EQ(music.loop.start, 22050);
  EXPECT_EQ(music.loop.end, 44100);

  const long frames = 44100 * 3;
  const std::vector<unsigned char> looped = decode(&music, frames);
  const std::vector<unsigned char> straight = straight_decode(fixture("intro_loop.ogg"));
  ASSERT_EQ(straight.size(), 66150u * 4);
  const size_t frame = 4, start = 22050, end = 44100, length = end - start;
  // Up to the loop's end: the file as it is.
  EXPECT_EQ(std::memcmp(looped.data(), straight.data(), end * frame), 0);
  // Then the loop's frames again, twice, sample for sample.
  for (size_t pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    const size_t at = end + pass * length;
    EXPECT_EQ(std::memcmp(looped.data() + at * frame, straight.data() + start * frame, length * frame), 0);
  }
  // By ear: 330 Hz, then 440 Hz for good; never the 660 Hz tail.
  const std::vector<int> mono = to_mono(looped, 2);
  EXPECT_NEAR(pitch_of(mono, 0, 20000, 44100), 330, 10);
  for (size_t at = 23000; at + 20000 <= mono.size(); at += 20000) EXPECT_NEAR(pitch_of(mono, at, 20000, 44100), 440, 10);
  close_ogg_music(&music);
  EXPECT_FALSE(music.open);
}

TEST(OggMusicDecode, AFileWithoutTagsLoopsWholeAndABadLoopIsAWarning) {
  static OggMusic music;
  char error[512], warning[512];
  ASSERT_TRUE(open_ogg_music(fixture("plain.ogg").c_str(), &music, error, sizeof error, warning, sizeof warning));
  EXPECT_EQ(music.channels, 1);
  EXPECT_EQ(music.rate, 22050);
  EXPECT_EQ(music.loop.start, 0);
  EXPECT_EQ(music.loop.end, music.total);
  const std::vector<int> mono = to_mono(decode(&music, 22050 * 3), 1);
  // Three seconds of a one-second file: the tone all the way, no silence.
  for (size_t at = 0; at + 11025 <= mono.size(); at += 11025) EXPECT_NEAR(pitch_of(mono, at, 11025, 22050), 440, 10);

  ASSERT_TRUE(open_ogg_music(fixture("bad_loop.ogg").c_str(), &music, error, sizeof error, warning, sizeof warning));
  EXPECT_NE(std::strstr(warning, "LOOPSTART 99999"), nullptr) << warning;
  EXPECT_EQ(music.loop.start, 0);
  EXPECT_EQ(music.loop.end, music.total);
  close_ogg_music(&music);
}

std::string write_file(const std::string& dir, const char* name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct BadFile {
  const char* name;
  std::string bytes;  // written unless the name is missing or a folder
  const char* reason;
};

TEST(MusicFiles, BadFilesAreRefusedWithAReason) {
  const std::string dir = make_temp_dir("music_bad");
  const std::string ogg = file_bytes(fixture("intro_loop.ogg"));
  const std::string mod = file_bytes(fixture("tone.mod"));
  mkdir((dir + "/folder.ogg").c_str(), 0755);
  const BadFile cases[] = {
      {"missing.ogg", "", "cannot read it"},
      {"folder.ogg", "", "a folder"},
      {"empty.ogg", "", "it is empty"},
      {"noise.ogg", std::string(5000, '\x5a'), "not an Ogg Vorbis file"},
      {"cut.ogg", ogg.substr(0, 200), "not an Ogg Vorbis file"},
      {"music.ogg.txt", "abc", "neither .ogg nor a module"},
      {"noise.xm", std::string(3000, '\x33'), "not a xm module"},
      {"noise.it", std::string(3000, '\x33'), "not a it module"},
      {"noise.s3m", std::string(3000, '\x33'), "not a s3m module"},
      {"cut.mod", mod.substr(0, 600), "not a mod module"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/" + c.name;
    if (std::strcmp(c.name, "missing.ogg") != 0 && std::strcmp(c.name, "folder.ogg") != 0)
      path = write_file(dir, c.name, c.bytes);
    char error[512] = "", warning[512];
    static OggMusic music;
    if (music_name_ends_with(c.name, ".ogg")) {
      EXPECT_FALSE(open_ogg_music(path.c_str(), &music, error, sizeof error, warning, sizeof warning));
      EXPECT_FALSE(music.open);
    } else {
      EXPECT_EQ(load_music_module(path.c_str(), error, sizeof error), nullptr);
    }
    EXPECT_NE(std::strstr(error, c.reason), nullptr) << error;
  }
}

// No bytes at all: every reader refuses them without touching memory (the
// readers' copies from an empty file were undefined behaviour).
TEST(MusicFiles, NoBytesInMemoryAreRefused) {
  static OggMusic music;
  char error[512] = "", warning[512];
  EXPECT_FALSE(open_ogg_music_data(&music, error, sizeof error, warning, sizeof warning));
  EXPECT_FALSE(music.open);
  EXPECT_NE(std::strstr(error, "not an Ogg Vorbis file"), nullptr) << error;
  for (const char* name : {"a.mod", "a.s3m", "a.xm", "a.it"}) {
    SCOPED_TRACE(name);
    error[0] = '\0';
    EXPECT_EQ(read_music_module(std::vector<unsigned char>(), name, error, sizeof error), nullptr);
    EXPECT_NE(std::strstr(error, "module DUMB can read"), nullptr) << error;
  }
}

// DUMB divides by a module's starting tempo when it starts to play (a
// division by zero stops the game): a header tempo of 0 is refused by name,
// and the same module with its tempo plays. XM keeps the tempo in two bytes
// of which DUMB takes the low one: 256 is 0 to it.
TEST(ModuleMusic, AStartingTempoOfZeroIsRefusedBeforeDumbPlaysIt) {
  const struct Case {
    const char* name;
    size_t tempo_at;
    int tempo_high;  // XM's second byte
  } cases[] = {{"silent.s3m", 50, -1}, {"silent.it", 51, -1}, {"silent.xm", 78, 0}, {"silent.xm", 78, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " high byte " + std::to_string(c.tempo_high));
    const std::string text = file_bytes(fixture(c.name));
    std::vector<unsigned char> bytes(text.begin(), text.end());
    ASSERT_GT(bytes.size(), c.tempo_at + 1);
    ASSERT_EQ(bytes[c.tempo_at], 125);
    char error[512] = "";
    DUH* duh = read_music_module(bytes, c.name, error, sizeof error);
    ASSERT_NE(duh, nullptr) << error;
    DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
    ASSERT_NE(renderer, nullptr);
    std::vector<short> pcm(2 * 44100);
    EXPECT_EQ(duh_render(renderer, 16, 0, 1.0f, 65536.0f / 44100, 44100, pcm.data()), 44100);
    duh_end_sigrenderer(renderer);
    unload_duh(duh);

    bytes[c.tempo_at] = 0;
    if (c.tempo_high >= 0) bytes[c.tempo_at + 1] = static_cast<unsigned char>(c.tempo_high);
    EXPECT_EQ(read_music_module(bytes, c.name, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "its starting tempo is 0");
  }
}

TEST(ModuleMusic, TheModulePlaysItsPitchAndRepeatsPastItsEnd) {
  EXPECT_TRUE(is_module_name("a/b/Song.XM"));
  EXPECT_TRUE(is_module_name("x.mod"));
  EXPECT_FALSE(is_module_name("x.ogg"));
  EXPECT_FALSE(is_module_name("mod"));
  char error[512];
  DUH* duh = load_music_module(fixture("tone.mod").c_str(), error, sizeof error);
  ASSERT_NE(duh, nullptr) << error;
  DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 1, 0);
  ASSERT_NE(renderer, nullptr);
  // Four seconds: the four-row song (about half a second) over and over.
  const int rate = 44100;
  std::vector<short> pcm(rate * 4);
  const long rendered = duh_render(renderer, 16, 0, 1.0f, 65536.0f / rate, static_cast<long>(pcm.size()), pcm.data());
  EXPECT_EQ(rendered, static_cast<long>(pcm.size()));
  std::vector<int> mono(pcm.begin(), pcm.end());
  // ProTracker's period 428 plays the 16-byte cycle at 3546895 / 428 / 16 Hz.
  const double expected = 3546895.0 / 428 / 16;
  for (size_t at = 0; at + 22050 <= mono.size(); at += 22050) {
    SCOPED_TRACE(at);
    EXPECT_NEAR(pitch_of(mono, at, 22050, rate), expected, 15);
  }
  duh_end_sigrenderer(renderer);
  unload_duh(duh);
}

}  // namespace
