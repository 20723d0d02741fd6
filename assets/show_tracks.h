// The show's 22 tracks, in the order the start-up sequence requests them:
// the one list of their names, and the name of their set. The production's
// slots are named after the first column; the build reads the second and the
// set's name to embed the track files sync_<name>.vemb
// (assets/embedded.cmake), and the editor link and the track export use the
// list as the show's track order.
#pragma once

// The set's name, the first part of every track file's name.
constexpr char showTrackSetName[] = "sync";

#define DEMO_SHOW_TRACKS(TRACK) \
    TRACK(Glasses, "glasses")   \
    TRACK(Scene, "scene")       \
    TRACK(Fade, "fade")         \
    TRACK(CamX, "cam.x")        \
    TRACK(CamY, "cam.y")        \
    TRACK(CamZ, "cam.z")        \
    TRACK(CamRx, "cam.rx")      \
    TRACK(CamRy, "cam.ry")      \
    TRACK(CamRz, "cam.rz")      \
    TRACK(CamS, "cam.s")        \
    TRACK(Rgbs, "rgbs")         \
    TRACK(LogoX, "logo.x")      \
    TRACK(LogoY, "logo.y")      \
    TRACK(LogoS, "logo.s")      \
    TRACK(Text, "text")         \
    TRACK(Left, "left")         \
    TRACK(Z, "z")               \
    TRACK(X, "x")               \
    TRACK(Y, "y")               \
    TRACK(Bd, "bd")             \
    TRACK(Bdx, "bdx")           \
    TRACK(Bdy, "bdy")
