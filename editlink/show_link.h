// The editor link bound to the show (`demo --edit`): a host record that acts
// on the production's 22 tracks and its clock, and the per-frame update.
//
// Contract: startShowLink is called once before the display comes up; it
// opens nothing. updateShowLink runs once per frame before the frame is
// drawn, on the thread that draws: it feeds the link the clock's row and
// whether it plays, and the editor's commands land within that call - keys
// in the production's tracks (track i is showTrackNames[i]), the cursor as a
// seek of the clock, pause and play, and the save as the 22 files
// "sync_<name>.vemb" written into the export folder (one line on stdout when
// saved, on stderr with the reason when not), and in the browser offered as
// downloads (platform/downloads.h). Everything the link itself
// reports is as editlink.h says.
#pragma once

#include <memory>
#include <string>

struct EditLink;
struct Production;

// The link's state, one in the entry's context; empty until started.
struct ShowLink {
    std::unique_ptr<EditLink> link;
    std::string exportDir;
    Production* production = nullptr;
    ShowLink();
    ~ShowLink();
};

void startShowLink(ShowLink& showLink, Production& production, const std::string& host, int port,
                   const std::string& exportDir);
void updateShowLink(ShowLink& showLink);
