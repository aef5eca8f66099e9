// The checks of the tiles one by one, of the level's size and of walls that
// stand on one another.
#include <algorithm>
#include <optional>
#include <vector>

#include "convert/triggers.h"
#include "level/doorwalls.h"
#include "zarncheck/checks.h"

namespace {

// The size a wall's panel is written with.
void panelSize(const Level &L, const Tile &t, int32_t &w, int32_t &h)
{
    if (t.T >= ZARN_LIFTUP && t.T <= ZARN_LIFTRIGHT) {
        w = h = 16;
        return;
    }
    const Texture &tx = L.wallTexture(t);
    w = tx.W;
    h = tx.H;
}

// The first few of the tiles a damage trigger's press takes in the target
// rectangle of, by number and line; how many there are comes from the
// conversion's own count. Tiles without a target count as (0, 0, 0, 0).
class PressedTiles {
public:
    explicit PressedTiles(const Level &level) : L(level) {}
    std::string name(size_t trigger, size_t total)
    {
        constexpr size_t shown = 3;
        if (!targets)
            targets.emplace(L);
        const TriggerFields &g = L.fields(L.TILES[trigger]);
        std::vector<uint32_t> hits;
        targets->query({g.X0, g.Y0, 16, 16}, hits);
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        hits.erase(std::remove(hits.begin(), hits.end(), uint32_t(trigger)), hits.end());
        std::string s;
        for (size_t k = 0; k < hits.size() && k < shown; ++k)
            s += (k == 0 ? "tile " : "; tile ") + std::to_string(hits[k]) + ", line " +
                 std::to_string(L.tileLines[hits[k]]);
        if (total > shown)
            s += "; and " + std::to_string(total - shown) + " more";
        return s;
    }

private:
    const Level &L;
    std::optional<TargetIndex> targets;
};

} // namespace

// Walls of the same kind on the same spot with the same size.
void checkDuplicateWalls(LevelCheck &c)
{
    const Level &L = c.level;
    struct Key {
        int32_t t, x, y, w, h;
        uint32_t tile;
        bool operator<(const Key &o) const
        {
            if (t != o.t) return t < o.t;
            if (x != o.x) return x < o.x;
            if (y != o.y) return y < o.y;
            if (w != o.w) return w < o.w;
            if (h != o.h) return h < o.h;
            return tile < o.tile;
        }
        bool sameSpot(const Key &o) const
        {
            return t == o.t && x == o.x && y == o.y && w == o.w && h == o.h;
        }
    };
    std::vector<Key> walls;
    for (size_t i = 0; i < L.TILES.size(); ++i) {
        const Tile &t = L.TILES[i];
        if (!isWallKind(t.T))
            continue;
        Key k{t.T, t.X, t.Y, 0, 0, uint32_t(i)};
        panelSize(L, t, k.w, k.h);
        walls.push_back(k);
    }
    std::sort(walls.begin(), walls.end());
    size_t first = 0;  // the first wall of the group of walls[i]
    for (size_t i = 1; i < walls.size(); ++i) {
        if (!walls[i].sameSpot(walls[first])) {
            first = i;
            continue;
        }
        const Key &k = walls[i];
        const size_t other = walls[first].tile;
        c.problems.tileWarning(L, k.tile, "a wall of the same kind and size (" + std::to_string(k.w) +
                                         "x" + std::to_string(k.h) + ") as tile " +
                                         std::to_string(other) + " (line " +
                                         std::to_string(L.tileLines[other]) + ") on the same spot (" +
                                         std::to_string(k.x) + ", " + std::to_string(k.y) +
                                         "): remove one of them");
    }
}

