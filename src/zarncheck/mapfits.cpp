// Whether the converter would stop on the map's size: the format addresses
// at most 2 GiB, and a level of few lines can call for more (every door
// trigger writes one record per door wall it takes in).
#include "analysis/doors.h"
#include "analysis/warnings.h"
#include "common/failure.h"
#include "convert/writemap.h"
#include "format/format.h"
#include "level/doorwalls.h"
#include "mapwriter/binary.h"
#include "zarncheck/checks.h"

namespace zarn2vokk {

namespace {

// A size no map can reach by its fixed parts and per-tile records alone,
// with each door trigger taken to write a record for every door wall in
// reach and each timed door its six own records besides. The door walls in
// reach are all of them at first; when that bound is too coarse, those its
// rectangle takes in (the same index the conversion looks them up in).
double sizeBound(const Level &L, const DoorWalls *doors)
{
    const bool fine = doors != nullptr;
    double doorWalls = 0, switchWalls = 0;
    for (const Tile &t : L.TILES) {
        doorWalls += t.DOOR ? 1 : 0;
        switchWalls += t.SWITCH ? 1 : 0;
    }
    double bound = 4096.0 + double(L.TEXTURES.size()) * TEXTURE_RECORD_SIZE +
                   double(L.TILES.size()) * PANEL_RECORD_SIZE +
                   switchWalls * 3 * TRIGGER_RECORD_SIZE;
    for (const Tile &t : L.TILES) {
        if (!isTriggerKind(t.T))
            continue;
        double records = 2;
        if (isDoorType(t.S))
            records = (fine ? double(doors->count(L.targetOf(t))) : doorWalls) + 6;
        bound += records * TRIGGER_RECORD_SIZE;
    }
    return bound;
}

}  // namespace

// The converter writes the map only after everything above: what stops it
// there is an error all the same. Only when an upper bound of the size
// reaches the limit is the converter's own writer run, into a sink that
// counts bytes and keeps none.
void checkMapFits(LevelCheck &c, const DoorWalls &doors)
{
    const double limit = double(INT32_MAX) - 65536.0;
    if (sizeBound(c.level, nullptr) < limit || sizeBound(c.level, &doors) < limit)
        return;
    CountingSink counter;
    SilentReport silent;  // the writer's progress and warnings are the converter's, not ours
    MapWriter writer(counter, "MAP", silent);
    try {
        // The writer numbers the panels as it goes: nothing after this reads them.
        WRITEMAP(c.level, writer);
    } catch (const RunError &e) {
        if (e.failure.kind == Failure::Kind::mapTooLarge)
            c.problems.error(0, FindingCode::mapTooLarge,
                             "the map would be larger than 2 GiB, the most the format can "
                             "address, and the converter stops: door triggers write one "
                             "record per door wall their rectangle takes in, so make fewer "
                             "of them take in many walls");
        else
            c.problems.error(0, FindingCode::mapWriteFails,
                             "the converter would stop writing the map: " +
                                 failureReason(e.failure),
                             {textValue("reason", failureReason(e.failure))});
    }
}

}  // namespace zarn2vokk
