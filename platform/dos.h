// DOS services and the run-time library's file and text I/O, with its one
// pending I/O error code per program.
//
// The pending code: 0 none; 2 file not found, 3 path not found, 4 too many open
// files, 5 access denied (from the system); 100 a read that delivered fewer bytes
// than asked (the bytes that arrived stay in the buffer); 101 disk write error
// (a short write); 103 a read, write or close of a file that is not open.
// A new failure overwrites the code. Reads and closes take place whatever the
// code is; text output to the screen is skipped while a code is pending; IoResult()
// returns the code and clears it. Files are plain files of the current directory:
// anything else in the place of one (a directory, a FIFO, a device) cannot be
// opened (5).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct DosFile {
  int handle = -1;       // host descriptor, -1 when not open
  bool is_open = false;
};

// The pending codes by name.
inline constexpr int IO_FILE_NOT_FOUND = 2;
inline constexpr int IO_PATH_NOT_FOUND = 3;
inline constexpr int IO_TOO_MANY_FILES = 4;
inline constexpr int IO_ACCESS_DENIED = 5;
inline constexpr int IO_SHORT_READ = 100;
inline constexpr int IO_DISK_WRITE = 101;
inline constexpr int IO_NOT_OPEN = 103;

enum class OpenMode : uint8_t { ReadOnly, WriteOnly, ReadWrite };

// Reset: opens an existing file. ReadWrite on a read-only file fails with 5.
void FileOpen(DosFile& f, std::string_view name, OpenMode mode = OpenMode::ReadOnly);
// Rewrite: creates or truncates a file for writing (a symbolic link of that
// name is replaced by the new file).
void FileCreate(DosFile& f, std::string_view name);
// Reads up to count bytes; returns how many arrived (100 pending when short,
// 103 when the file is not open).
uint32_t BlockRead(DosFile& f, void* buffer, uint32_t count);
uint32_t BlockWrite(DosFile& f, const void* buffer, uint32_t count);
// Size in bytes of an open file (0 and 103 pending when not open), in 64 bits:
// a host file may be larger than DOS's 32-bit size could say.
uint64_t FileSize(DosFile& f);
void FileClose(DosFile& f);
// Deletes a file of the current directory (2 pending when it does not exist).
void FileErase(std::string_view name);
// Renames a file over another one in the same directory (atomic replace).
void FileRename(std::string_view from, std::string_view to);

// Takes the pending code and clears it.
int IoResult();
// Looks at the pending code without clearing it.
int IoPending();
// Sets the pending code (the platform's own use and tests).
void SetIoError(int code);

// Text output of the run-time (Write/WriteLn): skipped while a code is pending.
// Goes to standard output and, in text mode, onto the emulated screen at the
// BIOS cursor as a DOS console shows it (CR, LF, scrolling).
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});

// Environment of the program (host environment), the command line (argv[1..]).
std::optional<std::string> GetEnv(std::string_view name);
int ParamCount();
std::string ParamStr(int i);

// The time of day in BIOS ticks since midnight (18.2 a second); in virtual time
// a fixed start value plus the virtual time elapsed. Seeds random numbers.
uint32_t TimeOfDayTicks();
// The run-time's pseudo-random generator: Randomize seeds it from the time of
// day, Random(n) returns 0..n-1 (0 when n is 0).
void Randomize();
uint16_t Random(uint16_t n);
