// The subsystems' shares of the main frame, made for a frame before it is created.
#pragma once

class CMainFrame;

// Adds every subsystem's part to the frame (the program's real set).
void AddFrameParts(CMainFrame& frame);
