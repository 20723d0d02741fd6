// The production: the start-up sequence and the frame routine.
#pragma once

void startUp();
void drawFrame();
