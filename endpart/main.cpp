// endpart: the closing part of the show, run by the player after the main part.
#include "endpart/credits.h"
#include "platform/pc.h"

int main(int argc, char** argv) {
  PcStart(argc, argv, ProgramKind::Graphics);
  Halt(CreditsScroller());
}
