// The implementation of the game's copy of stb_vorbis (see StbVorbisNames.h); its own code, compiled
// without our warnings.
#include "engine/audio/StbVorbisNames.h"

#include <stb_vorbis.h>
