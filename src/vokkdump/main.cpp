// vokkdump: lists a VOKK map as text, one line per block and per record, and
// reports on standard error every way in which the map departs from what the
// map writer produces. Every size, offset, layout and name comes from
// mapwriter/format.h, the tables the writer itself is built on.
//
// The file is read front to back in record-sized pieces (plus one pass over
// the block headers alone, so that references can be checked against blocks
// that come later), so memory does not grow with the size of the map.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "mapwriter/format.h"

namespace {

const char USAGE[] =
    "usage: vokkdump [-h] MAP\n"
    "Lists every block and record of the map file MAP on standard output, one\n"
    "line each, and reports every problem found in it on standard error.\n"
    "Exit status: 0 for a valid map, 1 for a map with problems, 2 for a file\n"
    "that cannot be read or a usage error.\n";

std::string PATH;              // the map's name as the user gave it, for messages
std::FILE *IN = nullptr;
uint64_t FILESIZE = 0;
uint64_t POS = 0;              // file position of the next byte to read
bool LISTING = false;          // false in the pre-scan: nothing is printed or reported
int PROBLEMS = 0;
int OUTERROR = 0;              // errno of the first failed write to standard output

// Filled by the pre-scan: whole records of the first texture and panel
// blocks, -1 when the map has no such block.
int64_t TEXTURECOUNT = -1;
int64_t PANELCOUNT = -1;

// The fields the checks read, found by name in the format's layouts.
const Field *BLOCKTYPE, *BLOCKRESERVED, *BLOCKSIZE, *PANELTEX, *TRIGGERTYPE, *DOORPANEL;

[[noreturn]] void CANNOTREAD(const std::string &WHY)
{
    std::fflush(stdout);
    std::fprintf(stderr, "vokkdump: %s: %s\n", PATH.c_str(), WHY.c_str());
    std::exit(2);
}

void READ(uint8_t *B, uint64_t N)
{
    errno = 0;
    if (N > 0 && std::fread(B, 1, size_t(N), IN) != size_t(N)) {
        const int E = errno;
        CANNOTREAD(std::ferror(IN) && E != 0 ? std::strerror(E)
                                              : "the file got shorter while being read");
    }
    POS += N;
}

void SEEKTO(uint64_t P)
{
    errno = 0;
    if (::fseeko(IN, off_t(P), SEEK_SET) != 0)
        CANNOTREAD(std::strerror(errno));
    POS = P;
}

// Keeps the reason of the first failed write to standard output; errno is
// cleared before the write that OK reports on.
void NOTEOUT(bool OK)
{
    if (!OK && OUTERROR == 0)
        OUTERROR = errno;
}

void LINE(const std::string &S)
{
    if (!LISTING)
        return;
    errno = 0;
    NOTEOUT(std::fwrite(S.data(), 1, S.size(), stdout) == S.size() &&
            std::fputc('\n', stdout) != EOF);
}

// Flushes standard output; a failed write, now or earlier, is reported with
// its reason. False when the output is lost.
bool FLUSHOUT()
{
    errno = 0;
    NOTEOUT(std::fflush(stdout) == 0);
    if (!std::ferror(stdout))
        return true;
    std::fprintf(stderr, "vokkdump: standard output: %s\n",
                 OUTERROR != 0 ? std::strerror(OUTERROR) : "write failed");
    return false;
}

void PROBLEM(uint64_t AT, const std::string &WHAT)
{
    if (!LISTING)
        return;
    ++PROBLEMS;
    errno = 0;
    NOTEOUT(std::fflush(stdout) == 0);  // keeps the two streams in step
    std::fprintf(stderr, "vokkdump: %s: offset %llu: %s\n", PATH.c_str(),
                 static_cast<unsigned long long>(AT), WHAT.c_str());
}

std::string NUM(int64_t V) { return std::to_string(V); }

std::string RECORDS(int64_t N) { return NUM(N) + (N == 1 ? " record" : " records"); }

// Bytes as a quoted string: printable ASCII as it is, except \ and ", which
// are escaped, and every other byte as \xNN.
std::string QUOTE(const uint8_t *P, size_t N)
{
    std::string S = "\"";
    for (size_t I = 0; I < N; ++I) {
        const uint8_t C = P[I];
        if (C == '\\' || C == '"') {
            S += '\\';
            S += char(C);
        } else if (C >= 0x20 && C < 0x7F) {
            S += char(C);
        } else {
            char B[5];
            std::snprintf(B, sizeof B, "\\x%02x", C);
            S += B;
        }
    }
    return S + "\"";
}

// A value by its constant's name where it has one: a bit set as its bits'
// names joined by "|" when every bit has a name; otherwise the number.
std::string SHOWVALUE(ValueNames FAMILY, int64_t V)
{
    if (FAMILY == ValueNames::None)
        return NUM(V);
    if (const char *N = nameOf(FAMILY, int32_t(V)))
        return N;
    if (isBitSet(FAMILY) && V > 0) {
        size_t COUNT = 0;
        const NamedValue *T = familyTable(FAMILY, COUNT);
        std::string S;
        int64_t LEFT = V;
        for (size_t I = 0; I < COUNT; ++I) {
            if (T[I].value != 0 && (LEFT & T[I].value) == T[I].value) {
                S += S.empty() ? "" : "|";
                S += T[I].name;
                LEFT &= ~int64_t(T[I].value);
            }
        }
        if (LEFT == 0)
            return S;
    }
    return NUM(V);
}

std::string SHOWTYPE(int64_t TYP)
{
    const char *N = nameOf(ValueNames::TriggerType, int32_t(TYP));
    return N ? std::string(N) : "type " + NUM(TYP);
}

// Appends " NAME=value" for every field of L, read from R; AT is the file
// offset of R, WHO names the record in messages.
void FIELDS(std::string &S, const Layout &L, const uint8_t *R, uint64_t AT, const std::string &WHO)
{
    for (size_t I = 0; I < L.count; ++I) {
        const Field &F = L.fields[I];
        S += ' ';
        S += F.name;
        S += '=';
        if (F.encoding != Encoding::String) {
            const int64_t V = fieldValue(R, F);
            S += SHOWVALUE(F.shownAs, V);
            if (F.encoding == Encoding::Bool && V > 1)
                PROBLEM(AT + F.offset, WHO + ": " + F.name + " is " + NUM(V) + ", not 0 or 1");
            continue;
        }
        // A string is shown up to its last non-zero byte, so bytes after a
        // zero show too; the converter keeps a level's text byte for byte, NUL
        // bytes included, so they are no problem. "(full)" marks a string
        // that fills its field with no zero byte at all.
        const uint8_t *P = R + F.offset;
        size_t END = F.size;
        while (END > 0 && P[END - 1] == 0)
            --END;
        S += QUOTE(P, END);
        if (std::memchr(P, 0, F.size) == nullptr)
            S += "(full)";
    }
}

// " nonzero=a,b,c": the offsets (from FROM's base) of the non-zero bytes in
// P[FROM..TO); empty when all are zero. FIRST gets the first such offset.
std::string NONZERO(const uint8_t *P, int32_t FROM, int32_t TO, int32_t &FIRST)
{
    std::string S;
    FIRST = -1;
    for (int32_t I = FROM; I < TO; ++I) {
        if (P[I] == 0)
            continue;
        if (FIRST < 0)
            FIRST = I;
        S += S.empty() ? "nonzero=" : ",";
        S += NUM(I);
    }
    return S;
}

void TRIGGERRECORD(std::string &S, const uint8_t *R, uint64_t AT, const std::string &WHO)
{
    FIELDS(S, TRIGGER_HEAD_LAYOUT, R, AT, WHO);
    const int64_t TYP = fieldValue(R, *TRIGGERTYPE);
    if (TYP < 1 || TYP > TRIGGER_MAX)
        PROBLEM(AT + TRIGGERTYPE->offset,
                WHO + ": trigger type " + NUM(TYP) + " is not 1.." + NUM(TRIGGER_MAX));
    S += " |";
    const uint8_t *D = R + TRIGGER_HEAD_SIZE;
    const uint64_t DAT = AT + uint64_t(TRIGGER_HEAD_SIZE);
    const Layout *L = triggerDataLayout(int32_t(TYP));
    int32_t FIRST = -1;
    if (L == nullptr) {
        const std::string NZ = NONZERO(D, 0, TRIGGER_DATA_SIZE, FIRST);
        S += NZ.empty() ? " zero" : " " + NZ;
        if (FIRST >= 0)
            PROBLEM(DAT + uint64_t(FIRST), WHO + ": data area of " + SHOWTYPE(TYP) +
                                               " is not zero");
        return;
    }
    FIELDS(S, *L, D, DAT, WHO);
    const std::string NZ = NONZERO(D, L->size, TRIGGER_DATA_SIZE, FIRST);
    if (!NZ.empty()) {
        S += " +" + NZ;
        PROBLEM(DAT + uint64_t(FIRST),
                WHO + ": non-zero bytes after the " + SHOWTYPE(TYP) + " data");
    }
    if (L == &DOOR_DATA_LAYOUT) {
        const int64_t ID = fieldValue(D, *DOORPANEL);
        const uint64_t IDAT = DAT + DOORPANEL->offset;
        if (ID < 0)
            PROBLEM(IDAT, WHO + ": panel id " + NUM(ID) + " is negative");
        else if (PANELCOUNT < 0)
            PROBLEM(IDAT, WHO + ": panel id " + NUM(ID) + " but the map has no panel block");
        else if (ID >= PANELCOUNT)
            PROBLEM(IDAT, WHO + ": panel id " + NUM(ID) + " is beyond the panel block of " +
                              RECORDS(PANELCOUNT));
    }
}

void RECORD(const BlockKind &K, int64_t INDEX, const uint8_t *R, uint64_t AT)
{
    const std::string WHO = std::string(K.record) + " " + NUM(INDEX);
    std::string S = "  " + WHO;
    if (K.type == BLOCK_TRIGGERS) {
        TRIGGERRECORD(S, R, AT, WHO);
    } else {
        FIELDS(S, *K.recordLayout, R, AT, WHO);
        if (K.type == BLOCK_PANELS) {
            // Texture id 0 is what the writer gives lifts and untextured
            // walls, with or without a texture block.
            const int64_t TEX = fieldValue(R, *PANELTEX);
            const uint64_t TAT = AT + PANELTEX->offset;
            if (TEX > 0 && TEXTURECOUNT < 0)
                PROBLEM(TAT, WHO + ": texture id " + NUM(TEX) +
                                 " but the map has no texture block");
            else if (TEX > 0 && TEX >= TEXTURECOUNT)
                PROBLEM(TAT, WHO + ": texture id " + NUM(TEX) +
                                 " is beyond the texture block of " + RECORDS(TEXTURECOUNT));
        }
    }
    LINE(S);
}

// One walk over the whole file. The pre-scan (LISTING false) reads only the
// signature and block headers and notes the record counts that references
// are checked against; the listing walk prints and checks everything.
void WALK()
{
    SEEKTO(0);
    uint8_t SIG[sizeof MAP_SIGNATURE];
    const uint64_t SIGN = FILESIZE < sizeof SIG ? FILESIZE : sizeof SIG;
    READ(SIG, SIGN);
    LINE("signature " + QUOTE(SIG, size_t(SIGN)));
    if (SIGN < sizeof SIG) {
        PROBLEM(0, "the file is too short for the signature (" + NUM(int64_t(SIGN)) +
                       (SIGN == 1 ? " byte)" : " bytes)"));
        return;
    }
    if (std::memcmp(SIG, MAP_SIGNATURE, sizeof SIG) != 0)
        PROBLEM(0, "signature " + QUOTE(SIG, sizeof SIG) + " is not " +
                       QUOTE(MAP_SIGNATURE, sizeof MAP_SIGNATURE));

    std::vector<int64_t> FIRSTAT(BLOCK_KIND_COUNT, -1);  // offset of each kind's first block
    const BlockKind *LATEST = nullptr;  // the known block furthest along the order so far
    bool HEADER = false, END = false, BROKEN = false;
    uint8_t REC[HEADER_RECORD_SIZE > TRIGGER_RECORD_SIZE ? HEADER_RECORD_SIZE
                                                         : TRIGGER_RECORD_SIZE];
    for (int64_t INDEX = 0; POS < FILESIZE; ++INDEX) {
        const uint64_t AT = POS, LEFT = FILESIZE - POS;
        const std::string BLOCK = "block " + NUM(INDEX);
        uint8_t H[BLOCK_HEADER_SIZE];
        if (LEFT < uint64_t(BLOCK_HEADER_SIZE)) {
            READ(H, LEFT);
            LINE(BLOCK + " offset=" + NUM(int64_t(AT)) + " (cut short: " +
                 NUM(int64_t(LEFT)) + " of " + NUM(BLOCK_HEADER_SIZE) + " bytes)");
            PROBLEM(AT, BLOCK + ": block header cut short (" + NUM(int64_t(LEFT)) + " of " +
                            NUM(BLOCK_HEADER_SIZE) + " bytes)");
            BROKEN = true;
            break;
        }
        READ(H, BLOCK_HEADER_SIZE);
        const int64_t TYPE = fieldValue(H, *BLOCKTYPE), RESERVED = fieldValue(H, *BLOCKRESERVED),
                      SIZE = fieldValue(H, *BLOCKSIZE);
        const BlockKind *K = blockKindOf(int32_t(TYPE));
        const std::string TYPENAME = K ? blockName(K->type) : NUM(TYPE);
        const std::string WHO = K ? BLOCK + " " + TYPENAME : BLOCK;

        std::string S = BLOCK + " offset=" + NUM(int64_t(AT)) + " TYPE=" + TYPENAME;
        if (RESERVED != 0)
            S += " RESERVED=" + NUM(RESERVED);
        S += " SIZE=" + NUM(SIZE);
        if (K && K->recordSize > 0 && SIZE >= 0) {
            S += " records=" + NUM(SIZE / K->recordSize);
            if (SIZE % K->recordSize != 0)
                S += " rest=" + NUM(SIZE % K->recordSize);
        }
        LINE(S);

        if (RESERVED != 0)
            PROBLEM(AT + BLOCKRESERVED->offset,
                    WHO + ": reserved field is " + NUM(RESERVED) + ", not 0");
        const uint64_t SIZEAT = AT + BLOCKSIZE->offset;
        if (K == nullptr) {
            PROBLEM(AT + BLOCKTYPE->offset, WHO + ": unknown block type " + TYPENAME);
        } else if (K->type != BLOCK_END) {
            const size_t RANK = size_t(K - BLOCK_KINDS);
            if (FIRSTAT[RANK] >= 0)
                PROBLEM(AT + BLOCKTYPE->offset, WHO + ": a second " + TYPENAME +
                                                    " block; the first is at offset " +
                                                    NUM(FIRSTAT[RANK]));
            else if (LATEST != nullptr && LATEST > K)
                PROBLEM(AT + BLOCKTYPE->offset,
                        WHO + ": comes after " + blockName(LATEST->type));
            if (FIRSTAT[RANK] < 0)
                FIRSTAT[RANK] = int64_t(AT);
            if (LATEST == nullptr || K > LATEST)
                LATEST = K;
            HEADER = HEADER || K->type == BLOCK_HEADER;
        }

        if (K != nullptr && K->type == BLOCK_END) {
            // The end block closes the map whatever its size says.
            END = true;
            if (SIZE != 0)
                PROBLEM(SIZEAT, WHO + ": size " + NUM(SIZE) + ", not 0");
            if (POS < FILESIZE)
                PROBLEM(POS, NUM(int64_t(FILESIZE - POS)) +
                                 (FILESIZE - POS == 1 ? " byte" : " bytes") +
                                 " after the end block");
            break;
        }
        if (SIZE < 0) {
            PROBLEM(SIZEAT, WHO + ": size " + NUM(SIZE) + " is negative");
            BROKEN = true;
            break;
        }
        const uint64_t ROOM = FILESIZE - POS;
        const bool PAST = uint64_t(SIZE) > ROOM;
        if (PAST)
            PROBLEM(SIZEAT, WHO + ": size " + NUM(SIZE) + " runs past the end of the file (" +
                                NUM(int64_t(ROOM)) + (ROOM == 1 ? " byte" : " bytes") +
                                " left)");
        if (K == nullptr || K->recordSize == 0) {
            if (PAST) {
                BROKEN = true;
                break;
            }
            SEEKTO(POS + uint64_t(SIZE));
            continue;
        }
        const int64_t RS = K->recordSize;
        if (SIZE % RS != 0)
            PROBLEM(SIZEAT, WHO + ": size " + NUM(SIZE) + " is not a whole number of " +
                                NUM(RS) + "-byte records");
        else if (K->records >= 0 && SIZE / RS != K->records)
            PROBLEM(SIZEAT, WHO + ": holds " + RECORDS(SIZE / RS) + ", not " +
                                NUM(K->records));
        const uint64_t HAVE = (PAST ? ROOM : uint64_t(SIZE)) / uint64_t(RS);
        if (!LISTING) {
            if (K->type == BLOCK_TEXTURES && TEXTURECOUNT < 0)
                TEXTURECOUNT = int64_t(HAVE);
            if (K->type == BLOCK_PANELS && PANELCOUNT < 0)
                PANELCOUNT = int64_t(HAVE);
        } else {
            for (uint64_t I = 0; I < HAVE; ++I) {
                const uint64_t RAT = POS;
                READ(REC, uint64_t(RS));
                RECORD(*K, int64_t(I), REC, RAT);
            }
        }
        if (PAST) {
            BROKEN = true;
            break;
        }
        SEEKTO(AT + uint64_t(BLOCK_HEADER_SIZE) + uint64_t(SIZE));
    }
    if (!HEADER)
        PROBLEM(sizeof MAP_SIGNATURE, "no header block");
    if (!END && !BROKEN)
        PROBLEM(FILESIZE, "no end block");
}

const Field *NEED(const Layout &L, const char *NAME)
{
    const Field *F = findField(L, NAME);
    if (F == nullptr) {
        std::fprintf(stderr, "vokkdump: internal error: no field %s\n", NAME);
        std::abort();
    }
    return F;
}

[[noreturn]] void USAGEERROR(const std::string &WHY)
{
    std::fprintf(stderr, "vokkdump: %s\n%s", WHY.c_str(), USAGE);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> FILES;
    bool HELP = false, OPTIONS = true;
    for (int I = 1; I < argc; ++I) {
        const std::string A = argv[I];
        if (OPTIONS && A == "--")
            OPTIONS = false;
        else if (OPTIONS && A.size() > 1 && A[0] == '-') {
            if (A != "-h")
                USAGEERROR("unknown option " + A);
            HELP = true;
        } else
            FILES.push_back(A);
    }
    if (HELP) {
        std::fputs(USAGE, stdout);
        return FLUSHOUT() ? 0 : 2;
    }
    if (FILES.empty())
        USAGEERROR("no map given");
    if (FILES.size() > 1)
        USAGEERROR("one map at a time");

    BLOCKTYPE = NEED(BLOCK_HEAD_LAYOUT, "TYPE");
    BLOCKRESERVED = NEED(BLOCK_HEAD_LAYOUT, "RESERVED");
    BLOCKSIZE = NEED(BLOCK_HEAD_LAYOUT, "SIZE");
    PANELTEX = NEED(PANEL_LAYOUT, "TEX");
    TRIGGERTYPE = NEED(TRIGGER_HEAD_LAYOUT, "TYP");
    DOORPANEL = NEED(DOOR_DATA_LAYOUT, "PANELID");

    PATH = FILES[0];
    errno = 0;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the
    // type could be checked.
    const int FD = ::open(PATH.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (FD < 0)
        CANNOTREAD(std::strerror(errno));
    struct stat ST;
    if (::fstat(FD, &ST) != 0)
        CANNOTREAD(std::strerror(errno));
    if (S_ISDIR(ST.st_mode))
        CANNOTREAD(std::strerror(EISDIR));
    if (!S_ISREG(ST.st_mode))
        CANNOTREAD("not a regular file");
    ::fcntl(FD, F_SETFL, ::fcntl(FD, F_GETFL) & ~O_NONBLOCK);
    IN = ::fdopen(FD, "rb");
    if (IN == nullptr)
        CANNOTREAD(std::strerror(errno));
    FILESIZE = uint64_t(ST.st_size);

    LISTING = false;
    WALK();
    LISTING = true;
    WALK();
    std::fclose(IN);

    if (!FLUSHOUT())
        return 2;
    return PROBLEMS == 0 ? 0 : 1;
}
