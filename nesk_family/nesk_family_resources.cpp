// The typefaces and the wood texture, apart from the code so that a change to
// the code never compiles them again.

#include "resources/UIFonts.cpp"
#include "resources/UITextures.cpp"
