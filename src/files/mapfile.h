// The map file of a run, as a MapSink that writes to a stream. A regular file is written to a
// temporary file beside it (files/signalguard.h), unnamed where possible, and
// put in place only once complete, so that a failed run leaves no partial map and an older map
// of that name untouched. A device or a FIFO is written through a spool
// (files/spool.h). The level being read and an existing file that is not a
// map are never replaced.
#pragma once
#include <cstdio>
#include <string>

#include "files/streamsink.h"

struct stat;

namespace zarn2vokk {

class MapFile : public StreamSink {
public:
    // PATH: the map, as the user named it; LEVELPATH: the level being read,
    // which the map may not replace.
    MapFile(std::string path, std::string levelPath);
    ~MapFile() override;
    MapFile(const MapFile &) = delete;
    MapFile &operator=(const MapFile &) = delete;

    // Creates the stream, held with an exclusive lock. Fails with
    // "PATH: reason" when the map cannot or may not be created; nothing is
    // left behind.
    void open() override;
    // Flushes, syncs and closes the stream and puts the map in place; on
    // failure it cleans up as abort() does before it stops the run.
    void commit() override;
    // Closes the stream and removes the temporary file; never fails.
    void abort() noexcept override;

private:
    std::string mapName;    // as the user gave it, for messages
    std::string levelPath;  // the level being read
    std::string mapTarget;  // the regular file that the finished map is renamed to
    int streamFd = -1;      // the stream's descriptor before it has a stream
    int heldFd = -1;        // the existing map, or the device or FIFO
    bool spooled = false;   // the stream is an unnamed spool, copied to heldFd at the end

    void closeStream() noexcept;
    void cleanUp() noexcept;
    [[noreturn]] void stop(const std::string &why);
    [[noreturn]] void stopErrno(int error);
    std::string linkEnd(const std::string &name);
    bool holdsMapOrNothing(int fd);
    bool isLevelBeingRead(const struct stat &map) const;
    void openSpooled(const std::string &path);
};

}  // namespace zarn2vokk
