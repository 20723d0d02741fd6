// The rows of the golden frames, chosen along the timeline so that every
// layer and both caption sets are seen, with what each one shows.
#pragma once

struct GoldenRow {
    int row;
    const char* what;
};

inline constexpr GoldenRow goldenRows[] = {
    {100, "opening: logo card sliding in, first caption"},
    {250, "mesh rising, caption 3"},
    {450, "mesh turning in the centre, caption 5"},
    {640, "cam card up at the lower left, caption 7"},
    {800, "logo card turning away, caption 9"},
    {856, "scene 1: the music fading, mesh sunk"},
    {872, "closing begins: backdrop coming down"},
    {1000, "figure row out of step, closing caption 1"},
    {1350, "figure 7 closing in"},
    {1700, "figure row in step, caption 9"},
    {2000, "caption 4 scaled by 0.7, left card"},
    {2470, "logo group dropping, row walking out"},
    {2800, "last caption, backdrop parted"},
    {3136, "backdrop and strip leaving"},
    {3168, "the end: a cleared frame"},
};
