/*
 * Adds up the sizes an Extended Module declares to see whether the file is long enough to hold
 * them, and asks libxmp whether a song has a given order and row. ModuleFileShortfall reads the
 * file and hands the bytes to ModuleShortfall, which lets XmShortfall walk those with the right
 * magic. One offset moves over header, patterns and instruments, and the first overrun found is
 * reported. An empty result also covers files that could not be judged.
 */
#include "player/module_check.h"

#include <xmp.h>

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "player/music.h"

namespace {

constexpr std::string_view XM_MAGIC = "Extended Module: ";
constexpr uint64_t XM_HEADER_AT = 60;  // the header's size is counted from here
constexpr uint32_t MAX_XM_PATTERNS = 256;
constexpr uint32_t MAX_XM_INSTRUMENTS = 128;
constexpr uint32_t MAX_XM_SAMPLES = 16;  // of one instrument

// Little-endian reads that know where the file ends.
struct Reader {
  std::span<const uint8_t> file;
  // Compares by subtraction because at + bytes could wrap for a huge offset; the first test keeps
  // file.size() - at from going below zero.
  bool Has(uint64_t at, uint64_t bytes) const { return at <= file.size() && bytes <= file.size() - at; }
  uint32_t U16(uint64_t at) const { return Has(at, 2) ? file[at] | (uint32_t{file[at + 1]} << 8) : 0; }
  uint32_t U32(uint64_t at) const { return Has(at, 4) ? U16(at) | (U16(at + 2) << 16) : 0; }
};

std::string Missing(const char* what, uint64_t end, size_t size) {
  return "the file ends at byte " + std::to_string(size) + ", inside its " + what + " (they run to byte " +
         std::to_string(end) + " at least)";
}

std::string XmShortfall(const Reader& r) {
  const uint64_t size = r.file.size();
  if (!r.Has(XM_HEADER_AT, 20)) return Missing("header", XM_HEADER_AT + 20, size);
  const uint32_t patterns = r.U16(70);
  const uint32_t instruments = r.U16(72);
  if (patterns > MAX_XM_PATTERNS || instruments > MAX_XM_INSTRUMENTS) return "";  // not one this check reads
  uint64_t at = XM_HEADER_AT + r.U32(XM_HEADER_AT);
  for (uint32_t p = 0; p < patterns; ++p) {
    if (!r.Has(at, 9)) return Missing("patterns", at + 9, size);
    const uint32_t header = r.U32(at);
    at += header + r.U16(at + 7);
  }
  // The loop tests just the 9 bytes it reads of each pattern, so the last one's data is tested
  // here: at 1000, a 9-byte header and 100 data bytes reach 1109, too far for a 1050-byte file.
  if (at > size) return Missing("patterns", at, size);
  for (uint32_t i = 0; i < instruments; ++i) {
    if (!r.Has(at, 29)) return Missing("instruments", at + 29, size);
    const uint32_t header = r.U32(at);
    const uint32_t samples = r.U16(at + 27);
    if (samples > MAX_XM_SAMPLES) return "";
    if (samples == 0) {
      at += header;
      continue;
    }
    if (!r.Has(at, 33)) return Missing("instruments", at + 33, size);
    const uint32_t sample_header = r.U32(at + 29);
    at += header;
    // An instrument's sample headers all come before its sample data, so the lengths are summed
    // while at steps over the headers. Samples of 1000 and 500 bytes with 40-byte headers move at
    // by 80, then by 1500.
    uint64_t data = 0;
    for (uint32_t s = 0; s < samples; ++s) {
      if (!r.Has(at, 4)) return Missing("instruments", at + 4, size);
      data += r.U32(at);
      at += sample_header;
    }
    at += data;
    if (at > size) return Missing("samples", at, size);
  }
  return "";
}

}  // namespace

std::string ModuleShortfall(std::span<const uint8_t> file) {
  if (file.size() < XM_MAGIC.size() || std::string_view(reinterpret_cast<const char*>(file.data()), XM_MAGIC.size()) != XM_MAGIC) {
    return "";
  }
  return XmShortfall(Reader{file});
}

std::string ModuleFileShortfall(const std::string& path) {
  std::string unusable;
  // Must come before the ifstream, whose open would wait for a writer on a FIFO.
  if (!ModuleFileUsable(path, unusable)) return "";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ModuleShortfall(bytes);
}

std::string SongPositionProblem(const std::string& module, std::string_view part, uint8_t order, uint8_t row) {
  std::string unusable;
  if (!ModuleFileUsable(module, unusable)) return "";
  xmp_context context = xmp_create_context();
  if (context == nullptr) return "";
  std::string problem;
  if (xmp_load_module(context, module.c_str()) == 0) {
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    const xmp_module* mod = info.mod;
    const std::string song = "the " + std::string(part) + " part's song";
    // Orders count from 0, so a song of 17 takes 0..16. An entry not below mod->pat names no
    // pattern, so its row is not looked up in xxp.
    if (order >= mod->len) {
      problem = song + " has orders 0.." + std::to_string(mod->len - 1);
    } else if (const int pattern = mod->xxo[order]; pattern < mod->pat && row >= mod->xxp[pattern]->rows) {
      problem = "order " + std::to_string(order) + " of " + song + " has rows 0.." + std::to_string(mod->xxp[pattern]->rows - 1);
    }
    xmp_release_module(context);
  }
  xmp_free_context(context);
  return problem;
}
