#include "level/level.h"

#include "level/fail.h"

std::vector<Texture> TEXTURES;
std::vector<Tile> TILES;
std::vector<TriggerFields> TRIGGERFIELDS;
std::vector<int64_t> TILELINE;

std::string NAME, DESC, MUSIC, SKY;
int32_t WIDTH = 0, HEIGHT = 0;
bool HAVEPANELS = false, HAVEITEMS = false, HAVEAREAS = false, HAVETRIGGERS = false;

std::string INPUTFILE;
std::string OUTPUTFILE = "MAP01";
bool LISTTEXTURES = false;

void stopRun(const std::string &message) { throw RunError(message); }

bool ISCOLLIDE(int32_t X0, int32_t Y0, int32_t W0, int32_t H0, int32_t X1, int32_t Y1,
               int32_t W1, int32_t H1)
{
    const int32_t XX0 = SUB32(ADD32(X0, W0), 1);
    const int32_t YY0 = SUB32(ADD32(Y0, H0), 1);
    const int32_t XX1 = SUB32(ADD32(X1, W1), 1);
    const int32_t YY1 = SUB32(ADD32(Y1, H1), 1);
    return XX0 >= X1 && X0 <= XX1 && YY0 >= Y1 && Y0 <= YY1;
}

const Texture &WALLTEXTURE(const Tile &T)
{
    Z2V_CHECK(!TEXTURES.empty(), "no built-in texture entry");
    if (T.S < 0 || size_t(T.S) >= TEXTURES.size())
        return TEXTURES[0];
    return TEXTURES[size_t(T.S)];
}
