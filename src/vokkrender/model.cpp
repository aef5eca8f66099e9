#include "vokkrender/model.h"

namespace {

int64_t field(const LAYOUT &l, const char *name, const uint8_t *r)
{
    const FIELD *f = FINDFIELD(l, name);
    return f ? FIELDVALUE(r, *f) : 0;
}

std::string stringField(const LAYOUT &l, const char *name, const uint8_t *r)
{
    const FIELD *f = FINDFIELD(l, name);
    if (f == nullptr)
        return {};
    const auto *p = reinterpret_cast<const char *>(r + f->OFFSET);
    size_t end = f->SIZE;
    while (end > 0 && p[end - 1] == 0)
        --end;
    return std::string(p, end);
}

class Builder : public mapread::MapVisitor {
public:
    explicit Builder(MapModel &m) : m_(m) {}
    void line(const std::string &) override {}
    void block(const mapread::Block &b) override
    {
        const int type = b.kind ? b.kind->TYPE : -1;
        firstOfKind_ = type >= 0 && !(seen_ & (1u << type));
        if (type >= 0)
            seen_ |= 1u << type;
    }
    void problem(const mapread::Problem &p) override { m_.problems.push_back(p); }
    void record(const BLOCKKIND &k, int64_t, const uint8_t *r, uint64_t,
                const std::string &text) override
    {
        switch (k.TYPE) {
        case BLOCK_HEADER:
            if (!m_.haveHeader) {
                m_.haveHeader = true;
                m_.width = field(HEADER_LAYOUT, "WIDTH", r);
                m_.height = field(HEADER_LAYOUT, "HEIGHT", r);
            }
            break;
        case BLOCK_TEXTURES:
            if (firstOfKind_)
                m_.textures.push_back(stringField(TEXTURE_LAYOUT, "NAME", r));
            break;
        case BLOCK_PANELS: {
            PanelRec p;
            p.r = {field(PANEL_LAYOUT, "X", r), field(PANEL_LAYOUT, "Y", r),
                   field(PANEL_LAYOUT, "W", r), field(PANEL_LAYOUT, "H", r)};
            p.tex = field(PANEL_LAYOUT, "TEX", r);
            p.typ = field(PANEL_LAYOUT, "TYP", r);
            p.flags = field(PANEL_LAYOUT, "FLAGS", r);
            p.line = text;
            m_.panels.push_back(std::move(p));
            if (firstOfKind_)
                ++m_.panelIds;
            break;
        }
        case BLOCK_ITEMS:
        case BLOCK_AREAS: {
            const LAYOUT &l = k.TYPE == BLOCK_ITEMS ? ITEM_LAYOUT : AREA_LAYOUT;
            PointRec p{field(l, "X", r), field(l, "Y", r), field(l, "TYP", r), text};
            (k.TYPE == BLOCK_ITEMS ? m_.items : m_.areas).push_back(std::move(p));
            break;
        }
        case BLOCK_TRIGGERS: {
            TriggerRec t;
            const LAYOUT &h = TRIGGER_HEAD_LAYOUT;
            t.r = {field(h, "X", r), field(h, "Y", r), field(h, "W", r), field(h, "H", r)};
            t.typ = field(h, "TYP", r);
            const uint8_t *d = r + TRIGGER_HEAD_SIZE;
            const LAYOUT *l = TRIGGERDATALAYOUT(int32_t(t.typ));
            if (l == &DOOR_DATA_LAYOUT)
                t.panelId = field(*l, "PANELID", d);
            if (l == &SWITCH_DATA_LAYOUT) {
                t.hasTarget = true;
                t.target = {field(*l, "X", d), field(*l, "Y", d), field(*l, "W", d),
                            field(*l, "H", d)};
            }
            t.line = text;
            m_.triggers.push_back(std::move(t));
            break;
        }
        default:
            break;
        }
    }

private:
    MapModel &m_;
    unsigned seen_ = 0;
    bool firstOfKind_ = false;
};

} // namespace

MapModel readModel(mapread::MapSource &source)
{
    MapModel m;
    Builder b(m);
    mapread::readMap(source, b);
    return m;
}

std::string texturePath(const std::string &stored, const std::string &dir)
{
    std::string name = stored;
    if (!name.empty() && name[0] == ':')
        name.erase(0, 1);
    if (name.find('\0') != std::string::npos)
        return {};
    for (char &c : name)
        if (c == '\\')
            c = '/';
    if (name.empty())
        return {};
    if (dir.empty() || name[0] == '/')
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool isAux(const TriggerRec &t) { return t.r.y + t.r.h <= 0 && t.r.h >= 0; }
