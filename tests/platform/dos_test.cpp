// Files and text output with the run-time's one pending I/O error code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc_fixture.h"
#include "platform/dos.h"
#include "platform/platform_local.h"
#include "platform/video.h"
#include "tests/support/files.h"

namespace {

// Each test runs in a fresh empty current directory.
struct DosTest : PcTest {
  std::filesystem::path old_dir;
  std::filesystem::path dir;
  void SetUp() override {
    PcTest::SetUp();
    old_dir = std::filesystem::current_path();
    dir = MakeTempDir("kav-dos");
    ASSERT_FALSE(dir.empty());
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(dir);
  }
  static void MakeFile(const char* name, size_t size) {
    std::ofstream out(name, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i & 0xFF));
  }
  static std::string ScreenRow(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(TextMemory()[static_cast<size_t>((row * 80 + c) * 2)]);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

// A 640x480 picture reader's sequence: open, header, palette, chunks read only
// while no code is pending, close. The code left at the end tells the failure.
struct LoaderRun {
  int after_open = 0;
  int after_header = 0;
  int after_palette = 0;
  int chunks_read = 0;
  int at_close = 0;
};

LoaderRun RunLoader(const char* name) {
  LoaderRun run;
  DosFile f;
  std::array<uint8_t, 800> buffer{};
  FileOpen(f, name);
  run.after_open = IoPending();
  BlockRead(f, buffer.data(), 32);
  run.after_header = IoPending();
  BlockRead(f, buffer.data(), 48);
  run.after_palette = IoPending();
  for (int k = 0; k < 4; ++k) {
    if (IoResult() != 0) continue;
    BlockRead(f, buffer.data(), 800);
    ++run.chunks_read;
  }
  FileClose(f);
  run.at_close = IoPending();
  return run;
}

TEST_F(DosTest, PictureReaderSeesEachFailureAsItsCode) {
  struct Case {
    const char* name;
    size_t size;  // 0: no file
    LoaderRun want;
  };
  const Case cases[] = {
      // Not found: reads of a closed file give 103, every other chunk round
      // finds the code taken by the round before and reads (and fails) again.
      {"missing.pic", 0, {IO_FILE_NOT_FOUND, IO_NOT_OPEN, IO_NOT_OPEN, 2, IO_NOT_OPEN}},
      {"short.pic", 50, {0, 0, IO_SHORT_READ, 2, IO_SHORT_READ}},  // palette cut short
      {"chunk.pic", 80 + 1000, {0, 0, 0, 3, IO_SHORT_READ}},  // the second chunk short
      {"whole.pic", 80 + 3200, {0, 0, 0, 4, 0}},   // everything there
  };
  for (const Case& c : cases) {
    if (c.size) MakeFile(c.name, c.size);
    const LoaderRun got = RunLoader(c.name);
    EXPECT_EQ(got.after_open, c.want.after_open) << c.name;
    EXPECT_EQ(got.after_header, c.want.after_header) << c.name;
    EXPECT_EQ(got.after_palette, c.want.after_palette) << c.name;
    EXPECT_EQ(got.chunks_read, c.want.chunks_read) << c.name;
    EXPECT_EQ(got.at_close, c.want.at_close) << c.name;
    IoResult();
  }
}

TEST_F(DosTest, ShortReadKeepsTheBytesThatArrived) {
  MakeFile("ten", 10);
  DosFile f;
  FileOpen(f, "ten");
  std::array<uint8_t, 16> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(BlockRead(f, buffer.data(), 16), 10u);
  EXPECT_EQ(IoResult(), IO_SHORT_READ);
  EXPECT_EQ(buffer[9], 9);
  EXPECT_EQ(buffer[10], 0xEE) << "nothing written past what arrived";
  EXPECT_EQ(IoResult(), 0) << "asking cleared the code";
  FileClose(f);
}

TEST_F(DosTest, ReadsAndClosesHappenWhateverTheCodeAndSuccessKeepsIt) {
  MakeFile("data", 8);
  DosFile f;
  FileOpen(f, "data");
  SetIoError(IO_FILE_NOT_FOUND);
  std::array<uint8_t, 4> buffer{};
  EXPECT_EQ(BlockRead(f, buffer.data(), 4), 4u);
  EXPECT_EQ(buffer[3], 3);
  EXPECT_EQ(IoPending(), IO_FILE_NOT_FOUND) << "a successful read leaves the code";
  FileClose(f);
  EXPECT_FALSE(f.is_open);
  EXPECT_EQ(IoResult(), IO_FILE_NOT_FOUND);
}

TEST_F(DosTest, NewFailureOverwritesThePendingCode) {
  DosFile f;
  FileOpen(f, "absent");
  EXPECT_EQ(IoPending(), IO_FILE_NOT_FOUND);
  std::array<uint8_t, 1> b{};
  BlockRead(f, b.data(), 1);
  EXPECT_EQ(IoResult(), IO_NOT_OPEN);
}

TEST_F(DosTest, SystemFailuresMapToDosCodes) {
  struct Case {
    const char* what;
    int code;
  };
  DosFile f;
  FileOpen(f, "no/such/dir/file");
  const int path_code = IoResult();
  FileErase("absent");
  const int erase_code = IoResult();
  FileRename("absent", "other");
  const int rename_code = IoResult();
  MakeFile("ro", 4);
  FileOpen(f, "ro", OpenMode::ReadOnly);
  std::array<uint8_t, 4> b{};
  BlockWrite(f, b.data(), 4);
  const int write_code = IoResult();
  FileClose(f);
  FileSize(f);
  const int size_code = IoResult();
  const Case cases[] = {{"open in a missing directory", path_code}, {"erase of a missing file", erase_code},
                        {"rename of a missing file", rename_code},  {"write to a read-only handle", write_code},
                        {"size of a closed file", size_code}};
  const std::array<int, 5> want = {IO_PATH_NOT_FOUND, IO_FILE_NOT_FOUND, IO_FILE_NOT_FOUND, IO_ACCESS_DENIED, IO_NOT_OPEN};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(cases[i].code, want[i]) << cases[i].what;
}

// The read-only attribute holds for every user, root included.
TEST_F(DosTest, WritingOpensOfAReadOnlyFileAreDenied) {
  MakeFile("locked", 4);
  chmod("locked", 0444);
  DosFile f;
  FileOpen(f, "locked", OpenMode::ReadWrite);
  EXPECT_EQ(IoResult(), IO_ACCESS_DENIED);
  EXPECT_FALSE(f.is_open);
  FileOpen(f, "locked", OpenMode::WriteOnly);
  EXPECT_EQ(IoResult(), IO_ACCESS_DENIED);
  FileCreate(f, "locked");
  EXPECT_EQ(IoResult(), IO_ACCESS_DENIED);
  EXPECT_FALSE(f.is_open);
  FileOpen(f, "locked", OpenMode::ReadOnly);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_TRUE(f.is_open);
  FileClose(f);
}

TEST_F(DosTest, CreateWriteSizeEraseRoundTrip) {
  DosFile f;
  FileCreate(f, "out.bin");
  const std::array<uint8_t, 5> bytes = {9, 8, 7, 6, 5};
  EXPECT_EQ(BlockWrite(f, bytes.data(), 5), 5u);
  EXPECT_EQ(FileSize(f), 5u);
  FileClose(f);
  FileRename("out.bin", "final.bin");
  FileOpen(f, "FINAL.BIN");  // DOS names ignore case
  std::array<uint8_t, 5> back{};
  EXPECT_EQ(BlockRead(f, back.data(), 5), 5u);
  EXPECT_EQ(back, bytes);
  FileClose(f);
  FileErase("final.bin");
  EXPECT_EQ(IoResult(), 0);
  EXPECT_FALSE(std::filesystem::exists("final.bin"));
}

// A byte pattern that repeats neither every 256 bytes nor every buffer, so a
// piece handed out from the wrong place of the file shows.
uint8_t PatternByte(uint32_t i, uint32_t seed) { return static_cast<uint8_t>(i * 131 + (i >> 8) * 7 + (i >> 14) + seed); }

void MakePatternFile(const char* name, uint32_t size, uint32_t seed = 0) {
  std::ofstream out(name, std::ios::binary);
  for (uint32_t i = 0; i < size; ++i) out.put(static_cast<char>(PatternByte(i, seed)));
}

// A file opened for reading only goes through its read buffer; opened for
// reading and writing, it is read directly. Both must hand the program the
// same bytes, counts, codes and size for any sequence of pieces.
TEST_F(DosTest, BufferedReadsGiveWhatDirectReadsGive) {
  constexpr uint32_t B = DOS_READ_BUFFER_BYTES;
  std::vector<uint32_t> picture = {32, 48};
  picture.insert(picture.end(), 720, 1);
  picture.insert(picture.end(), 40, 800);
  struct Case {
    const char* what;
    uint32_t size;
    std::vector<uint32_t> counts;
  };
  const Case cases[] = {
      {"an empty file", 0, {1, 8, 0, 8}},
      {"8-byte pieces across several buffers and past the end", 3 * B + 100,
       std::vector<uint32_t>((3 * B + 100) / 8 + 4, 8)},
      {"a picture's header, colours byte by byte, chunks past the end", 32 + 768 + 800 * 30 + 17, picture},
      {"pieces that straddle a buffer's end", 2 * B + 5, {B - 3, 7, B, 1, B + 1, 2, 5}},
      {"more than a buffer at once, from inside a buffer", 3 * B + 9, {5, 2 * B, B, 1, 4, 8}},
      {"exactly a buffer, then past the end", B, {B, 1, B}},
      {"pieces of nothing between others", 10, {0, 4, 0, 10, 0}},
  };
  for (const Case& c : cases) {
    MakePatternFile("data", c.size);
    DosFile buffered, direct;
    FileOpen(buffered, "data", OpenMode::ReadOnly);
    FileOpen(direct, "data", OpenMode::ReadWrite);
    ASSERT_NE(DosReadBufferOf(buffered.handle), nullptr) << c.what;
    ASSERT_EQ(DosReadBufferOf(direct.handle), nullptr) << c.what;
    uint32_t position = 0;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      const uint32_t count = c.counts[i];
      std::vector<uint8_t> from_buffer(count + 1, 0xEE), from_file(count + 1, 0xEE);
      const uint32_t got_buffered = BlockRead(buffered, from_buffer.data(), count);
      const int code_buffered = IoResult();
      const uint32_t got_direct = BlockRead(direct, from_file.data(), count);
      const int code_direct = IoResult();
      const uint32_t want = std::min(count, c.size - position);
      ASSERT_EQ(got_direct, want) << c.what << ", read " << i;
      ASSERT_EQ(got_buffered, got_direct) << c.what << ", read " << i;
      ASSERT_EQ(code_buffered, code_direct) << c.what << ", read " << i;
      ASSERT_EQ(from_buffer, from_file) << c.what << ", read " << i;
      for (uint32_t k = 0; k < want; ++k) ASSERT_EQ(from_file[k], PatternByte(position + k, 0)) << c.what << ", read " << i;
      ASSERT_EQ(FileSize(buffered), c.size) << c.what;
      position += want;
    }
    FileClose(buffered);
    FileClose(direct);
    EXPECT_EQ(IoResult(), 0) << c.what;
  }
}

// The program's own writes change a file it is reading: a truncating create and
// writes that grow the file again, with the reader inside a buffer and at the
// end of the file it met. The buffered reader sees what the direct one sees.
TEST_F(DosTest, BufferedReadsSeeTheProgramsOwnWrites) {
  MakePatternFile("data", 100, 1);
  DosFile buffered, direct, writer;
  FileOpen(buffered, "data", OpenMode::ReadOnly);
  FileOpen(direct, "data", OpenMode::ReadWrite);
  ASSERT_NE(DosReadBufferOf(buffered.handle), nullptr);
  std::vector<uint8_t> rewritten(300), more(200);
  for (uint32_t i = 0; i < 300; ++i) rewritten[i] = PatternByte(i, 5);
  for (uint32_t i = 0; i < 200; ++i) more[i] = PatternByte(300 + i, 5);
  struct Step {
    const char* what;
    uint32_t count;                  // bytes to read from both
    const std::vector<uint8_t>* write;  // written through the writer first, if any
    bool create;                     // the writer created (truncating) first
    uint32_t want;                   // bytes that arrive
  };
  const Step steps[] = {
      {"inside the first buffer", 10, nullptr, false, 10},
      {"after the file was rewritten longer", 50, &rewritten, true, 50},
      {"up to the end and past it", 300, nullptr, false, 240},
      {"at the end, again", 8, nullptr, false, 0},
      {"after the writer added to the end", 150, &more, false, 150},
      {"the rest", 100, nullptr, false, 50},
  };
  for (const Step& step : steps) {
    if (step.create) FileCreate(writer, "data");
    if (step.write) {
      ASSERT_EQ(BlockWrite(writer, step.write->data(), static_cast<uint32_t>(step.write->size())), step.write->size());
    }
    std::vector<uint8_t> from_buffer(step.count, 0xEE), from_file(step.count, 0xEE);
    EXPECT_EQ(BlockRead(direct, from_file.data(), step.count), step.want) << step.what;
    const int code_direct = IoResult();
    EXPECT_EQ(BlockRead(buffered, from_buffer.data(), step.count), step.want) << step.what;
    EXPECT_EQ(IoResult(), code_direct) << step.what;
    EXPECT_EQ(from_buffer, from_file) << step.what;
  }
  FileClose(writer);
  FileClose(buffered);
  FileClose(direct);
}

// Files open at once beyond the buffers are read directly; a close frees its
// buffer for the next open.
TEST_F(DosTest, FilesBeyondTheBuffersAreReadDirectlyAndTheSame) {
  constexpr size_t FILES = DOS_READ_BUFFERS + 2;
  constexpr uint32_t SIZE = DOS_READ_BUFFER_BYTES + 300;
  std::array<DosFile, FILES> files{};
  for (size_t n = 0; n < FILES; ++n) {
    const std::string name = "f" + std::to_string(n);
    MakePatternFile(name.c_str(), SIZE, static_cast<uint32_t>(n * 37));
    FileOpen(files[n], name);
    EXPECT_EQ(DosReadBufferOf(files[n].handle) != nullptr, n < DOS_READ_BUFFERS) << n;
  }
  for (uint32_t position = 0; position < SIZE; position += 12) {
    for (size_t n = 0; n < FILES; ++n) {
      std::array<uint8_t, 12> piece{};
      const uint32_t got = BlockRead(files[n], piece.data(), 12);
      ASSERT_EQ(got, std::min<uint32_t>(12, SIZE - position)) << n;
      for (uint32_t k = 0; k < got; ++k) ASSERT_EQ(piece[k], PatternByte(position + k, static_cast<uint32_t>(n * 37))) << n;
    }
  }
  FileClose(files[0]);
  DosFile again;
  FileOpen(again, "f0");
  EXPECT_NE(DosReadBufferOf(again.handle), nullptr);
  FileClose(again);
  for (size_t n = 1; n < FILES; ++n) FileClose(files[n]);
  EXPECT_EQ(IoResult(), IO_SHORT_READ) << "the last round of reads came up short";
}

// A descriptor closed behind DOS's back (as a run that ends a program closes
// what it left open) may come back for the next open: that file is read from
// the host, never from what the old file left in its buffer.
TEST_F(DosTest, AReusedDescriptorNeverReadsTheOldFilesBuffer) {
  struct Case {
    const char* what;
    OpenMode mode;
    uint32_t want_got;
    int want_code;
  };
  const Case cases[] = {
      {"opened for reading", OpenMode::ReadOnly, 8, 0},
      {"opened for reading and writing", OpenMode::ReadWrite, 8, 0},
      {"created for writing", OpenMode::WriteOnly, 0, IO_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    MakePatternFile("old", 64, 1);
    MakePatternFile("new", 64, 2);
    DosFile old_file;
    FileOpen(old_file, "old");
    std::array<uint8_t, 8> piece{};
    ASSERT_EQ(BlockRead(old_file, piece.data(), 8), 8u);
    const int reused = old_file.handle;
    close(reused);
    DosFile new_file;
    if (c.mode == OpenMode::WriteOnly) {
      FileCreate(new_file, "new");
    } else {
      FileOpen(new_file, "new", c.mode);
    }
    ASSERT_EQ(new_file.handle, reused) << c.what << ": the descriptor came back";
    piece.fill(0xEE);
    EXPECT_EQ(BlockRead(new_file, piece.data(), 8), c.want_got) << c.what;
    EXPECT_EQ(IoResult(), c.want_code) << c.what;
    for (uint32_t k = 0; k < c.want_got; ++k) EXPECT_EQ(piece[k], PatternByte(k, 2)) << c.what;
    FileClose(new_file);
  }
}

// Only plain files are files: a directory, a FIFO (with or without a
// writer) or a device in the place of one cannot be opened (5), whatever the
// mode, and the open never blocks.
TEST_F(DosTest, WhatIsNotAPlainFileCannotBeOpened) {
  std::filesystem::create_directory("SUB");
  ASSERT_EQ(mkfifo("LONELY", 0644), 0);
  ASSERT_EQ(mkfifo("HELD", 0644), 0);
  const int held = open("HELD", O_RDWR | O_NONBLOCK);  // a reader and a writer on the other side
  ASSERT_GE(held, 0);
  std::filesystem::create_symlink("/dev/zero", "ZERO");
  std::filesystem::create_symlink("/dev/null", "NULL");
  struct Open {
    const char* what;
    void (*open)(DosFile&, std::string_view);
  };
  const std::array<Open, 4> opens = {{
      {"read", [](DosFile& f, std::string_view n) { FileOpen(f, n); }},
      {"read-write", [](DosFile& f, std::string_view n) { FileOpen(f, n, OpenMode::ReadWrite); }},
      {"write", [](DosFile& f, std::string_view n) { FileOpen(f, n, OpenMode::WriteOnly); }},
      {"create", [](DosFile& f, std::string_view n) { FileCreate(f, n); }},
  }};
  for (const char* name : {"SUB", "LONELY", "HELD", "ZERO"}) {
    for (const Open& o : opens) {
      if (std::string_view(name) == "ZERO" && std::string_view(o.what) == "create") continue;  // the link is replaced
      DosFile f;
      o.open(f, name);
      EXPECT_FALSE(f.is_open) << name << " " << o.what;
      EXPECT_EQ(IoResult(), IO_ACCESS_DENIED) << name << " " << o.what;
      std::array<uint8_t, 4> piece{};
      EXPECT_EQ(BlockRead(f, piece.data(), 4), 0u) << name << " " << o.what;
      EXPECT_EQ(IoResult(), IO_NOT_OPEN) << name << " " << o.what;
    }
  }
  DosFile f;
  FileOpen(f, "NULL");
  EXPECT_FALSE(f.is_open);
  EXPECT_EQ(IoResult(), IO_ACCESS_DENIED);
  close(held);
}

// Creating a file where a symbolic link stands replaces the link: the file it
// points to is never truncated or written.
TEST_F(DosTest, CreatingOverASymbolicLinkReplacesTheLink) {
  MakeFile("victim.txt", 100);
  std::filesystem::create_symlink("victim.txt", "SNX.PRM");
  DosFile f;
  FileCreate(f, "SNX.PRM");
  ASSERT_EQ(IoResult(), 0);
  BlockWrite(f, "probe", 5);
  FileClose(f);
  EXPECT_EQ(std::filesystem::file_size("victim.txt"), 100u);
  EXPECT_FALSE(std::filesystem::is_symlink("SNX.PRM"));
  EXPECT_EQ(std::filesystem::file_size("SNX.PRM"), 5u);
}

// Sizes past 4 GiB are told whole (a sparse file costs no disk).
TEST_F(DosTest, FileSizeIsToldIn64Bits) {
  MakeFile("BIG", 0);
  for (const uint64_t size : {uint64_t{1} << 31, (uint64_t{1} << 32) + 1}) {
    std::filesystem::resize_file("BIG", 0);
    std::filesystem::resize_file("BIG", size);
    DosFile f;
    FileOpen(f, "BIG");
    ASSERT_EQ(IoResult(), 0);
    EXPECT_EQ(FileSize(f), size);
    FileClose(f);
  }
}

TEST_F(DosTest, TextOutputIsSkippedWhileACodeIsPending) {
  testing::internal::CaptureStdout();
  WriteLine("first");
  SetIoError(IO_SHORT_READ);
  WriteLine("hidden");
  WriteText("hidden too");
  IoResult();
  WriteText("last");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "first\nlast");
  EXPECT_EQ(ScreenRow(0), "first");
  EXPECT_EQ(ScreenRow(1), "last");
}

TEST_F(DosTest, TextOutputScrollsTheScreenAtTheBottom) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 26; ++i) WriteLine("line " + std::to_string(i));
  WriteText("tail\rT");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ScreenRow(0), "line 2");
  EXPECT_EQ(ScreenRow(23), "line 25");
  EXPECT_EQ(ScreenRow(24), "Tail") << "CR returns to the start of the line";
}

