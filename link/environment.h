// The environment variables that pass between the player and the parts it
// runs: who sets each one and who reads it. The parts' own settings for the
// user (KAV_MACHINE, KAV_TRACE, the capture's files) are the platform's and
// the show's.
#pragma once

// Set by the player for each part (process transport): the descriptor number
// of the page's file; read by the part's multiplex answer, which maps it.
inline constexpr char ENV_PLAYER_FD[] = "KAV_PLAYER_FD";
// Set by the player for each part: where the part's clock starts on the show's
// time line (the previous part's end); read by the platform's time model.
inline constexpr char ENV_TIME_START_US[] = "KAV_TIME_START_US";
// Set by the player (--start) for each part until one has begun its output:
// a scene name or [end:]ORDER[:ROW]; read by the platform's viewer, which holds the
// output back until there.
inline constexpr char ENV_START[] = "KAV_START";
// Set by the user, or by the player for the last part of a render or --wav run
// (it drops the user's in virtual time); read by the platform's key script.
inline constexpr char ENV_KEYS[] = "KAV_KEYS";
// Set by the user; the player replaces it with "capture" or "none" for a part
// in virtual time; read by the platform, which starts that display.
inline constexpr char ENV_DISPLAY[] = "KAV_DISPLAY";
// Set by the player in a render: the descriptor of its frame pipe; read by the
// platform's capture, which writes each refresh at its own size there.
inline constexpr char ENV_CAPTURE_NATIVE_FD[] = "KAV_CAPTURE_NATIVE_FD";
// Set by the user: the file every part of the show adds its refreshes'
// hashes to, in show order; the player empties it before the first part, the
// platform's capture appends.
inline constexpr char ENV_CAPTURE_HASHES[] = "KAV_CAPTURE_HASHES";
// The user's capture settings begin so; the player does not hand them to a
// part it captures itself.
inline constexpr char ENV_CAPTURE_PREFIX[] = "KAV_CAPTURE_";
// Set by the player for each part of a real-time run: the descriptor of a
// memory file that hands the window on from part to part (where it stands, its
// size, full screen, the overlay); the platform's window reads it as it opens
// and writes it as it closes.
inline constexpr char ENV_WINDOW_FD[] = "KAV_WINDOW_FD";
// Set by the player (--timeline, --scenes): the file the parts' viewers append
// their timeline rows to.
inline constexpr char ENV_TIMELINE[] = "KAV_TIMELINE";
// Set by the player (--overlay) to "1": the parts' viewers draw the sync
// overlay on every picture.
inline constexpr char ENV_OVERLAY[] = "KAV_OVERLAY";
// Set by the user for a part built with the player inside (the in-process
// transport): the options file whose launch line naming the part says what
// it plays (SNX.PRM when unset); read by that player.
inline constexpr char ENV_PLAYER_OPTIONS[] = "KAV_PLAYER_OPTIONS";
// Set by the user for a part built with the player inside: the WAV file its
// sound goes to; read by that player.
inline constexpr char ENV_PLAYER_WAV[] = "KAV_PLAYER_WAV";
// Set by the user (the speed bench): after each virtual-time part the player
// says on stderr how often the part met it.
inline constexpr char ENV_LOCKSTEP_STATS[] = "KAV_LOCKSTEP_STATS";
