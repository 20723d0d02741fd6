// The page around the program in the browser (page_web.cpp; the page's own
// code is web/page.js). The program tells the page each frame it draws; the
// page asks the show to play once the person clicks, to play again after its
// end, to hold while the tab is hidden and to take the closing's stream once
// it has fetched it, through the functions it calls by name
// (demo_set_paused, demo_play_again, demo_page_hidden, demo_stream_arrived).
//
// A link picks the editor the page connects to (`?edit=HOST:PORT`), so the
// page connects at once only to this machine (loopbackHost); for any other
// host the show starts paused and the page asks the person, naming the host,
// and the link is started only when they choose to connect
// (demo_connect_editor); demo_decline_editor plays on without it.
//
// Contract: attachPage is called once, before the run loop, with the show
// the page drives; nothing here fails.
#pragma once

#include <string>

struct Show;
struct ShowLink;

void attachPage(Show& show);
// After each frame drawn: its row, for the page's status.
void reportFrame(const Show& show);
// The show's end by itself: the page is told of its last frame, then of the
// end (the end routine of the browser's show).
void endShowFromPage();
// In place of startShowLink, before the display comes up.
void startShowLinkFromPage(ShowLink& showLink, Show& show, const std::string& host, int port,
                           const std::string& exportDir);