TEST_F(DosTest, TextOutputGoesToTheBiosCursorAndKeepsTheAttribute) {
  auto text = TextMemory();
  text[(10 * 80 + 5) * 2 + 1] = 0x4E;
  Regs r;
  r.ax = 0x0200;
  r.dx = Regs::Pack(10, 5);
  Intr(0x10, r);
  testing::internal::CaptureStdout();
  WriteText("Hi");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(text[(10 * 80 + 5) * 2], 'H');
  EXPECT_EQ(text[(10 * 80 + 5) * 2 + 1], 0x4E) << "teletype writes the character only";
  EXPECT_EQ(text[(10 * 80 + 6) * 2], 'i');
  r.ax = 0x0300;
  Intr(0x10, r);
  EXPECT_EQ(r.dx, Regs::Pack(10, 7));
}

TEST_F(DosTest, TextOutputInGraphicsModesGoesToStandardOutputOnly) {
  Regs r;
  r.ax = 0x0013;
  Intr(0x10, r);
  testing::internal::CaptureStdout();
  WriteLine("farewell");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "farewell\n");
  r.ax = 0x0003;
  Intr(0x10, r);
  EXPECT_EQ(ScreenRow(0), "");
}

TEST_F(DosTest, RandomIsInRangeAndRepeatsFromTheSameSeed) {
  Randomize();
  std::vector<uint16_t> first;
  for (int i = 0; i < 50; ++i) {
    const uint16_t v = Random(10);
    EXPECT_LT(v, 10);
    first.push_back(v);
  }
  EXPECT_EQ(Random(0), 0);
  PcStartForTest();
  Randomize();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random(10), first[static_cast<size_t>(i)]) << i;
}

}  // namespace