void checkTiles(LevelCheck &c)
{
    const Level &L = c.level;
    ProblemList &problems = c.problems;
    const int32_t WIDTH = L.WIDTH, HEIGHT = L.HEIGHT;
    for (const Warning &w : c.warnings)
        if (w.kind != Warning::Kind::textureNotLoaded)
            problems.tileWarning(L, w.index, tileWarningText(w));

    const bool areaKnown = WIDTH > 0 && HEIGHT > 0;
    if (WIDTH <= 0)
        problems.warning(widthLine, "the level width " + std::to_string(WIDTH) +
                                        " is not positive");
    else if (WIDTH > 65535)
        problems.warning(widthLine, "the level width " + std::to_string(WIDTH) +
                                        " does not fit the map's 16-bit field: it becomes " +
                                        std::to_string(WIDTH & 0xFFFF));
    if (HEIGHT <= 0)
        problems.warning(heightLine, "the level height " + std::to_string(HEIGHT) +
                                         " is not positive");
    else if (HEIGHT > 65535)
        problems.warning(heightLine, "the level height " + std::to_string(HEIGHT) +
                                         " does not fit the map's 16-bit field: it becomes " +
                                         std::to_string(HEIGHT & 0xFFFF));

    const std::vector<size_t> damageWarnings = damagePressWarnings(L);
    PressedTiles pressedTiles(L);
    bool spawn = false;
    const std::string levelArea = std::to_string(WIDTH) + "x" + std::to_string(HEIGHT);
    const int64_t lastTexture = int64_t(L.TEXTURES.size()) - 1;
    for (size_t i = 0; i < L.TILES.size(); ++i) {
        const Tile &t = L.TILES[i];
        const TriggerFields &g = L.fields(t);
        if (t.T >= ZARN_DMPOINT && t.T <= ZARN_BLUETEAMPOINT)
            spawn = true;
        if (t.T >= ZARN_WALL && t.T <= ZARN_ACID2 && t.S == 0)
            problems.tileWarning(L, i, std::string("the wall is on texture entry 0, the built-in "
                                                "one, and is hidden in the map: ") +
                                        (lastTexture >= 1
                                             ? "give it a texture of the level (1 to " +
                                                   std::to_string(lastTexture) + ")"
                                             : "the level names no texture to give it"));
        if (isTriggerKind(t.T) && !isKnownTrigger(t.S))
            problems.tileWarning(L, i, "unknown ZARN trigger " + std::to_string(t.S) +
                                        ", left out of the map");
        if (isTriggerKind(t.T) && t.S == ZARN_DAMAGE) {
            const size_t n = damageWarnings[i];
            if (n > 0)
                problems.tileWarning(
                    L, i, "the damage trigger's press at " + std::to_string(g.X0) + "x" +
                           std::to_string(g.Y0) + " (16x16) takes in the target rectangle of " +
                           counted(n, "other tile", "other tiles") + " (" +
                           pressedTiles.name(i, n) +
                           "), which it may set off (the converter warns \"trigger damage may "
                           "activate triggers at " +
                           std::to_string(g.X0) + "x" + std::to_string(g.Y0) + "\"" +
                           (n == 1 ? "" : " " + std::to_string(n) + " times") + ")");
        }
        if (!areaKnown || t.T < 0 || t.T > ZARN_SUIT)
            continue;
        Rect r{t.X, t.Y, 1, 1};
        const char *what = isWallKind(t.T)      ? "wall"
                           : isItemKind(t.T)    ? "item"
                           : isAreaKind(t.T)    ? "point"
                                                : "trigger";
        if (isWallKind(t.T)) {
            panelSize(L, t, r.W, r.H);
        } else if (isTriggerKind(t.T)) {
            r.W = std::max(unitsToPixels(g.SX), int32_t(1));
            r.H = std::max(unitsToPixels(g.SY), int32_t(1));
        }
        if (!ISCOLLIDE(r.X, r.Y, r.W, r.H, 0, 0, WIDTH, HEIGHT))
            problems.tileWarning(L, i, std::string("the ") + what + " at (" + std::to_string(t.X) +
                                        ", " + std::to_string(t.Y) +
                                        ") lies outside the level's " + levelArea + " area");
    }
    if (!spawn)
        problems.warning(0, "no spawn point (a deathmatch or team point, kinds 39 to 41): "
                            "players have nowhere to start");
}

