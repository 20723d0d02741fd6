// What the embedded run holds, in its order: the one list. The build
// assembles the run from it and writes the tables over it
// (assets/embedded.cmake); the picture generator takes its file names from
// it. Images take the texture ids 1 to 40 in their order here; the font, the
// module and the track files of the show's set (assets/show_tracks.h, in
// ascending byte order of their names, where TRACK_FILES stands) lie between
// them. A .gif image is a GIF, every other one a PNG.
#pragma once

#define DEMO_EMBEDDED_RUN(IMAGE, FONT, MODULE, TRACK_FILES) \
    IMAGE("image01.png")                                    \
    IMAGE("image02.png")                                    \
    IMAGE("image03.png")                                    \
    IMAGE("image04.png")                                    \
    IMAGE("image05.gif")                                    \
    IMAGE("image06.gif")                                    \
    IMAGE("image07.gif")                                    \
    IMAGE("image08.gif")                                    \
    FONT("font.ttf")                                        \
    IMAGE("image09.png")                                    \
    IMAGE("image10.png")                                    \
    IMAGE("image11.png")                                    \
    IMAGE("image12.png")                                    \
    IMAGE("image13.png")                                    \
    IMAGE("image14.png")                                    \
    IMAGE("image15.png")                                    \
    IMAGE("image16.png")                                    \
    IMAGE("image17.png")                                    \
    MODULE("music.xm")                                      \
    IMAGE("image18.png")                                    \
    IMAGE("image19.gif")                                    \
    TRACK_FILES()                                           \
    IMAGE("image20.png")                                    \
    IMAGE("image21.png")                                    \
    IMAGE("image22.png")                                    \
    IMAGE("image23.png")                                    \
    IMAGE("image24.png")                                    \
    IMAGE("image25.png")                                    \
    IMAGE("image26.png")                                    \
    IMAGE("image27.png")                                    \
    IMAGE("image28.png")                                    \
    IMAGE("image29.png")                                    \
    IMAGE("image30.png")                                    \
    IMAGE("image31.png")                                    \
    IMAGE("image32.png")                                    \
    IMAGE("image33.png")                                    \
    IMAGE("image34.png")                                    \
    IMAGE("image35.png")                                    \
    IMAGE("image36.png")                                    \
    IMAGE("image37.png")                                    \
    IMAGE("image38.png")                                    \
    IMAGE("image39.png")                                    \
    IMAGE("image40.png")

// The images' file names, by texture id - 1.
#define DEMO_EMBEDDED_IMAGE_NAME(name) name,
#define DEMO_EMBEDDED_NOT_AN_IMAGE(...)
constexpr const char* embeddedImageFiles[] = {DEMO_EMBEDDED_RUN(
    DEMO_EMBEDDED_IMAGE_NAME, DEMO_EMBEDDED_NOT_AN_IMAGE, DEMO_EMBEDDED_NOT_AN_IMAGE, DEMO_EMBEDDED_NOT_AN_IMAGE)};
#undef DEMO_EMBEDDED_IMAGE_NAME
#undef DEMO_EMBEDDED_NOT_AN_IMAGE
