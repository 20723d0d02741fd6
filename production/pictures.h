// The pictures the layers bind, by the GL texture name each is uploaded
// under (1 to 40, in the order of the embedded content). The body poses 5
// to 8 come from BodyFrameTable, the captions from `bd` above a base.
#pragma once

enum Picture : unsigned {
    LogoCardPicture = 1,   // the opening's logo card
    SunburstPicture = 2,   // the closing's spinning sunburst
    BackdropPicture = 3,   // the closing's backdrop
    CamCardPicture = 4,    // the opening's cam card
    FrontCardPicture = 9,  // the card in front of the figure row
    Figure1HeadPicture = 10,
    LeftCardPicture = 11,  // the closing's left card
    Figure5HeadPicture = 12,
    Figure2HeadPicture = 13,
    Figure3HeadPicture = 14,
    Figure4HeadPicture = 15,
    Figure7HeadPicture = 16,
    Figure6HeadPicture = 17,
    GroundStripPicture = 18,  // along the bottom of the backdrop
    Figure7BodyPicture = 19,
    MeshPicture = 39,  // the opening's lit ring mesh
};

// Caption pictures: the rounded `bd` + base. The opening's are 20 to 28, the
// closing's 29 to 38.
constexpr double openingCaptionBase = 19.0;
constexpr double closingCaptionBase = 28.0;
