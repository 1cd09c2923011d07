/*
 * Runs the setup's checks in process on the emulated PC: those of the display, the processor and
 * the mouse, and those of the notes file. A machine check reads the profile last given to
 * SetMachine, a file check the scratch current directory that the fixture makes. Where
 * CheckNotesFile asks a question, the test types the key first, then makes the call and reads the
 * captured output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "notes_size.h"
#include "platform/machine.h"
#include "platform/dos.h"
#include "setup/checks.h"
#include "tests/setup/setup_fixture.h"

namespace {

class Checks : public SetupTest {
 protected:
  // The profile belongs to the whole process, not to the test, so a default one goes back in for
  // the tests that follow.
  void TearDown() override {
    SetMachine(MachineProfile{});
    SetupTest::TearDown();
  }
  // Starts from a default profile on every call, so changes do not add up: setting v86 also undoes
  // an earlier cpu386 = false.
  static void Profile(void (*change)(MachineProfile&)) {
    MachineProfile p;
    change(p);
    SetMachine(p);
  }
};

TEST_F(Checks, HasVgaFromTheDisplayCombinationCode) {
  struct Case {
    uint8_t code;
    bool vga;
  };
  // The answer turns between 04h and 07h, and FFh counts as VGA too.
  const Case cases[] = {{0x08, true}, {0x07, true}, {0x0C, true}, {0xFF, true},
                        {0x04, false}, {0x01, false}, {0x00, false}};
  for (const Case& c : cases) {
    MachineProfile p;
    p.display_code = c.code;
    SetMachine(p);
    EXPECT_EQ(HasVga(), c.vga) << "display code " << int(c.code);
  }
}

TEST_F(Checks, ProcessorTestsFollowTheProfile) {
  EXPECT_TRUE(Has386());
  EXPECT_FALSE(InProtectedMode());
  Profile([](MachineProfile& p) { p.cpu386 = false; });
  EXPECT_FALSE(Has386());
  Profile([](MachineProfile& p) { p.v86 = true; });
  EXPECT_TRUE(InProtectedMode());
}

// The driver's side (a vector set at boot, the reset answering FFFFh) is run
// end to end with KAV_MACHINE=mouse; here the machine booted without one.
TEST_F(Checks, NoMouseDriverWhenItsVectorIsNull) {
  RestoreIntVec(0x33);
  // Without a null vector here, the expectation below would not show what the null case does.
  ASSERT_EQ(GetIntVec(0x33), 0u);
  EXPECT_FALSE(MouseDriverPresent());
}

TEST_F(Checks, FileSizeOfWithoutReading) {
  EXPECT_EQ(FileSizeOf("SNX.NFO"), -1);
  WriteFile("SNX.NFO", std::string(1234, 'a'));
  EXPECT_EQ(FileSizeOf("SNX.NFO"), 1234);
  WriteFile("EMPTY", "");
  EXPECT_EQ(FileSizeOf("EMPTY"), 0);
  EXPECT_EQ(IoPending(), 0) << "the check leaves no pending error";
}

TEST_F(Checks, NotesFileOfTheExpectedSizeOnlyPrintsAnEmptyLine) {
  WriteFile("SNX.NFO", std::string(NOTES_FILE_SIZE, 'n'));
  testing::internal::CaptureStdout();
  CheckNotesFile();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out == "\r\n" || out == "\n") << out;
}

TEST_F(Checks, NotesFileOneByteLongerAnsweredYes) {
  WriteFile("SNX.NFO", std::string(NOTES_FILE_SIZE + 1, 'n'));
  TypeKey(0x15, 'Y');
  testing::internal::CaptureStdout();
  CheckNotesFile();
  const std::string out = testing::internal::GetCapturedStdout();
  // With one byte too many the message must name both sizes, the expected one first, and open the
  // output.
  const std::string size_message = "The file SNX.NFO should be " + std::to_string(NOTES_FILE_SIZE) + " bytes, but is " +
                                   std::to_string(NOTES_FILE_SIZE + 1) + " bytes.";
  EXPECT_EQ(out.find(size_message), 0u) << out;
  // The question is 41 characters long, so the return and 46 blanks wipe it from its line.
  EXPECT_NE(out.find(" Do you still want to try the demo? (y/N)\r" + std::string(46, ' ')), std::string::npos) << out;
  EXPECT_EQ(out.find("Get a clean copy"), std::string::npos);
}

// Sizes past what 32 bits can say are told whole, not as "can't see it" or
// as their rest modulo 4 GiB (sparse files cost no disk).
TEST_F(Checks, FileSizesPast32BitsAreToldWhole) {
  WriteFile("SNX.NFO", "");
  // Kept in 32 bits, 2^31 would turn negative, 2^32 + 1 would read as 1 and 2^40 as 0.
  for (const uint64_t size : {uint64_t{1} << 31, (uint64_t{1} << 32) + 1, uint64_t{1} << 40}) {
    std::filesystem::resize_file("SNX.NFO", size);
    EXPECT_EQ(FileSizeOf("SNX.NFO"), static_cast<int64_t>(size));
  }
}

TEST_F(Checks, NotesFileAbsentAnsweredLowerCaseYes) {
  TypeKey(0x15, 'y');
  testing::internal::CaptureStdout();
  CheckNotesFile();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("The file SNX.NFO is required for the demo, but I can't see it."), 0u) << out;
}

TEST_F(Checks, NotesFileWrongSizeAnsweredNoEndsTheProgram) {
  WriteFile("SNX.NFO", std::string(NOTES_FILE_SIZE + 1, 'n'));
  // The statement runs in a child process, so the key is typed inside it and the exit does not end
  // the test program.
  EXPECT_EXIT(
      {
        TypeKey(0x31, 'n');
        CheckNotesFile();
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
