// Running one input through a reader the way a program meets it: the emulated
// PC at power-on, the input as a file in a scratch folder (or as an
// environment value), and the steps of the program that read and use it. A
// program that ends (Halt, RunError) ends only the run, not the process, so
// the run-time errors a damaged file is allowed to cause are ordinary outcomes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

using FuzzInput = std::span<const uint8_t>;

// A reader under test: feeds one input through it.
struct FuzzTarget {
  std::string_view name;
  void (*run)(FuzzInput input);
};
// Every target, by name (fuzz_targets.cpp).
std::span<const FuzzTarget> FuzzTargets();
const FuzzTarget* FindFuzzTarget(std::string_view name);
// The folder of the target's seeds and kept inputs under tests/fuzz/corpus/
// and tests/fuzz/regressions/: its name, without "_read" for a fast target.
std::string_view KeptInputsOf(const FuzzTarget& target);

// The process's scratch folder, made current on first use (under /dev/shm
// when there is one); removed when the process ends.
void EnterScratchFolder();
// The input as the named file of the current folder.
void WriteInputFile(std::string_view name, FuzzInput input);
// What WriteInputFile puts in the file's place from now on: the input's bytes
// (the default), or, whatever the input, a file that does not end (a sparse
// terabyte of zeros), a directory or a FIFO with no writer.
enum class InputShape : uint8_t { Bytes, Endless, Directory, Fifo };
inline constexpr uint64_t ENDLESS_INPUT_BYTES = uint64_t{1} << 40;
void ShapeInputFiles(InputShape shape);
// The file as the show folder holds it, when it is there (else no such file):
// the other data files an effect reads beside the one under test. Copied once
// while the process lives, until WriteInputFile or RemoveFile takes the name.
void CopyShowFile(std::string_view name);
void RemoveFile(std::string_view name);
// The input up to its first NUL, as an environment value can hold it.
std::string EnvironmentText(FuzzInput input);

// The emulated PC at power-on (virtual time, no display), then `body`; a Halt
// or RunError inside it ends the body. Returns true when the body returned.
bool RunProgram(void (*body)());
// For a reader that needs only DOS's files: the PC is powered on for the
// first input (and again after a body that ended through Halt or RunError),
// and each input starts with no I/O code pending. Powering on costs more than
// such a reader, so this runs it several times as often.
bool RunReader(void (*body)());

// A stand-in player for effects: its tick counter runs 500 times as fast as
// the music's, and the song position follows the ticks (one order per 300),
// so each effect's timeline passes in a few frames. Call inside RunProgram.
// The one-frame speed (5000 times) ends every stage of an effect, timed by
// ticks or by the song, after its first frame.
inline constexpr uint32_t WHOLE_EFFECT_TICKS_PER_SECOND = 50 * 500;
inline constexpr uint32_t ONE_FRAME_TICKS_PER_SECOND = 50 * 5000;
void StartFastPlayer(uint32_t ticks_per_second = WHOLE_EFFECT_TICKS_PER_SECOND);
inline constexpr int32_t TICKS_PER_ORDER = 300;
// Sets the stand-in player's tick counter (and so its song position).
void SetFastPlayerTicks(int32_t ticks);
