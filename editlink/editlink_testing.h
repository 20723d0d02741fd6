// The editor link as its tests and benchmark watch it.
#pragma once

#include "editlink/editlink.h"

// Whether the link is connected to an editor now.
bool editLinkConnected(const EditLink& link);
