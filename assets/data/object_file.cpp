/*
 * Converts between a Mesh and the fixed-size object file, shifting single bytes so that the host's
 * byte order does not matter. Both directions use the same offsets for the face table and the two
 * closing values, and both refuse a mesh without vertices or faces.
 */
#include "assets/data/object_file.h"

namespace {

void Put32(std::vector<uint8_t>& out, std::size_t at, int32_t v) {
  // Shifting the unsigned form gives plain two's complement bytes: -2 is stored as FE FF FF FF.
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t Get32(std::span<const uint8_t> in, std::size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
  return static_cast<int32_t>(u);
}

constexpr std::size_t FACES_AT = OBJECT_VERTICES * VERTEX_RECORD_BYTES;  // 8020
constexpr std::size_t COUNTS_AT = FACES_AT + OBJECT_FACES * 6;           // 11926

}  // namespace

std::optional<std::vector<uint8_t>> ObjectFileBytes(const Mesh& mesh) {
  // The writes below are not bounds-checked, so the sizes must be tested first. An empty list has
  // no last index to store.
  if (mesh.vertices.empty() || mesh.vertices.size() > OBJECT_VERTICES || mesh.faces.empty() ||
      mesh.faces.size() > OBJECT_FACES)
    return std::nullopt;
  // Zero filling covers the unused records as well as SX and SY, which are not written below.
  std::vector<uint8_t> out(OBJECT_FILE_BYTES, 0);
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    const Vertex& v = mesh.vertices[i];
    Put32(out, i * VERTEX_RECORD_BYTES, v.x);
    Put32(out, i * VERTEX_RECORD_BYTES + 4, v.y);
    Put32(out, i * VERTEX_RECORD_BYTES + 8, v.z);
  }
  for (std::size_t f = 0; f < mesh.faces.size(); ++f)
    for (std::size_t k = 0; k < 3; ++k) {
      out[FACES_AT + f * 6 + k * 2] = static_cast<uint8_t>(mesh.faces[f][k] & 0xFF);
      out[FACES_AT + f * 6 + k * 2 + 1] = static_cast<uint8_t>(mesh.faces[f][k] >> 8);
    }
  // The file holds the last index, not the count: 401 vertices store 400.
  Put32(out, COUNTS_AT, static_cast<int32_t>(mesh.vertices.size()) - 1);
  Put32(out, COUNTS_AT + 4, static_cast<int32_t>(mesh.faces.size()) - 1);
  return out;
}

std::optional<Mesh> ParseObjectFile(std::span<const uint8_t> bytes) {
  // This test must precede the reads at COUNTS_AT, which rely on the full length.
  if (bytes.size() != OBJECT_FILE_BYTES) return std::nullopt;
  const int32_t last_vertex = Get32(bytes, COUNTS_AT), last_face = Get32(bytes, COUNTS_AT + 4);
  // The loops below include the last index, so 400 is the highest vertex index accepted and 650
  // the highest face index.
  if (last_vertex < 0 || last_vertex >= static_cast<int32_t>(OBJECT_VERTICES) || last_face < 0 ||
      last_face >= static_cast<int32_t>(OBJECT_FACES))
    return std::nullopt;
  Mesh mesh;
  for (int32_t i = 0; i <= last_vertex; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * VERTEX_RECORD_BYTES;
    mesh.vertices.push_back({Get32(bytes, at), Get32(bytes, at + 4), Get32(bytes, at + 8)});
  }
  for (int32_t f = 0; f <= last_face; ++f) {
    std::array<uint16_t, 3> face{};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t at = FACES_AT + static_cast<std::size_t>(f) * 6 + k * 2;
      // The shift binds before the OR, and bytes widen to int first: 0x34, 0x01 give 0x0134.
      face[k] = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    mesh.faces.push_back(face);
  }
  return mesh;
}
