#pragma once
// Loads the window module beside the program (or in its installed folder) and runs the
// window; when it cannot be loaded, says why on stderr and returns 1.
int RunWindowFromModule(int argc, char** argv);
