// The whole-show render: every part captures its refreshes as raw rgb24 frames
// into a pipe to an ffmpeg encoder the player started, the player writes the
// sound it mixes in lockstep into a WAV file, and at the end a second ffmpeg
// run puts both into the output file. Temporaries live in one directory under
// the system's temporary directory and are removed in every case.
#pragma once

#include <string>

#include "player/music.h"
#include "player/wav.h"

inline constexpr const char* RENDER_SIZE = "960x720";
inline constexpr int RENDER_FPS = 70;

bool RenderBegin(const std::string& output, const MusicFormat& format, std::string& error);
// The write end of the video pipe, inherited by the parts.
int RenderVideoFd();
WavFile* RenderWav();
// Ends the video, muxes it with the sound into the output file.
bool RenderFinish(std::string& error);
// Stops the encoder and removes the temporaries (player stopped).
void RenderAbort();
