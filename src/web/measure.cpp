// Texture measurement in the browser build: the sizes come from the page
// (its decoders, or the image's header), looked up by path.
#include "web/sizes.h"

#include "analysis/doors.h"
#include "analysis/textures.h"
#include "analysis/warnings.h"
#include "level/level.h"
#include "mapwriter/format.h"

// Gives each texture its size, ID and flags, then marks the doors. webSizer is empty until
// something assigns it, and calling an empty std::function fails, so it must be set before a level
// with textures past entry 0 is analysed.
WebSizer webSizer;

void MEASURETEXTURES()
{
    if (SKY == "*NO_BACKGROUND")
        SKY.clear();
    if (MUSIC == "*NO_MUSIC")
        MUSIC.clear();
    // Entry 0 must exist before it is indexed below.
    if (TEXTURES.empty())
        TEXTURES.emplace_back();
    Texture &builtIn = TEXTURES[0];
    builtIn.W = 16;
    builtIn.H = 16;
    builtIn.ID = 0;
    builtIn.FLAGS = PANEL_FLAG_HIDE;
    for (size_t i = 1; i < TEXTURES.size(); ++i) {
        Texture &tex = TEXTURES[i];
        std::string path = tex.NAME;
        // Only this copy gets forward slashes; NAME keeps what the level wrote.
        for (char &c : path)
            if (c == '\\')
                c = '/';
        const bool nulInName = path.find('\0') != std::string::npos;
        const WebSize size = nulInName ? WebSize{false, 0, 0, "the name holds a NUL byte"}
                                       : webSizer(path);
        if (size.known) {
            tex.W = size.width;
            tex.H = size.height;
        } else {
            tex.W = 16;
            tex.H = 16;
            reportAnalysisWarning({AnalysisWarning::Kind::textureNotLoaded, i,
                                   "texture " + path + " not loaded: " + size.reason, size.reason});
        }
        // Entry 1 gets ID 0, the same as the built-in entry, whose PANEL_FLAG_HIDE sets it apart.
        tex.ID = int32_t(i - 1);
        tex.FLAGS = 0;
    }
}

void ANALYSE()
{
    MEASURETEXTURES();
    MARKDOORS();
}
