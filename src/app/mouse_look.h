// The mouse look: after each frame the camera turns by how far the cursor has left a fixed
// screen point, and the cursor goes back there. It belongs to the window that has the
// focus: another window's pointer is never moved or read.
#pragma once

// The frame's look, after the swap. While the window lacks the focus, or (windowed) the
// pointer has not come over it since the focus came, it does nothing. The first look
// after that (the first of a run, the first after a box or a regained focus) puts the
// cursor at the fixed point and turns nothing, so the view turns only by moves the user
// made from there; every later one turns by the distance, a twentieth of it in whole
// degrees, and clamps the pitch.
void LookWithMouse();

// A mouse move may turn the heading (the window procedure's own turn): only once the look
// has put the cursor at its fixed point since the window took the focus.
bool MouseMoveTurns();
