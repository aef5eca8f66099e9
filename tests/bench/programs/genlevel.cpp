// z2v-genlevel TILES SEED > level.qmt: a level of TILES tiles for the
// benchmarks. Seven in ten tiles are walls on a grid, two in ten items and
// area points, one in ten triggers: of those a tenth open or close doors, a
// tenth are timed doors, a tenth damage zones (half of them with a separate
// zone, so the press check runs) and the rest exits, teleports, extenders and
// switches. Door rectangles take in a few walls each. The textures are the
// benchmark's three images, named img\a.png, img\b.png, img\c.png.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

uint32_t state = 1;
uint32_t next()
{
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: z2v-genlevel TILES SEED\n");
        return 2;
    }
    const long tiles = std::strtol(argv[1], nullptr, 10);
    state = uint32_t(std::strtoul(argv[2], nullptr, 10));
    std::string s = "Bench level\nGenerated for the benchmarks\n";
    // A square area that holds the walls at one per 32x32 cell.
    long side = 1;
    while (side * side < tiles)
        ++side;
    const long px = side * 32;
    s += std::to_string(px) + "\n" + std::to_string(px) + "\n*NO_MUSIC\n*NO_BACKGROUND\n4\n";
    s += "img\\a.png\nimg\\b.png\nimg\\c.png\n";
    auto line = [&s](long v) {
        s += std::to_string(v);
        s += '\n';
    };
    for (long i = 0; i < tiles; ++i) {
        const long k = i % 10;
        const long cell = i;
        const long x = (cell % side) * 32, y = (cell / side) * 32;
        if (k < 7) {
            line(next() % 8 == 0 ? long(next() % 7) : 0);  // mostly plain walls
            line(1 + long(next() % 3));
            line(x);
            line(y);
        } else if (k < 9) {
            line(k == 7 ? 11 + long(next() % 28) : 39 + long(next() % 5));
            line(0);
            line(x + 8);
            line(y + 8);
        } else {
            const long kind = 44 + long(next() % 5);
            const long r = long(next() % 10);
            long sub;
            if (r == 0)
                sub = long(next() % 2);  // close / open door
            else if (r == 1)
                sub = next() % 4 == 0 ? 2 : 101 + long(next() % 300);  // timed door
            else if (r == 2)
                sub = 6;  // damage
            else {
                static const long others[] = {3, 4, 5, 7, 8, 501, 8};
                sub = others[next() % 7];
            }
            line(kind);
            line(sub);
            line(x);
            line(y);
            s += "2\n1.5\n";
            if (sub == 8)
                continue;
            // A rectangle over the walls around the trigger.
            const long tx = x - 32 + long(next() % 16), ty = y - 32 + long(next() % 16);
            if (sub == 6 && next() % 2 == 0) {
                line(x);
                line(y);
                line(x + 32);
                line(y + 24);
                continue;
            }
            line(tx);
            line(ty);
            if (sub == 7)
                continue;
            line(tx + 64 + long(next() % 32));
            line(ty + 48 + long(next() % 32));
        }
    }
    if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size() || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
