// A picture of the view (F12, or the page's Save picture and Share): the next frame's
// scene, read before the HUD is drawn over it, goes to the platform's picture save; the
// loop never waits for the encoding or the writing. The HUD then says for a few seconds
// where the picture went, or why it could not be saved.
#pragma once

#include <cstddef>

// F12 was released: the next frame's view is taken. Every release is a picture: a view
// taken while a save runs waits, read back, for that save's end, and the saves follow one
// another in the order of the releases.
void RequestPicture();
// Called by the frame after the scene and before the HUD: reads the view back once for
// the releases since the last frame and hands it to the save, or queues it behind the one
// that runs.
void TakeRequestedPicture();
// Once a frame, never waiting: takes a save's end and the line that tells of it, and
// starts the next queued picture.
void PollPicture();
// The line about the last save (code page 1251 bytes) while it is shown; nullptr when none.
const char* PictureLineShown();
// A picture is requested or being saved, or its line is shown (the frame-gap measurement).
bool PictureBusy();
// Forgets the line and a request (a new run of the program body, tests).
void ResetPicture();
