/*
 * Encodes mono float samples as an Ogg Vorbis file. Samples go to the encoder in chunks; after
 * each one, finished blocks become packets, packets are gathered into Ogg pages, and full pages
 * are written out. The three header packets must come first, and an empty chunk ends the stream.
 */
#include "ogg_file.h"

#include <vorbis/vorbisenc.h>

#include <cstdio>

// Samples handed to the encoder at a time. Its output depends on where the
// chunks end: this size keeps the bytes the music fixtures had when each of
// their half-second or one-second tones was handed over whole.
constexpr long OGG_CHUNK = 22050;

// Without flush, a page comes out only once enough data has gathered; with it, whatever remains is
// forced out.
static void write_pages(ogg_stream_state* os, FILE* out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(os, &page) : ogg_stream_pageout(os, &page)) {
    std::fwrite(page.header, 1, page.header_len, out);
    std::fwrite(page.body, 1, page.body_len, out);
  }
}

static void drain_blocks(vorbis_dsp_state* vd, vorbis_block* vb, ogg_stream_state* os, FILE* out) {
  ogg_packet packet;
  while (vorbis_analysis_blockout(vd, vb) == 1) {
    vorbis_analysis(vb, nullptr);
    vorbis_bitrate_addblock(vb);
    while (vorbis_bitrate_flushpacket(vd, &packet)) {
      ogg_stream_packetin(os, &packet);
      write_pages(os, out, false);
    }
  }
}

bool write_ogg_file(const std::string& path, int rate, int channels, const std::vector<float>& samples,
                    const std::vector<OggTag>& tags, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Tried before the file is opened, so refused settings leave an existing file untouched.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const OggTag& tag : tags) vorbis_comment_add_tag(&vc, tag.key, tag.value);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 24);  // a fixed serial number: the same bytes every build
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushed so that the audio starts on a fresh page, as Vorbis in Ogg requires.
  write_pages(&os, out, true);
  const long total = static_cast<long>(samples.size());
  for (long at = 0; at < total; at += OGG_CHUNK) {
    // The last chunk may be shorter: 50000 samples go as 22050, 22050 and 5900.
    const long count = total - at < OGG_CHUNK ? total - at : OGG_CHUNK;
    float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(count));
    for (long i = 0; i < count; i++)
      for (int c = 0; c < channels; c++) buffer[c][i] = samples[static_cast<size_t>(at + i)];
    vorbis_analysis_wrote(&vd, static_cast<int>(count));
    drain_blocks(&vd, &vb, &os, out);
  }
  // A count of zero tells the encoder that the input has ended, which releases the last blocks.
  vorbis_analysis_wrote(&vd, 0);
  drain_blocks(&vd, &vb, &os, out);
  write_pages(&os, out, true);
  const bool ok = !std::ferror(out);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  // fclose comes first so that the file is closed even after an error; it can also fail itself
  // while writing buffered data.
  return std::fclose(out) == 0 && ok;
}
