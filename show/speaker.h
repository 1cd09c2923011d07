// The PC speaker gate (port 61h bits 0 and 1).
#pragma once

// Reads port 61h, clears the timer gate and speaker data bits, writes it back:
// the speaker is silent. At the start of the main part and after the end
// part's final picture is loaded.
void SpeakerOff();
