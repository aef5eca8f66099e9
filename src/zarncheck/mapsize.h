// Whether the converter would stop on the map's size: the format addresses
// at most 2 GiB, and a level of few lines can call for more (every door
// trigger writes one record per door wall it takes in).
#pragma once
#include <string>

enum class MapSizeVerdict { fits, tooLarge, writerFailed };

// Needs the analysed level. The converter's own writer is run into a stream
// that counts bytes and keeps none, in a process of its own (it numbers the
// panels as it goes, and its progress lines must not reach standard output),
// but only when an upper bound of the size reaches the limit: for every
// other level the answer is known without writing (mapsize.cpp). WHY receives the
// writer's message when it fails for another reason.
MapSizeVerdict checkMapSize(std::string &why);
