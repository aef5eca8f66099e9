// What vokkrender draws: the records of a map, read through the shared map
// reading, and the problems found on the way. Only what is drawn is kept;
// the SVG reads the records' lines again as it writes them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "mapread/mapread.h"

namespace zarn2vokk {

// A 32-bit field of a record, held in 32 bits and read as int64_t, so that
// sums such as x + w never overflow: a map of a million panels and triggers
// costs half the memory.
class Coord {
public:
    Coord() = default;
    Coord(int64_t v) : v_(int32_t(v)) {}  // every such field is 32 bits wide or less
    operator int64_t() const { return v_; }

private:
    int32_t v_ = 0;
};

// A rectangle of the map, in map pixels, as the picture reads it (named
// apart from the level's Rect, which shares programs with it).
struct MapRect {
    Coord x, y, w, h;
};

struct PanelRec {
    MapRect r;
    int32_t tex = 0, typ = 0, flags = 0;
};

// The panels of a map by id, as stored in the map (32-bit corner, 16-bit
// size, type and texture). Panels in a row that are alike are held once
// with their count: a map of a hundred million empty panels, which costs
// nothing on disk, costs nothing here either.
class PanelList {
public:
    PanelList() = default;
    PanelList(std::initializer_list<PanelRec> panels)
    {
        for (const PanelRec &p : panels)
            push_back(p);
    }
    void push_back(const PanelRec &p)
    {
        const Run r = pack(p);
        if (!runs_.empty() && alike(runs_.back(), r) && runs_.back().repeat < UINT32_MAX) {
            // The first run of more than one: from here on a run's first
            // panel is looked up in starts_, until then its index.
            if (starts_.empty())
                for (size_t i = 0; i < runs_.size(); ++i)
                    starts_.push_back(uint32_t(i));
            ++runs_.back().repeat;
        } else {
            if (!starts_.empty())
                starts_.push_back(uint32_t(size_));
            runs_.push_back(r);
        }
        ++size_;
    }
    // Room for N more runs; pages never written cost no memory.
    void reserve(size_t n) { runs_.reserve(runs_.size() + n); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Sequential reads find their record at once; others search.
    PanelRec operator[](size_t i) const
    {
        if (runs_.size() == size_)  // no two alike in a row: run i is panel i
            return unpack(runs_[i]);
        if (!holds(at_, i)) {
            if (holds(at_ + 1, i))
                ++at_;
            else
                at_ = runOf(i);
        }
        return unpack(runs_[at_]);
    }
    // Panel i without the cursor of operator[]: safe from several threads.
    PanelRec at(size_t i) const
    {
        if (runs_.size() == size_)
            return unpack(runs_[i]);
        return unpack(runs_[runOf(i)]);
    }
    // The runs of alike panels in a row, in the map's order: run k's panel
    // and how many panels it stands for.
    size_t runCount() const { return runs_.size(); }
    PanelRec runPanel(size_t k) const { return unpack(runs_[k]); }
    uint32_t runRepeat(size_t k) const { return runs_[k].repeat; }

private:
    // The run that holds panel i, when some run holds more than one.
    size_t runOf(size_t i) const
    {
        return size_t(std::upper_bound(starts_.begin(), starts_.end(), uint64_t(i)) -
                      starts_.begin()) -
               1;
    }
    // A panel as the map stores it, with the count of alike panels in a row.
    struct Run {
        int32_t x, y;
        int16_t w, h;
        uint16_t tex;
        int16_t typ;
        uint8_t flags;
        uint32_t repeat;
    };
    static Run pack(const PanelRec &p)
    {
        return {int32_t(int64_t(p.r.x)), int32_t(int64_t(p.r.y)),
                int16_t(int64_t(p.r.w)), int16_t(int64_t(p.r.h)),
                uint16_t(p.tex),         int16_t(p.typ),
                uint8_t(p.flags),        1};
    }
    static PanelRec unpack(const Run &r) { return {{r.x, r.y, r.w, r.h}, r.tex, r.typ, r.flags}; }

public:
    // Walks the runs: each panel in turn, without a search.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PanelRec;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = PanelRec;
        const_iterator(const Run *run, uint32_t in) : run_(run), in_(in) {}
        PanelRec operator*() const { return unpack(*run_); }
        const_iterator &operator++()
        {
            if (++in_ == run_->repeat) {
                ++run_;
                in_ = 0;
            }
            return *this;
        }
        bool operator==(const const_iterator &o) const { return run_ == o.run_ && in_ == o.in_; }

    private:
        const Run *run_;
        uint32_t in_;  // panels of the run before this one
    };
    const_iterator begin() const { return {runs_.data(), 0}; }
    const_iterator end() const { return {runs_.data() + runs_.size(), 0}; }

private:
    static bool alike(const Run &a, const Run &b)
    {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.tex == b.tex &&
               a.typ == b.typ && a.flags == b.flags;
    }
    bool holds(size_t run, size_t i) const
    {
        return run < runs_.size() && starts_[run] <= i && i - starts_[run] < runs_[run].repeat;
    }
    std::vector<Run> runs_;
    // The id of each run's first panel, once some run holds more than one
    // (empty while run i is panel i): a panel block holds fewer than 2^32
    // records (2 GiB of 18 bytes each).
    std::vector<uint32_t> starts_;
    size_t size_ = 0;
    mutable size_t at_ = 0;  // the run read last
};
struct PointRec {  // an item or an area
    Coord x, y;
    int32_t typ = 0;
};
struct TriggerRec {
    MapRect r;
    int32_t typ = 0, act = 0;  // type and activation bits
    bool enabled = true;
    bool hasPanel = false;        // door, trap and lift types: the panel they move
    bool hasTarget = false;       // press and on/off types: the area they act on
    bool random = false;          // a press that picks one of what its area takes in
    bool hasDestination = false;  // teleports: where they send the player
    Coord panelId = -1;
    MapRect target;
    Coord wait = 0;  // of press and on/off types, game ticks
    Coord destX = 0, destY = 0;
};

struct MapModel {
    bool haveHeader = false;
    int64_t width = 0, height = 0;      // of the first header record
    std::vector<std::string> textures;  // names of the first texture block, as stored
    PanelList panels;                   // the first panel block first: index = panel id
    int64_t panelIds = 0;               // records of the first panel block
    std::vector<PointRec> items, areas;
    std::vector<TriggerRec> triggers;
    std::vector<mapread::Problem> problems;
};

// Reads the map; throws RunError.
MapModel readModel(mapread::MapSource &source);

// Whether the source starts with a map's signature, "MAP" and byte 1.
bool looksLikeMap(mapread::MapSource &source);

// Where a texture's image is looked for: the stored name without its leading
// ':' and up to its first zero byte, '\' turned into '/', under dir (none for
// an empty dir). Empty when the name holds a zero byte before other bytes.
std::string texturePath(const std::string &stored, const std::string &dir);

// Trigger records drawn in the strip above the map: wholly at negative Y,
// where the converter builds its timed-door machinery.
bool isAux(const TriggerRec &t);

}  // namespace zarn2vokk
