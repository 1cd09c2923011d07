// setup: configures the sound output and writes the player's options file.
#include "platform/pc.h"
#include "setup/main_flow.h"

int main(int argc, char** argv) {
  PcStart(argc, argv, ProgramKind::TextMode);
  SetupMain();
}
