// The object file of the polygon effects (11934 bytes, little-endian): 401
// vertex records of five 32-bit values (X, Y, Z, SX, SY; only X, Y, Z are
// used), 651 faces of three 16-bit vertex indices, LastVertex, LastFace.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr std::size_t OBJECT_VERTICES = 401;
inline constexpr std::size_t OBJECT_FACES = 651;
inline constexpr std::size_t VERTEX_RECORD_BYTES = 20;
inline constexpr std::size_t OBJECT_FILE_BYTES = OBJECT_VERTICES * VERTEX_RECORD_BYTES + OBJECT_FACES * 6 + 8;

struct Vertex {
  int32_t x = 0, y = 0, z = 0;
};

// A triangle mesh; the corner order is the winding. A face turned to the
// viewer runs counter-clockwise on the screen, that is its corners' cross
// product (P1 - P0) x (P2 - P0) points into the object.
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<std::array<uint16_t, 3>> faces;
};

// The file of a mesh; none when it has more vertices or faces than fit.
std::optional<std::vector<uint8_t>> ObjectFileBytes(const Mesh& mesh);

// The mesh held in an object file: vertices 0..LastVertex, faces
// 0..LastFace. None when the file is not 11934 bytes or the counts do not fit.
std::optional<Mesh> ParseObjectFile(std::span<const uint8_t> bytes);
