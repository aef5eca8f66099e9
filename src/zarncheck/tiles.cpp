// The checks of the tiles one by one, of the level's size and of walls that
// stand on one another.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "convert/triggers.h"
#include "level/doorwalls.h"
#include "zarncheck/checks.h"

namespace zarn2vokk {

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
        std::string s;
        for (const uint32_t k : firstHits(trigger))
            s += (s.empty() ? "tile " : "; tile ") + std::to_string(k) + ", line " +
                 std::to_string(L.tileLines[k]);
        if (total > shown)
            s += "; and " + std::to_string(total - shown) + " more";
        return s;
    }

    // The lines of the first few of them.
    std::vector<int64_t> lines(size_t trigger)
    {
        std::vector<int64_t> r;
        for (const uint32_t k : firstHits(trigger))
            r.push_back(L.tileLines[k]);
        return r;
    }

private:
    // The first few tiles whose target rectangle the press takes in, the
    // trigger itself left out.
    std::vector<uint32_t> firstHits(size_t trigger)
    {
        if (!targets)
            targets.emplace(L);
        const TriggerFields &g = L.fields(L.TILES[trigger]);
        std::vector<uint32_t> hits;
        targets->query({g.X0, g.Y0, 16, 16}, hits);
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        hits.erase(std::remove(hits.begin(), hits.end(), uint32_t(trigger)), hits.end());
        if (hits.size() > shown)
            hits.resize(shown);
        return hits;
    }

    static constexpr size_t shown = 3;
    const Level &L;
    std::optional<TargetIndex> targets;
};

// Whether R lies wholly within (0, 0, W, H).
bool inside(const Rect &R, int32_t W, int32_t H)
{
    return R.X >= 0 && R.Y >= 0 && int64_t(R.X) + R.W <= W && int64_t(R.Y) + R.H <= H;
}

bool isWhole(float v) { return v >= 0.0f && v <= 1e7f && float(int32_t(v)) == v; }

// A size in units as the level would give it: "2", "0.5".
std::string number(float v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%g", double(v));
    return s;
}

}  // namespace

// Walls of the same kind on the same spot with the same size. Each wall's
// kind, spot and size is hashed into a bit table of eight bits a wall, and
// a second table marks the bits met twice; only the walls on those bits
// (the duplicates, and about one wall in twelve besides) are sorted, by the
// full hash, and compared in full. A million walls cost 2 MB here, not a
// copy of their fields.
void checkDuplicateWalls(LevelCheck &c)
{
    const Level &L = c.level;
    struct Key {
        uint64_t hash;
        uint32_t tile;
        bool operator<(const Key &o) const
        {
            return hash != o.hash ? hash < o.hash : tile < o.tile;
        }
    };
    struct Wall {
        int32_t t, x, y, w, h;
        bool operator==(const Wall &o) const
        {
            return t == o.t && x == o.x && y == o.y && w == o.w && h == o.h;
        }
    };
    auto wallOf = [&L](size_t tile) {
        const Tile &t = L.TILES[tile];
        Wall w{t.T, t.X, t.Y, 0, 0};
        panelSize(L, t, w.w, w.h);
        return w;
    };
    auto hashOf = [](const Wall &w) {
        uint64_t h = 14695981039346656037ull;
        for (const int32_t v : {w.t, w.x, w.y, w.w, w.h})
            h = (h ^ uint32_t(v)) * 1099511628211ull;
        return h ^ (h >> 31);
    };
    size_t count = 0;
    for (const Tile &t : L.TILES)
        count += isWallKind(t.T) ? 1 : 0;
    if (count < 2)
        return;
    size_t bits = 1024;
    while (bits < count * 8)
        bits *= 2;
    std::vector<bool> seen(bits), twice(bits);
    for (size_t i = 0; i < L.TILES.size(); ++i) {
        if (!isWallKind(L.TILES[i].T))
            continue;
        const size_t b = size_t(hashOf(wallOf(i)) & (bits - 1));
        if (seen[b])
            twice[b] = true;
        seen[b] = true;
    }
    std::vector<Key> walls;
    for (size_t i = 0; i < L.TILES.size(); ++i) {
        if (!isWallKind(L.TILES[i].T))
            continue;
        const uint64_t h = hashOf(wallOf(i));
        if (twice[size_t(h & (bits - 1))])
            walls.push_back({h, uint32_t(i)});
    }
    std::sort(walls.begin(), walls.end());
    // Within a run of equal hashes, each wall is compared with the first of
    // each kind, spot and size met so far in the run (nearly always one).
    std::vector<size_t> firsts;
    for (size_t i = 0; i < walls.size(); ++i) {
        if (i == 0 || walls[i].hash != walls[i - 1].hash) {
            firsts.assign(1, walls[i].tile);
            continue;
        }
        const Wall w = wallOf(walls[i].tile);
        size_t other = SIZE_MAX;
        for (const size_t f : firsts)
            if (wallOf(f) == w) {
                other = f;
                break;
            }
        if (other == SIZE_MAX) {
            firsts.push_back(walls[i].tile);
            continue;
        }
        c.problems.tileWarning(
            L, walls[i].tile, FindingCode::duplicateWall,
            "a wall of the same kind and size (" + std::to_string(w.w) + "x" + std::to_string(w.h) +
                ") as tile " + std::to_string(other) + " (line " +
                std::to_string(L.tileLines[other]) + ") on the same spot (" + std::to_string(w.x) +
                ", " + std::to_string(w.y) + "): remove one of them",
            {numberValue("other", int64_t(other)), numberValue("width", w.w),
             numberValue("height", w.h), numberValue("x", w.x), numberValue("y", w.y)},
            {L.tileLines[other]});
    }
}

