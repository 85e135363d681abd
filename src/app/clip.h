// A clip of the view: F9 records one whole turntable cycle (the camera handed back where
// the user had it at the end), Shift+F9 records what the user does, up to 30 seconds,
// until Shift+F9 again. While a clip records, each drawn frame is one frame of the clip
// and the scene's clock steps by a 30th of a second a frame. The frames are the view
// without the HUD, read back as F12's picture is, and go to the platform's encoder beside
// the program; the HUD shows a red mark with the seconds recorded, then where the clip
// went or why it could not be saved.
#pragma once

// Frames at 30 a second: a turntable cycle, and the longest recording.
inline constexpr int kClipRate = 30;
inline constexpr int kTurntableClipFrames = 240;
inline constexpr int kLongestClipFrames = 30 * kClipRate;

// F9 released: a turntable clip starts, or the clip that records ends and is saved.
void ToggleTurntableClip();
// Shift+F9 released: a recording of what the user does starts, or the one that runs ends.
void ToggleRecordedClip();
// T released: the turntable starts or ends (not while F9's clip holds it).
void ToggleTurntable();
// A walking or turning key, or a mouse move: the turntable ends unless F9's clip holds it.
void CameraTakenByUser();
// F9's clip holds the camera: the user's input moves nothing until it ends.
bool CameraHeldByClip();
// A clip records now (the loop paces itself to the clip's rate).
bool ClipRecording();
// Called by the frame after the scene and before the HUD: the view goes into the clip.
void TakeClipFrame();
// Once a frame after the walk: the turntable's step, and the clip's end when it is full.
void AdvanceClip();
// Once a frame, never waiting: takes a saved clip's end and the line that tells of it.
void PollClip();
// The program ends: a clip that records is given up, nothing left under its name.
void AbandonRunningClip();
// The HUD's lines about clips (code page 1251 bytes), nullptr when none: the turntable's
// line while it runs, the red mark while recording, the last save's line for a while.
const char* TurntableLineShown();
const char* RecordingLineShown();
const char* ClipLineShown();
// A clip records or is being saved, or its line is shown (the frame-gap measurement).
bool ClipBusy();
// Forgets every clip's state (tests).
void ResetClip();
