// Reads one candidate real-number line per line of the file named by its
// argument and prints what the level reader makes of each: the result code
// and the float's bits in hex.
// Built for node with the browser build's compiler, and compared with the
// native build by the page's test.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "level/reader.h"

using namespace zarn2vokk;

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        float v = -1.0f;
        const int r = parseRealLine(line, v);
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        std::printf("%d %08x\n", r, unsigned(bits));
    }
    return 0;
}
