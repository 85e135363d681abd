// The turntable (T): the camera leaves the user and swings on an arc in front of the
// plate, always facing the plate's centre, from 40 degrees left of the plate's axis to 40
// degrees right and back in 8 seconds. Its pose is a pure function of its own time, so a
// frame of it can be drawn offline (vitrelle-shot --turntable).
#pragma once

// One cycle, in seconds.
inline constexpr double kTurntableCycle = 8.0;

// Where the camera stands at turntable time t seconds (any t: the cycle repeats): the eye
// on the arc at the start view's distance from the plate's centre, eye height and pitch as
// at the start (no bob, pitch 0), heading towards the centre.
struct TurntablePose {
  float x = 0, z = 0, yaw = 0;
};
TurntablePose TurntablePoseAt(double t);

// Starts it from the cycle's beginning and puts the camera there.
void StartTurntable();
// Ends it: the camera stays where it is and is the user's again.
void EndTurntable();
bool TurntableRunning();
// Its time now, in seconds from its start.
double TurntableTime();
// Once a frame after the walk: the turntable's time goes on by step seconds and the camera
// takes the pose of the new time. Nothing while it is not running.
void AdvanceTurntable(double step);