void checkTiles(LevelCheck &c)
{
    const Level &L = c.level;
    ProblemList &problems = c.problems;
    const int32_t WIDTH = L.WIDTH, HEIGHT = L.HEIGHT;
    for (const Warning &w : c.warnings)
        if (w.kind != Warning::Kind::textureNotLoaded)
            problems.tileWarning(L, w.index,
                                 w.kind == Warning::Kind::noSuchTexture ? FindingCode::noSuchTexture
                                                                        : FindingCode::unknownKind,
                                 tileWarningText(w), {numberValue("value", w.value)});

    const bool areaKnown = WIDTH > 0 && HEIGHT > 0;
    // The map stores the level's size in 16-bit fields.
    const auto checkSide = [&](int64_t line, const char *what, int32_t value) {
        const std::string named = std::string("the level ") + what + " " + std::to_string(value);
        if (value <= 0)
            problems.warning(line, FindingCode::levelSizeNotPositive, named + " is not positive",
                             {textValue("side", what), numberValue("value", value)});
        else if (value > 65535)
            problems.warning(line, FindingCode::levelSizeTooLarge,
                             named + " does not fit the map's 16-bit field: it becomes " +
                                 std::to_string(value & 0xFFFF),
                             {textValue("side", what), numberValue("value", value),
                              numberValue("becomes", value & 0xFFFF)});
    };
    checkSide(widthLine, "width", WIDTH);
    checkSide(heightLine, "height", HEIGHT);

    const std::vector<DamagePressLines> damageWarnings = damagePressWarnings(L);
    size_t nextDamage = 0;  // the first of them not yet reached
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
            problems.tileWarning(L, i, FindingCode::builtinTexture,
                                 std::string("the wall is on texture entry 0, the built-in "
                                             "one, and is hidden in the map: ") +
                                     (lastTexture >= 1 ? "give it a texture of the level (1 to " +
                                                             std::to_string(lastTexture) + ")"
                                                       : "the level names no texture to give it"),
                                 {numberValue("textures", lastTexture)});
        if (isTriggerKind(t.T) && !isKnownTrigger(t.S))
            problems.tileWarning(L, i, FindingCode::unknownTrigger,
                                 "unknown ZARN trigger " + std::to_string(t.S) +
                                     ", left out of the map",
                                 {numberValue("subtype", t.S)});
        if (nextDamage < damageWarnings.size() && damageWarnings[nextDamage].tile == i) {
            const size_t n = damageWarnings[nextDamage++].lines;
            problems.tileWarning(
                L, i, FindingCode::damagePress,
                "the damage trigger's press at " + std::to_string(g.X0) + "x" +
                    std::to_string(g.Y0) + " (16x16) takes in the target rectangle of " +
                    counted(n, "other tile", "other tiles") + " (" + pressedTiles.name(i, n) +
                    "), which it may set off (the converter warns \"trigger damage may "
                    "activate triggers at " +
                    std::to_string(g.X0) + "x" + std::to_string(g.Y0) + "\"" +
                    (n == 1 ? std::string() : std::string(" ") + std::to_string(n) + " times") +
                    ")",
                {numberValue("x", g.X0), numberValue("y", g.Y0), numberValue("tiles", int64_t(n))},
                pressedTiles.lines(i));
        }
        if (!areaKnown || t.T < 0 || t.T > ZARN_SUIT)
            continue;
        Rect r{t.X, t.Y, 1, 1};
        const char *what = isWallKind(t.T)   ? "wall"
                           : isItemKind(t.T) ? "item"
                           : isAreaKind(t.T) ? "point"
                                             : "trigger";
        if (isWallKind(t.T)) {
            panelSize(L, t, r.W, r.H);
        } else if (isTriggerKind(t.T)) {
            r.W = std::max(unitsToPixels(g.SX), int32_t(1));
            r.H = std::max(unitsToPixels(g.SY), int32_t(1));
        }
        auto at = [&t] {
            return std::string("(") + std::to_string(t.X) + ", " + std::to_string(t.Y) + ")";
        };
        if (!ISCOLLIDE(r.X, r.Y, r.W, r.H, 0, 0, WIDTH, HEIGHT)) {
            problems.tileWarning(L, i, FindingCode::outsideLevel,
                                 std::string("the ") + what + " at " + at() +
                                     " lies outside the level's " + levelArea + " area",
                                 {textValue("what", what), numberValue("x", t.X),
                                  numberValue("y", t.Y), numberValue("width", WIDTH),
                                  numberValue("height", HEIGHT)});
        } else if (!inside(r, WIDTH, HEIGHT)) {
            // A size in pixels where units of 16 are meant: whole numbers
            // that reach past the edge, and would fit as pixels.
            const bool pixels = isTriggerKind(t.T) && isWhole(g.SX) && isWhole(g.SY) &&
                                g.SX >= 1.0f && g.SY >= 1.0f && (g.SX >= 16.0f || g.SY >= 16.0f) &&
                                inside({t.X, t.Y, int32_t(g.SX), int32_t(g.SY)}, WIDTH, HEIGHT);
            if (pixels)
                problems.tileWarning(
                    L, i, FindingCode::triggerSizeInPixels,
                    "the trigger's activation area, " + number(g.SX) + "x" + number(g.SY) +
                        " units of 16 pixels (" + std::to_string(r.W) + "x" + std::to_string(r.H) +
                        " pixels), reaches past the level's " + levelArea +
                        " area: if the size was meant in pixels, it is " + number(g.SX / 16.0f) +
                        "x" + number(g.SY / 16.0f) + " units",
                    {numberValue("sx", int64_t(r.W)), numberValue("sy", int64_t(r.H)),
                     numberValue("width", WIDTH), numberValue("height", HEIGHT)});
            else
                problems.tileWarning(
                    L, i, FindingCode::pastLevelEdge,
                    std::string("the ") + what + " at " + at() + ", " + std::to_string(r.W) + "x" +
                        std::to_string(r.H) + ", reaches past the level's " + levelArea + " area",
                    {textValue("what", what), numberValue("x", t.X), numberValue("y", t.Y),
                     numberValue("w", r.W), numberValue("h", r.H), numberValue("width", WIDTH),
                     numberValue("height", HEIGHT)});
        }
        if (isTriggerKind(t.T) && t.S == ZARN_TELEPORT &&
            !inside({g.X0, g.Y0, 1, 1}, WIDTH, HEIGHT))
            problems.tileWarning(L, i, FindingCode::teleportOutside,
                                 "the teleport's destination (" + std::to_string(g.X0) + ", " +
                                     std::to_string(g.Y0) + ") lies outside the level's " +
                                     levelArea + " area",
                                 {numberValue("x", g.X0), numberValue("y", g.Y0),
                                  numberValue("width", WIDTH), numberValue("height", HEIGHT)});
    }
    if (!spawn)
        problems.warning(0, FindingCode::noSpawn,
                         "no spawn point (a deathmatch or team point, kinds 39 to 41): "
                         "players have nowhere to start");
}

}  // namespace zarn2vokk
