#pragma once
// Runs the main window until it closes; returns the exit status.
int RunWindow(int argc, char** argv);
