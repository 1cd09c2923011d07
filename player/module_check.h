// Whether a module file holds all it declares. libxmp loads what it can of a
// module whose patterns or samples run past the file's end and plays it with
// silence or noise in their place; the player says so instead of playing it
// in silence (and a render refuses it unless asked).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Empty when the module is whole or not of a kind this check reads (an
// Extended Module is read); else what is missing, e.g. "the file ends at byte
// 750000, inside its samples (they run to byte 788223 at least)".
std::string ModuleShortfall(std::span<const uint8_t> file);
// The same for a file on disk; empty when it cannot be read (the loader says why).
std::string ModuleFileShortfall(const std::string& path);

// Empty when the song of `module` (the song of part `part`) has order ORDER
// and its pattern a row ROW (or the module cannot be loaded: the player says
// why when it plays it); else what is wrong, e.g. "order 17 of the main
// part's song has rows 0..63".
std::string SongPositionProblem(const std::string& module, std::string_view part, uint8_t order, uint8_t row);
