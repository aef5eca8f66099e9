#include "level/level.h"

#include "common/failure.h"

bool ISCOLLIDE(int32_t X0, int32_t Y0, int32_t W0, int32_t H0, int32_t X1, int32_t Y1,
               int32_t W1, int32_t H1)
{
    const int32_t XX0 = SUB32(ADD32(X0, W0), 1);
    const int32_t YY0 = SUB32(ADD32(Y0, H0), 1);
    const int32_t XX1 = SUB32(ADD32(X1, W1), 1);
    const int32_t YY1 = SUB32(ADD32(Y1, H1), 1);
    return XX0 >= X1 && X0 <= XX1 && YY0 >= Y1 && Y0 <= YY1;
}

const Texture &Level::wallTexture(const Tile &T) const
{
    Z2V_CHECK(!TEXTURES.empty(), "no built-in texture entry");
    if (T.S < 0 || size_t(T.S) >= TEXTURES.size())
        return TEXTURES[0];
    return TEXTURES[size_t(T.S)];
}

Rect Level::targetOf(const Tile &T) const
{
    const TriggerFields &G = fields(T);
    return {G.X0, G.Y0, SUB32(G.X1, G.X0), SUB32(G.Y1, G.Y0)};
}

Rect Level::wallRect(const Tile &T) const
{
    const Texture &TX = wallTexture(T);
    return {T.X, T.Y, TX.W, TX.H};
}
