// The browser page end to end, in headless Chromium: opened from file://,
// given the golden cases as a dropped mod through its folder input, and
// checked for the maps' bytes, the pictures' pixels, zoom and highlight, the
// texture sizes against the native converter's, and for the absence of any
// request beyond the page itself, data: and blob: URLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/entry.h"
#include "level/reader.h"
#include "support/browser.h"
#include "support/engine.h"
#include "support/run.h"

using namespace zarn2vokk;

namespace fs = std::filesystem;

namespace {

const std::string PAGE = Z2V_PAGE;
const std::string CASES = Z2V_CASES;
const std::string IMAGES = std::string(Z2V_FIXTURES) + "/images";
const std::string WEBIMAGES = std::string(Z2V_FIXTURES) + "/web";
const std::string BIN = Z2V_BIN;
const std::string DUMP = Z2V_DUMP;
const std::string RENDER = Z2V_RENDER;
const std::string ZARNCHECK = Z2V_ZARNCHECK;
const std::string PORT = Z2V_PORT;
const std::string HALL = std::string(Z2V_EXAMPLES) + "/hall";

// The JSON string literal s ("..."), unescaped.
std::string unquote(const std::string &s)
{
    std::string out;
    if (s.size() < 2 || s.front() != '"')
        return out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'r')
            out += '\r';
        else if (c == 'u') {
            const unsigned u = unsigned(std::stoul(s.substr(i + 1, 4), nullptr, 16));
            i += 4;
            if (u < 0x80)
                out += char(u);
            else if (u < 0x800) {
                out += char(0xC0 | (u >> 6));
                out += char(0x80 | (u & 0x3F));
            } else {
                out += char(0xE0 | (u >> 12));
                out += char(0x80 | ((u >> 6) & 0x3F));
                out += char(0x80 | (u & 0x3F));
            }
        } else
            out += c;
    }
    return out;
}

// "a\tb\nc\td\n" -> {a: b, c: d}
std::map<std::string, std::string> pairs(const std::string &text)
{
    std::map<std::string, std::string> out;
    for (const std::string &line : splitLines(text)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

// The engine the tests run in (Z2V_ENGINE: chromium, firefox or webkit).
EngineKind engine()
{
    const char *e = std::getenv("Z2V_ENGINE");
    return engineKind(e ? e : "chromium");
}

// Every file under FOLDER, sorted, with its path from FOLDER's parent
// ("mod/e1/e1m1.qmt"), as a browser's folder input names them.
std::vector<std::pair<std::string, std::string>> filesUnder(const std::string &folder)
{
    std::vector<std::pair<std::string, std::string>> out;
    const fs::path top = fs::path(folder).parent_path();
    for (const auto &e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out.emplace_back(e.path().string(), fs::relative(e.path(), top).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The viewport's pixels once painting has settled: two screenshots alike.
Picture settledShot(Engine &b)
{
    Picture last = b.screenshot();
    for (int i = 0; i < 20; ++i) {
        Picture next = b.screenshot();
        if (next == last)
            return next;
        last = std::move(next);
        ::usleep(100000);
    }
    return last;
}

// The page in a fresh browser of the engine under test, its network watched
// from the first request on where the engine's driver can.
class Page {
public:
    explicit Page(const WorkFolder &t, const std::string &file = PAGE)
        : engine_(startEngine(engine(), t)), browser(*engine_)
    {
        ok = browser.ok() && browser.setViewport(1200, 900) && browser.open("file://" + file) &&
             browser.waitFor("document.getElementById('folder')", 30);
    }
    // Hands the page the folder (or files) through the input with that id and
    // waits until every level is done. A driver that cannot choose a folder
    // chooses its files in an input of its own, and the page's folder input
    // is given them with their paths from the folder, as a browser's folder
    // choosing gives them.
    bool give(const std::string &input, const std::vector<std::string> &paths, int seconds = 60)
    {
        browser.run("delete document.body.dataset.state");
        return hand(input, paths) &&
               browser.waitFor("document.body.dataset.state === 'done'", seconds);
    }
    // Hands the page the folder (or files), without waiting.
    bool hand(const std::string &input, const std::vector<std::string> &paths)
    {
        if (input != "folder" || browser.foldersChosen())
            return browser.chooseFiles("#" + input, paths);
        std::vector<std::string> files;
        std::string names;
        for (const std::string &folder : paths)
            for (const auto &[path, name] : filesUnder(folder)) {
                files.push_back(path);
                if (!names.empty())
                    names += ',';
                names += jsonQuote(name);
            }
        return browser.run(
                   "const i = document.createElement('input'); i.type = 'file'; i.multiple = true; "
                   "i.id = 'test-chosen'; i.hidden = true; document.body.append(i);") &&
               browser.chooseFiles("#test-chosen", files) &&
               browser.run(
                   "const names = [" + names +
                   "]; const i = document.getElementById('test-chosen'); "
                   "const files = Array.from(i.files, (f, k) => { "
                   "Object.defineProperty(f, 'webkitRelativePath', { value: names[k] }); return f; "
                   "}); "
                   "i.remove(); const folder = document.getElementById('folder'); "
                   "Object.defineProperty(folder, 'files', { value: files, configurable: true }); "
                   "folder.dispatchEvent(new Event('change')); delete folder.files;");
    }
    // Drops PATHS (files, not folders) on the page's drop box: chosen in an
    // input of the test's own and handed over through a drop event with a
    // DataTransfer holding them, as a drag from the desktop gives them.
    bool drop(const std::vector<std::string> &paths, int seconds = 60)
    {
        browser.run("delete document.body.dataset.state");
        return browser.run(
                   "const i = document.createElement('input'); i.type = 'file'; i.multiple = true; "
                   "i.id = 'test-dropped'; i.hidden = true; document.body.append(i);") &&
               browser.chooseFiles("#test-dropped", paths) &&
               browser.run("const i = document.getElementById('test-dropped'); const dt = new "
                           "DataTransfer(); "
                           "for (const f of i.files) dt.items.add(f); i.remove(); "
                           "const box = document.getElementById('drop'); "
                           "box.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, "
                           "bubbles: true, cancelable: true })); "
                           "box.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: "
                           "true, cancelable: true }));") &&
               browser.waitFor("document.body.dataset.state === 'done'", seconds);
    }
    // The text value of a JavaScript expression.
    std::string text(const std::string &expression, bool awaitPromise = false)
    {
        return unquote(browser.evaluateJson(expression, awaitPromise));
    }
    // Every URL the page and its workers asked for.
    std::vector<std::string> requests() { return browser.requests(); }

private:
    std::unique_ptr<Engine> engine_;

public:
    Engine &browser;
    bool ok = false;
};

// Nothing asked for but the page's own FILE and what it makes itself (data:
// and blob: URLs): no request leaves the page.
void expectNoRequestBut(Page &page, const std::string &file)
{
    for (const std::string &url : page.requests())
        EXPECT_TRUE(url == "file://" + file || url.rfind("data:", 0) == 0 ||
                    url.rfind("blob:", 0) == 0)
            << "a request for " << url << " (" << page.browser.requestsSeen() << ")";
}

// The maps the page made, by level path: fetched back from their download links.
const char MAPS[] = R"((async () => {
  const out = [];
  for (const a of document.querySelectorAll('#levels a[download]')) {
    const b = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let s = '';
    for (const x of b) s += String.fromCharCode(x);
    out.push(a.closest('tr').cells[0].textContent + '\t' + btoa(s));
  }
  return out.join('\n');
})())";

// A mod folder: the shared test images as img/ and each golden case's level
// in a folder of its own, as a mod keeps them.
std::string makeMod(const WorkFolder &t)
{
    const std::string mod = t.path("mod");
    fs::create_directories(mod);
    fs::copy(IMAGES, mod + "/img", fs::copy_options::recursive);
    for (const auto &c : fs::directory_iterator(CASES)) {
        if (!c.is_directory())
            continue;
        const std::string name = c.path().filename().string();
        fs::create_directories(mod + "/" + name);
        fs::copy_file(c.path() / "level.qmt", mod + "/" + name + "/level.qmt");
    }
    // Sorted first: the levels after it must still be converted.
    fs::create_directories(mod + "/broken");
    writeFile(mod + "/broken/level.qmt", "Broken\nno width\nwide\n");
    return mod;
}

std::string encode64(const std::string &in)
{
    static const char *t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v =
            unsigned(uint8_t(in[i])) << 16 | unsigned(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = unsigned(uint8_t(in[i])) << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = unsigned(uint8_t(in[i])) << 16 | unsigned(uint8_t(in[i + 1])) << 8;
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

TEST(Page, GoldenCasesConvertAsOnTheCommandLine)
{
    ASSERT_TRUE(pathExists(PAGE)) << PAGE << ": build it with sh scripts/web.sh";
    const WorkFolder t;
    const std::string mod = makeMod(t);
    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("folder", {mod}))
        << page.text("document.getElementById('status').textContent");

    const auto maps = pairs(page.text(MAPS, true));
    size_t cases = 0;
    for (const auto &c : fs::directory_iterator(CASES)) {
        if (!c.is_directory())
            continue;
        ++cases;
        const std::string name = c.path().filename().string();
        const auto m = maps.find("mod/" + name + "/level.qmt");
        ASSERT_NE(m, maps.end()) << name << ": no map";
        EXPECT_EQ(m->second, encode64(readFile((c.path() / "expected.map").string()))) << name;
    }
    EXPECT_EQ(maps.size(), cases);
    EXPECT_EQ(maps.count("mod/broken/level.qmt"), 0u);
    // The textures come from the mod's top folder, where img/ is, not from
    // the level's own.
    page.browser.run("document.querySelector('[aria-label=\"View "
                     "mod/map_texture_formats/level.qmt\"]').click()");
    EXPECT_EQ(page.text("document.getElementById('view-root').textContent"),
              "Texture names taken from mod/.");
    // A level that cannot be read has its row, without a map, and stops no other.
    const auto broken =
        pairs(page.text("Array.from(document.querySelectorAll('#levels tbody tr'), (r) => "
                        "r.cells[0].textContent + '\\t' + "
                        "r.cells[1].textContent + ' ' + r.cells[6].textContent).join('\\n')"));
    EXPECT_EQ(broken.at("mod/broken/level.qmt"), "1 no map");
    // Every level is named level.qmt: each map's name keeps its folder.
    EXPECT_EQ(broken.at("mod/map_items/level.qmt"), "0 map_items/level.map");
    EXPECT_EQ(
        page.text(
            "document.querySelector('[aria-label=\"View mod/map_items/level.qmt\"]').closest('tr')"
            ".querySelector('a[download]').download"),
        "map_items_level.map");

    // The zip holds every map under its level's path.
    page.browser.run("document.getElementById('zip').click()");
    ASSERT_TRUE(page.browser.waitFor("document.getElementById('zip').dataset.url", 30));
    const std::string zip =
        Browser::base64Decode(page.text("(async () => { const b = new Uint8Array(await (await "
                                        "fetch(document.getElementById('zip').dataset.url))"
                                        ".arrayBuffer()); let s = ''; for (const x of b) s += "
                                        "String.fromCharCode(x); return btoa(s); })()",
                                        true));
    writeFile(t.path("maps.zip"), zip);
    std::vector<std::string> check = {"-c",
                                      "import sys, zipfile\n"
                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                      "names = sorted(z.namelist())\n"
                                      "print(len(names))\n"
                                      "for a in sys.argv[2:]:\n"
                                      "    n, f = a.split('=')\n"
                                      "    print(n, z.read(n) == open(f, 'rb').read())\n",
                                      t.path("maps.zip")};
    std::string want = std::to_string(cases) + "\n";
    for (const auto &c : fs::directory_iterator(CASES))
        if (c.is_directory()) {
            const std::string name = "mod/" + c.path().filename().string() + "/level.map";
            check.push_back(name + "=" + (c.path() / "expected.map").string());
        }
    std::sort(check.begin() + 3, check.end());
    for (size_t i = 3; i < check.size(); ++i)
        want += check[i].substr(0, check[i].find('=')) + " True\n";
    const RunResult unzip = runProgram(Z2V_PYTHON, check);
    EXPECT_EQ(unzip.out, want) << unzip.err;

    expectNoRequestBut(page, PAGE);
}

// Files given while a run is going wait for its end, and the page says so;
// then they are taken, and the earlier files' rows make way for theirs.
TEST(Page, FilesGivenDuringARunWaitTheirTurn)
{
    const WorkFolder t;
    fs::create_directories(t.path("first"));
    writeFile(t.path("first/large.qmt"), "Large\nd\n64\n64\n*NO_MUSIC\n*NO_BACKGROUND\n1\n");
    for (const char *e : {"e1", "e2"}) {
        fs::create_directories(t.path(std::string("second/") + e));
        writeFile(t.path(std::string("second/") + e + "/map01.qmt"),
                  "Small\nd\n64\n64\n*NO_MUSIC\n*NO_BACKGROUND\n1\n");
    }
    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    // The first run is held at its start (its files kept from the worker
    // until the test lets them go), so that the second folder surely comes
    // during it, whatever the machine's speed.
    ASSERT_TRUE(
        page.browser.run("const post = Worker.prototype.postMessage; window.heldLoad = null; "
                         "Worker.prototype.postMessage = function (m, t) { "
                         "if (m && m.type === 'load' && !window.heldLoad) { window.heldLoad = () "
                         "=> post.call(this, m, t); "
                         "return; } return post.call(this, m, t); };"));
    ASSERT_TRUE(page.hand("folder", {t.path("first")}));
    ASSERT_TRUE(page.browser.waitFor("window.heldLoad !== null", 20));
    ASSERT_TRUE(page.hand("folder", {t.path("second")}));
    ASSERT_TRUE(page.browser.waitFor("!document.getElementById('waiting').hidden", 20))
        << page.text("document.getElementById('status').textContent");
    EXPECT_EQ(
        page.text("document.getElementById('waiting').hidden ? '' : "
                  "document.getElementById('waiting').textContent"),
        "The files just given (2 levels) wait their turn: they are taken once this run is done.");
    ASSERT_TRUE(page.browser.run("window.heldLoad()"));
    const char *rows = "Array.from(document.querySelectorAll('#levels tbody tr'), (r) => "
                       "r.cells[0].textContent + ' ' + "
                       "r.cells[6].textContent + ' ' + (r.querySelector('a[download]') || "
                       "{}).download).join('\\n')";
    ASSERT_TRUE(page.browser.waitFor("document.body.dataset.state === 'done' && " +
                                         std::string(rows) + ".startsWith('second/')",
                                     120))
        << page.text(rows);
    EXPECT_EQ(page.text(rows), "second/e1/map01.qmt e1/map01.map e1_map01.map\n"
                               "second/e2/map01.qmt e2/map01.map e2_map01.map");
    EXPECT_EQ(page.text("String(document.getElementById('waiting').hidden)"), "true");
}

// A level with one wall on each of the textures NAMES.
std::string levelOf(const std::vector<std::string> &names)
{
    std::string level = "Sizes\none wall per image\n4096\n4096\n*NO_MUSIC\n*NO_BACKGROUND\n" +
                        std::to_string(names.size() + 1) + "\n";
    for (const std::string &n : names)
        level += n + "\n";
    for (size_t i = 0; i < names.size(); ++i)
        level += "0\n" + std::to_string(i + 1) + "\n" + std::to_string(int(i % 64) * 64) + "\n" +
                 std::to_string(int(i / 64) * 64) + "\n";
    return level;
}

// Images under /usr/share in the formats both sides read, spread over what
// is there: at most `most` of them, each copied into DEST as NNN_name.
std::vector<std::string> systemImages(const std::string &dest, size_t most)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it("/usr/share", fs::directory_options::skip_permission_denied, ec),
         end;
         it != end; it.increment(ec)) {
        if (ec)
            break;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(ec) || it->is_symlink(ec) || it->file_size(ec) > (1u << 20) ||
            name.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
                std::string::npos ||
            (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".gif" && ext != ".bmp" &&
             ext != ".webp" && ext != ".xpm" && ext != ".tif" && ext != ".tiff"))
            continue;
        found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    fs::create_directories(dest);
    const size_t step = found.size() / most + 1;
    for (size_t i = 0; i < found.size(); i += step) {
        const std::string name =
            std::to_string(names.size()) + "_" + fs::path(found[i]).filename().string();
        fs::copy_file(found[i], dest + "/" + name);
        names.push_back(name);
    }
    return names;
}

TEST(Page, TextureSizesAsTheConverterMeasuresThem)
{
    const WorkFolder t;
    const std::string mod = t.path("sizes");
    fs::create_directories(mod + "/share");
    std::vector<std::string> names;
    for (const char *f :
         {"png_32x16.png", "bmp_64x32.bmp", "gif_16x48.gif", "jpg_24x24.jpg", "tga_128x64.tga",
          "pcx_8x40.pcx", "walls/brick.png", "truncated.png", "notimage.png", "empty.png",
          "limit_16383x1.png", "limit_16384x1.png", "limit_1x65536.png", "missing.png"}) {
        if (pathExists(IMAGES + "/" + f)) {
            fs::create_directories(fs::path(mod + "/" + f).parent_path());
            fs::copy_file(IMAGES + "/" + f, mod + "/" + f);
        }
        names.push_back(f);
    }
    for (const char *f : {"webp_40x24.webp", "webp_lossless_40x24.webp", "tif_36x20.tif",
                          "xpm_20x12.xpm", "ppm_28x14.ppm"}) {
        fs::copy_file(WEBIMAGES + "/" + f, mod + "/" + f);
        names.push_back(f);
    }
    // Bytes after a PNG's end chunk are not the image's.
    writeFile(mod + "/trailing_32x16.png", readFile(IMAGES + "/png_32x16.png") + "trailing bytes");
    names.push_back("trailing_32x16.png");
    // Nor is the end chunk needed: the image library sizes a PNG without it
    // (Chromium's decoder alone refuses it).
    const std::string png = readFile(IMAGES + "/png_32x16.png");
    ASSERT_EQ(png.substr(png.size() - 8, 4), "IEND");
    writeFile(mod + "/noend_32x16.png", png.substr(0, png.size() - 12));
    names.push_back("noend_32x16.png");
    for (const std::string &n : systemImages(mod + "/share", 300))
        names.push_back("share/" + n);
    writeFile(mod + "/sizes.qmt", levelOf(names));
    // Where the page and the converter differ: a PNM cut short after its
    // header gets the header's size in the page, 16 x 16 from the converter.
    fs::copy_file(WEBIMAGES + "/ppm_cut_28x14.ppm", mod + "/ppm_cut_28x14.ppm");
    writeFile(mod + "/differs.qmt", levelOf({"ppm_cut_28x14.ppm"}));
    RunOptions inMod;
    inMod.cwd = mod;
    const RunResult native = runProgram(BIN, {"sizes.qmt", t.path("native.map")}, inMod);
    ASSERT_EQ(native.status, 0) << native.err;

    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("folder", {mod}, 120));
    const auto maps = pairs(page.text(MAPS, true));
    ASSERT_EQ(maps.size(), 2u);
    writeFile(t.path("page.map"), Browser::base64Decode(maps.at("sizes/sizes.qmt")));
    writeFile(t.path("differs.map"), Browser::base64Decode(maps.at("sizes/differs.qmt")));
    EXPECT_NE(runProgram(DUMP, {t.path("differs.map")}).out.find("W=28 H=14 TEX=0"),
              std::string::npos);
    const RunResult differs = runProgram(BIN, {"differs.qmt", t.path("native-differs.map")}, inMod);
    EXPECT_EQ(differs.out.rfind("warning: texture ppm_cut_28x14.ppm not loaded: ", 0), 0u)
        << differs.out;
    // Panel I is the wall on texture I: its size is the texture's.
    const std::vector<std::string> want = splitLines(runProgram(DUMP, {t.path("native.map")}).out);
    const std::vector<std::string> got = splitLines(runProgram(DUMP, {t.path("page.map")}).out);
    ASSERT_EQ(got.size(), want.size());
    size_t panels = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "texture of that panel: " << names[panels];
        panels += want[i].rfind("  panel ", 0) == 0;
    }
    EXPECT_EQ(panels, names.size());
    EXPECT_GT(names.size(), 100u) << "few images under /usr/share";
    // The formats the browser cannot decode are sized by their headers.
    const std::string how =
        page.text("(document.querySelector('[aria-label=\"View sizes/sizes.qmt\"]').click(), new "
                  "Promise((ok) => setTimeout(() => "
                  "ok(Array.from(document.querySelectorAll('#textures tbody tr'), (r) => "
                  "r.cells[0].textContent + '\\t' + "
                  "r.cells[2].textContent).join('\\n')), 100)))",
                  true);
    const auto sizedBy = pairs(how);
    EXPECT_EQ(sizedBy.at("png_32x16.png"), "decoded (PNG)");
    EXPECT_EQ(sizedBy.at("noend_32x16.png"), "decoded (PNG)");
    EXPECT_EQ(sizedBy.at("webp_40x24.webp"), "decoded (WebP)");
    EXPECT_EQ(sizedBy.at("tga_128x64.tga"), "header");
    EXPECT_EQ(sizedBy.at("tif_36x20.tif"), "header");
    EXPECT_EQ(sizedBy.at("missing.png"), "not found: Couldn't open missing.png");
    EXPECT_EQ(sizedBy.at("webp_lossless_40x24.webp"), "unknown format: Unsupported image format");
}

// The textures the browser does not decode, in the picture: a TGA and a
// binary PNM drawn as vokkrender draws them; a PCX, sized by its header,
// hatched as an image not drawn, with a note that says so; a missing one
// hatched, its note the reason vokkrender gives.
TEST(Page, PictureDrawsTexturesAsVokkrenderDoes)
{
    const WorkFolder t;
    const std::string mod = t.path("pic"), ref = t.path("ref");
    fs::create_directories(mod + "/img");
    fs::create_directories(ref + "/img");
    for (const std::string f : {"img/tga_128x64.tga", "img/ppm_28x14.ppm"}) {
        const std::string from = f.find(".ppm") != std::string::npos ? WEBIMAGES : IMAGES;
        fs::copy_file(from + "/" + f.substr(4), mod + "/" + f);
        fs::copy_file(from + "/" + f.substr(4), ref + "/" + f);
    }
    // Not among vokkrender's textures: hatched there as the page hatches it.
    fs::copy_file(IMAGES + "/pcx_8x40.pcx", mod + "/img/pcx_8x40.pcx");
    writeFile(mod + "/pic.qmt",
              "Pic\nd\n256\n160\n*NO_MUSIC\n*NO_BACKGROUND\n5\nimg\\tga_128x64.tga\n"
              "img\\ppm_28x14.ppm\nimg\\pcx_8x40.pcx\nimg\\gone.tga\n"
              "0\n1\n0\n0\n0\n2\n0\n80\n0\n3\n64\n80\n0\n4\n128\n80\n");
    RunOptions inMod;
    inMod.cwd = mod;
    ASSERT_EQ(runProgram(BIN, {"pic.qmt", t.path("pic.map")}, inMod).status, 0);
    const RunResult png = runProgram(
        RENDER, {"--hide", "legend", "--textures", ref, t.path("pic.map"), t.path("pic.png")});
    ASSERT_LE(png.status, 1) << png.err;
    const Picture want = decodePng(t.path("pic.png"));

    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.browser.setViewport(1200, 2400));
    ASSERT_TRUE(page.give("folder", {mod}));
    Engine &b = page.browser;
    b.run("document.getElementById('layer-legend').click()");
    b.run("document.querySelector('#levels button').click()");
    ASSERT_TRUE(b.waitFor("document.querySelector('#picture svg [id=\"p3\"]')", 20))
        << "no picture";
    EXPECT_EQ(page.text("document.getElementById('picture-note').textContent"),
              "texture 2 img/pcx_8x40.pcx not loaded: sized by its header, not drawn: the page has "
              "no decoder for it\n"
              "texture 3 img/gone.tga not loaded: Couldn't open img/gone.tga");
    b.run("const p = document.getElementById('picture'); window.scrollTo(0, "
          "p.getBoundingClientRect().top + "
          "window.scrollY); p.focus()");
    ASSERT_TRUE(b.key("1"));
    const Picture shot = b.screenshot();
    // Inside each wall, away from its edges, every other pixel as in the PNG.
    for (const char *id : {"p0", "p1", "p2", "p3"}) {
        const std::string box = page.text(
            "(() => { const p = document.getElementById('picture').getBoundingClientRect(), r = "
            "document.getElementById('" +
            std::string(id) +
            "').getBoundingClientRect(); return [Math.ceil(p.left), "
            "Math.ceil(p.top), Math.ceil(r.left), Math.ceil(r.top), Math.floor(r.right), "
            "Math.floor(r.bottom)].join(' "
            "'); })()");
        int px = 0, py = 0, l = 0, top = 0, r = 0, bottom = 0;
        ASSERT_EQ(std::sscanf(box.c_str(), "%d %d %d %d %d %d", &px, &py, &l, &top, &r, &bottom), 6)
            << box;
        size_t compared = 0, same = 0;
        for (int y = top + 2; y < bottom - 2; y += 2)
            for (int x = l + 2; x < r - 2; x += 2) {
                ++compared;
                same += near(shot.at(x, y), want.at(x - px, y - py), 3);
            }
        EXPECT_GT(compared, 20u) << id;
        // Most: under the viewer's zoom the browser may resample a texture's
        // pattern (and the fine hatch of one not drawn) by a pixel here and
        // there; a texture drawn from other pixels, or hatched where it
        // should be drawn, matches in few places.
        EXPECT_GE(same * 4, compared * 3) << id << ": " << same << " of " << compared;
    }
}

// zarncheck's findings in the page: the lines the command line prints, run
// from the folder the page took the texture names from (files named as the
// level names them, not with the folder given in front); a finding's line
// shown in the level's text.
TEST(Page, FindingsAsZarncheckPrintsThem)
{
    const WorkFolder t;
    const std::string mod = t.path("chk");
    fs::create_directories(mod + "/img");
    fs::copy_file(IMAGES + "/wall16x16.png", mod + "/img/wall16x16.png");
    const std::map<std::string, std::string> levels = {
        // A missing texture, a name with a trailing blank, a texture index past the list.
        {"names/level.qmt",
         "B\nd\n256\n256\n*NO_MUSIC\n*NO_BACKGROUND\n4\nimg\\wall16x16.png\nnothere.png\n"
         "img\\wall16x16.png \n0\n1\n0\n0\n0\n2\n16\n0\n0\n7\n32\n0\n"},
        // A tile record that breaks off.
        {"broken/level.qmt",
         "C\nd\n256\n256\n*NO_MUSIC\n*NO_BACKGROUND\n2\nimg\\wall16x16.png\n0\n1\nx\n0\n"},
        {"kinds/level.qmt", readFile(CASES + "/map_unknown_kind/level.qmt")},
        // A texture found only with other letter case: the file found is named
        // from the folder taken too.
        {"cased/level.qmt",
         "E\nd\n256\n256\n*NO_MUSIC\n*NO_BACKGROUND\n3\nimg\\wall16x16.png\nimg\\WALL16x16.png\n"
         "0\n2\n0\n0\n"},
        // The last line without its line break.
        {"cut/level.qmt",
         "D\nd\n256\n256\n*NO_MUSIC\n*NO_BACKGROUND\n2\nimg\\wall16x16.png\n0\n1\n0\n12"},
    };
    for (const auto &[name, text] : levels) {
        fs::create_directories(fs::path(mod + "/" + name).parent_path());
        writeFile(mod + "/" + name, text);
    }
    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("folder", {mod}));
    for (const auto &[name, text] : levels) {
        const std::string path = "chk/" + name;
        page.browser.run("document.querySelector('[aria-label=\"View " + path + "\"]').click()");
        const std::string root = page.text("document.getElementById('view-root').textContent");
        RunOptions from;
        from.cwd = mod;
        std::string named = name;
        if (root != "Texture names taken from chk/.") {
            const std::string folder = name.substr(0, name.find('/'));
            EXPECT_EQ(root, "Texture names taken from chk/" + folder + "/.") << name;
            from.cwd = mod + "/" + folder;
            named = name.substr(folder.size() + 1);
        }
        const RunResult r = runProgram(ZARNCHECK, {named}, from);
        ASSERT_LE(r.status, 1) << r.err;
        std::vector<std::string> want = splitLines(r.out);
        const std::string summary = want.back();
        want.pop_back();
        EXPECT_EQ(splitLines(page.text(
                      "Array.from(document.querySelectorAll('#findings li'), (l) => l.textContent)"
                      ".join('\\n')")),
                  want.empty() ? std::vector<std::string>{"No problem found."} : want)
            << name;
        // The row's counts are the summary's.
        const std::string counts =
            page.text("(() => { const c = document.querySelector('[aria-label=\"View " + path +
                      "\"]').closest('tr').cells; return c[1].textContent + ' errors, ' + "
                      "c[2].textContent + ' warnings; ' + "
                      "c[3].textContent + ' tiles'; })()");
        // A level read only in part gives its tiles after where the reader stopped.
        std::string read = summary;
        if (const size_t cut = read.find("not read to its end ("); cut != std::string::npos)
            read.erase(cut, read.find("): ", cut) + 3 - cut);
        EXPECT_EQ(read.rfind(named + ": " + counts + ", ", 0), 0u) << summary << " vs " << counts;
        if (name == "cased/level.qmt") {
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(want[0].rfind(
                          "cased/level.qmt:9: warning: texture img/WALL16x16.png is not found, but "
                          "img/wall16x16.png is, with other letter case",
                          0),
                      0u)
                << want[0];
        }
    }
    // A click on a finding with a line shows that line, marked, in the text.
    page.browser.run(
        "document.querySelector('[aria-label=\"View chk/broken/level.qmt\"]').click()");
    page.browser.run("document.querySelector('#findings li[data-line]').click()");
    ASSERT_TRUE(page.browser.waitFor("document.querySelector('#level-text .hit')", 20));
    EXPECT_EQ(page.text("document.querySelector('#level-text .hit').dataset.line"), "11");
    EXPECT_EQ(page.text("document.querySelector('#level-text .hit').textContent"), "11x");
}

// Where the picture's box lies in the viewport, once scrolled to its top.
struct Box {
    int x = 0, y = 0;
};

TEST(Page, PictureZoomAndHighlight)
{
    const WorkFolder t;
    fs::copy(HALL, t.path("hall"), fs::copy_options::recursive);
    const RunResult png =
        runProgram(RENDER, {"--textures", HALL, HALL + "/expected.map", t.path("hall.png")});
    ASSERT_EQ(png.status, 0) << png.err;
    const Picture ref = decodePng(t.path("hall.png"));

    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    // Tall enough for the picture at its own size (a small map is drawn 5 times enlarged).
    ASSERT_TRUE(page.browser.setViewport(1200, 2400));
    ASSERT_TRUE(page.give("folder", {t.path("hall")}));
    Engine &b = page.browser;
    b.run("document.querySelector('#levels button').click()");
    ASSERT_TRUE(b.waitFor("document.querySelector('#picture svg')", 20)) << "no picture";
    // At actual size, the picture's top left corner at the box's.
    b.run("const p = document.getElementById('picture'); window.scrollTo(0, "
          "p.getBoundingClientRect().top + "
          "window.scrollY); p.focus()");
    ASSERT_TRUE(b.key("1"));
    ASSERT_EQ(page.text("document.getElementById('picture').dataset.zoom"), "1");
    const std::string at =
        page.text("(() => { const r = document.getElementById('picture').getBoundingClientRect(); "
                  "return Math.round(r.left + 1) + ' ' + Math.round(r.top + 1); })()");
    Box box;
    ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &box.x, &box.y), 2) << at;

    // The same pixels as vokkrender's PNG of the map: walls with their
    // textures, a door's tint, markers, a trigger's area, the background.
    constexpr int64_t HALLX = 8, HALLY = 88;   // the map's origin in the picture, in map pixels
    const int64_t S = ref.width / (192 + 16);  // picture pixels a map pixel
    ASSERT_GE(S, 1);
    // The centre of map pixel x, y in the reference, and on the screen.
    const auto rx = [&](int64_t x) { return (x + HALLX) * S + S / 2; };
    const auto ry = [&](int64_t y) { return (y + HALLY) * S + S / 2; };
    const auto X = [&](int64_t x) { return int(box.x + rx(x)); };
    const auto Y = [&](int64_t y) { return int(box.y + ry(y)); };
    const struct {
        const char *what;
        int64_t x, y;
    } points[] = {
        {"background outside the map", -4, 130},
        {"the map's own area", 150, 20},
        {"a wall's texture", 5, 85},
        {"a door's tint over its texture", 67, 83},
        {"the medkit's marker", 56, 104},
        {"a weapon's bar", 152, 88},
        {"a red team spawn point", 52, 98},
        {"a door trigger's area", 50, 84},
    };
    const Picture shot = b.screenshot();
    for (const auto &p : points) {
        const Rgb want = ref.at(rx(p.x), ry(p.y));
        const Rgb got = shot.at(X(p.x), Y(p.y));
        EXPECT_TRUE(near(got, want, 3))
            << p.what << ": " << show(got) << ", expected " << show(want);
    }

    // A click on trigger 0 lights up its door, panel 8, as the SVG's own
    // viewer does, and it stays lit once the pointer has left.
    const Rgb door = shot.at(X(70), Y(100));
    ASSERT_TRUE(b.click(X(62), Y(88)));  // clear of the markers moved off its glyph
    ASSERT_TRUE(b.movePointer(X(150), Y(20)));
    const Rgb lit = b.screenshot().at(X(70), Y(100));
    EXPECT_TRUE(near(lit, over({255, 255, 0}, 153, door), 4))
        << "the door after the click: " << show(lit) << ", was " << show(door);
    // A click elsewhere puts it out.
    ASSERT_TRUE(b.click(X(150), Y(20)));
    EXPECT_TRUE(near(b.screenshot().at(X(70), Y(100)), door, 0));

    // Panels switched off: the door's place shows the map's own area; the
    // zoom and the place stay.
    b.run("document.getElementById('layer-panels').click()");
    ASSERT_TRUE(b.waitFor("document.body.dataset.picture === '2'", 20));
    EXPECT_TRUE(near(b.screenshot().at(X(70), Y(100)), ref.at(rx(150), ry(20)), 3));
    b.run("document.getElementById('layer-panels').click()");
    ASSERT_TRUE(b.waitFor("document.body.dataset.picture === '3'", 20));
    EXPECT_TRUE(near(b.screenshot().at(X(70), Y(100)), door, 0));

    // Zooming in at the medkit keeps it under the pointer, twice as large.
    const int mx = X(56), my = Y(104);
    const Rgb medkit = shot.at(mx, my);
    // WebKit's driver scrolls the page by each wheel action's delta even
    // though the page's wheel event is cancelable and prevented (so its
    // scrollY grows under the zoom, and the point moves away from the
    // pointer): there the page is kept from scrolling at all.
    if (engine() == EngineKind::webkit)
        b.run("document.documentElement.style.overflow = 'hidden'");
    ASSERT_TRUE(b.wheel(mx, my, -100));
    ASSERT_TRUE(b.wheel(mx, my, -100));
    ASSERT_TRUE(b.wheel(mx, my, -100));
    EXPECT_EQ(page.text("document.getElementById('picture').dataset.zoom"), "1.953125");
    const Picture zoomed = b.screenshot();
    EXPECT_TRUE(near(zoomed.at(mx, my), medkit, 3)) << show(zoomed.at(mx, my));
    // What was 3 pixels right of the medkit's centre is now about 6 away.
    EXPECT_TRUE(near(zoomed.at(mx + 5, my), shot.at(mx + 3, my), 3))
        << show(zoomed.at(mx + 5, my)) << " vs " << show(shot.at(mx + 3, my));
    // Dragging moves the picture with the pointer.
    ASSERT_TRUE(b.drag(mx, my, mx + 40, my + 30));
    EXPECT_TRUE(near(b.screenshot().at(mx + 40, my + 30), medkit, 3));
}

// The browser build reads real numbers without the library's from_chars:
// run over many lines in node, it must give what the native reader gives,
// bit for bit and with the same result code.
TEST(Page, RealNumbersReadAsInTheNativeBuild)
{
    if (engine() != EngineKind::chromium)
        GTEST_SKIP() << "the same in every engine (it runs in node): run with chromium";
    std::mt19937_64 random(20261224);
    std::vector<std::string> lines = {
        "0",
        "-0",
        "+0",
        "0.0",
        ".5",
        "5.",
        "1e10",
        "1E-10",
        "-1.5e+3",
        " 2.25\t",
        "\x7f"
        "3\x01",
        "3.4028235e38",
        "3.40282356e38",
        "3.4028235677973366e38",
        "3.4028235677973367e38",
        "1e39",
        "1.17549435e-38",
        "1.1754942e-38",
        "1.4e-45",
        "7.006e-46",
        "7.0064923216240861e-46",
        "7.0064923216240862e-46",
        "1e-46",
        "1e-99999999999",
        "1e99999999999",
        "0e99999999999",
        "000000000000000000000000000000001.5",
        "0.000000000000000000000000000000000000000000001",
        "1e",
        "e5",
        ".",
        "-",
        "1.2.3",
        "0x10",
        "inf",
        "nan",
        "1,5",
        "",
        " ",
    };
    const auto digits = [&random](size_t n) {
        std::string d;
        for (size_t i = 0; i < n; ++i)
            d += char('0' + random() % 10);
        return d;
    };
    for (int i = 0; i < 60000; ++i) {
        // Random decimals of every length and scale.
        std::string m = digits(1 + random() % 24);
        if (random() % 2 != 0)
            m.insert(random() % (m.size() + 1), 1, '.');
        if (random() % 3 != 0) {
            m += random() % 2 != 0 ? 'e' : 'E';
            if (random() % 2 != 0)
                m += '-';
            m += std::to_string(random() % 60);
        }
        lines.push_back(random() % 4 == 0 ? "-" + m : m);
    }
    for (int i = 0; i < 60000; ++i) {
        // Halfway between two neighbouring floats, and just either side of it.
        uint32_t bits = uint32_t(random()) & 0x7FFFFFFEu;
        if ((bits & 0x7F800000u) == 0x7F800000u)
            bits &= 0x7F7FFFFEu;
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof f);
        const double mid = (double(f) + double(std::nextafter(f, INFINITY))) / 2;
        char text[256];
        std::snprintf(text, sizeof text, "%.*e", int(random() % 3 == 0 ? 150 : 8 + random() % 12),
                      mid);
        lines.push_back(text);
        std::snprintf(text, sizeof text, "%.9g", double(f));
        lines.push_back(text);
    }
    std::string input;
    std::string want;
    for (const std::string &l : lines) {
        input += l + "\n";
        float v = -1.0f;
        const int r = parseRealLine(l, v);
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        char out[32];
        std::snprintf(out, sizeof out, "%d %08x\n", r, unsigned(bits));
        want += out;
    }
    const WorkFolder t;
    writeFile(t.path("lines"), input);
    const RunResult node = runProgram(Z2V_NODE, {Z2V_REALPARSE, t.path("lines")});
    ASSERT_EQ(node.status, 0) << node.err;
    const std::vector<std::string> got = splitLines(node.out), expected = splitLines(want);
    ASSERT_EQ(got.size(), expected.size());
    size_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i] && ++wrong <= 10)
            ADD_FAILURE() << testing::PrintToString(lines[i]) << ": browser build " << got[i]
                          << ", native " << expected[i];
    EXPECT_EQ(wrong, 0u) << "of " << got.size();
}

// Single files, chosen together, count as one folder.
TEST(Page, SingleFilesAsOneFolder)
{
    const WorkFolder t;
    fs::copy_file(IMAGES + "/wall32x16.png", t.path("wall32x16.png"));
    writeFile(t.path("solo.qmt"), levelOf({"wall32x16.png", "missing.png"}));
    RunOptions here;
    here.cwd = t.dir;
    ASSERT_EQ(runProgram(BIN, {"solo.qmt", "native.map"}, here).status, 0);
    const RunResult check = runProgram(ZARNCHECK, {"solo.qmt"}, here);
    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("files", {t.path("solo.qmt"), t.path("wall32x16.png")}));
    const auto maps = pairs(page.text(MAPS, true));
    ASSERT_EQ(maps.count("solo.qmt"), 1u);
    EXPECT_EQ(maps.at("solo.qmt"), encode64(readFile(t.path("native.map"))));
    page.browser.run("document.querySelector('#levels button').click()");
    EXPECT_EQ(page.text("document.getElementById('view-root').textContent"),
              "Texture names taken from the files given.");
    std::vector<std::string> want = splitLines(check.out);
    want.pop_back();  // the summary
    EXPECT_EQ(splitLines(page.text(
                  "Array.from(document.querySelectorAll('#findings li'), (l) => l.textContent)"
                  ".join('\\n')")),
              want);
}

// Levels and a texture dropped on the page: read in every engine (from
// file://, where WebKit's worker cannot read them itself), converted as the
// command line converts them; the status counts them.
TEST(Page, DroppedFilesConvertAsOnTheCommandLine)
{
    const WorkFolder t;
    fs::copy_file(IMAGES + "/wall32x16.png", t.path("wall32x16.png"));
    writeFile(t.path("one.qmt"), levelOf({"wall32x16.png"}));
    writeFile(t.path("two.qmt"), levelOf({"wall32x16.png", "missing.png"}));
    RunOptions here;
    here.cwd = t.dir;
    ASSERT_EQ(runProgram(BIN, {"one.qmt", "one.map"}, here).status, 0);
    ASSERT_EQ(runProgram(BIN, {"two.qmt", "two.map"}, here).status, 0);
    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.drop({t.path("one.qmt"), t.path("two.qmt"), t.path("wall32x16.png")}))
        << page.text("document.getElementById('status').textContent");
    EXPECT_EQ(page.text("document.getElementById('status').textContent"), "2 levels, 2 maps made.");
    const auto maps = pairs(page.text(MAPS, true));
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps.at("one.qmt"), encode64(readFile(t.path("one.map"))));
    EXPECT_EQ(maps.at("two.qmt"), encode64(readFile(t.path("two.map"))));
    // Without a level among them, the page says so and takes nothing.
    page.browser.run("delete document.body.dataset.state");
    ASSERT_TRUE(page.browser.run(
        "const i = document.createElement('input'); i.type = 'file'; i.id = 'only-image'; "
        "i.hidden = true; document.body.append(i);"));
    ASSERT_TRUE(page.browser.chooseFiles("#only-image", {t.path("wall32x16.png")}));
    ASSERT_TRUE(
        page.browser.run("const dt = new DataTransfer(); "
                         "dt.items.add(document.getElementById('only-image').files[0]); "
                         "document.getElementById('drop').dispatchEvent(new DragEvent('drop', "
                         "{ dataTransfer: dt, bubbles: true, cancelable: true }));"));
    EXPECT_TRUE(page.browser.waitFor("document.getElementById('status').textContent === "
                                     "'No level (.qmt file) among the 1 file.'",
                                     20))
        << page.text("document.getElementById('status').textContent");
}

// A folder dragged from the desktop onto the page opened from file://:
// Chromium cannot read a dropped folder's entries there, so the page takes
// the files dropped with it and says that folders need "Choose a folder…".
TEST(Page, DroppedFolderFromFileSaysWhatToDo)
{
    const WorkFolder t;
    fs::create_directories(t.path("mod"));
    fs::copy_file(IMAGES + "/wall32x16.png", t.path("mod/wall32x16.png"));
    writeFile(t.path("mod/inside.qmt"), levelOf({"wall32x16.png"}));
    writeFile(t.path("loose.qmt"), levelOf({"missing.png"}));
    RunOptions here;
    here.cwd = t.dir;
    ASSERT_EQ(runProgram(BIN, {"loose.qmt", "loose.map"}, here).status, 0);
    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    const std::string at = page.text(
        "(() => { const r = document.getElementById('drop').getBoundingClientRect(); "
        "return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()");
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &x, &y), 2) << at;
    if (!page.browser.dropPaths(x, y, {t.path("mod")}))
        GTEST_SKIP() << "the " << engineName(engine())
                     << " driver cannot drop files from outside the browser";
    const std::string status = "document.getElementById('status').textContent";
    const std::string folderNote =
        "The folder dropped could not be read here: choose it with \"Choose a folder…\" instead.";
    ASSERT_TRUE(page.browser.waitFor(status + ".startsWith('The folder dropped')", 20))
        << page.text(status);
    EXPECT_EQ(page.text(status), folderNote + " No level (.qmt file) among the 0 files.");
    // With a level dropped beside it, the level is converted and the note stays.
    page.browser.run("delete document.body.dataset.state");
    ASSERT_TRUE(page.browser.dropPaths(x, y, {t.path("mod"), t.path("loose.qmt")}));
    ASSERT_TRUE(page.browser.waitFor("document.body.dataset.state === 'done'", 60))
        << page.text(status);
    EXPECT_EQ(page.text(status), "1 level, 1 map made. " + folderNote);
    const auto maps = pairs(page.text(MAPS, true));
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps.at("loose.qmt"), encode64(readFile(t.path("loose.map"))));
}

// A level named NAME of COUNT medkits, 150 a row, 32 pixels apart.
std::string medkitsLevel(const std::string &name, int count)
{
    std::string level = name + "\nmany medkits\n3200\n1120\n*NO_MUSIC\n*NO_BACKGROUND\n1\n";
    for (int i = 0; i < count; ++i)
        level +=
            "11\n0\n" + std::to_string(i % 150 * 32) + "\n" + std::to_string(i / 150 * 8) + "\n";
    return level;
}

// A map of very many records is drawn as vokkrender's pixels, not as an SVG,
// so that the page stays quick; at actual size they are the PNG's.
TEST(Page, ManyRecordsDrawnAsPixels)
{
    const WorkFolder t;
    const std::string level = medkitsLevel("Many", 21000);
    fs::create_directories(t.path("many"));
    writeFile(t.path("many/many.qmt"), level);
    ASSERT_EQ(runProgram(BIN, {t.path("many/many.qmt"), t.path("many.map")}).status, 0);
    ASSERT_EQ(runProgram(RENDER, {t.path("many.map"), t.path("many.png")}).status, 0);
    const Picture ref = decodePng(t.path("many.png"));

    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("folder", {t.path("many")}));
    Engine &b = page.browser;
    b.run("document.querySelector('#levels button').click()");
    ASSERT_TRUE(b.waitFor("document.querySelector('#picture svg.pixels image')", 60))
        << "no pixels";
    EXPECT_EQ(page.text("String(document.querySelectorAll('#picture svg:not(.pixels)').length)"),
              "0");
    b.run("const p = document.getElementById('picture'); window.scrollTo(0, "
          "p.getBoundingClientRect().top + "
          "window.scrollY); p.focus()");
    ASSERT_TRUE(b.key("1"));
    ASSERT_EQ(page.text("document.getElementById('picture').dataset.zoom"), "1");
    const std::string at =
        page.text("(() => { const r = document.getElementById('picture').getBoundingClientRect(); "
                  "return Math.round(r.left + 1) + ' ' + Math.round(r.top + 1); })()");
    Box box;
    ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &box.x, &box.y), 2) << at;
    const Picture shot = b.screenshot();
    size_t compared = 0;
    for (int64_t y = 2; y < 600 && y < ref.height; y += 7)
        for (int64_t x = 2; x < 1100 && x < ref.width; x += 5) {
            ++compared;
            EXPECT_TRUE(near(shot.at(x + box.x, y + box.y), ref.at(x, y), 0))
                << x << "," << y << ": " << show(shot.at(x + box.x, y + box.y)) << ", expected "
                << show(ref.at(x, y));
        }
    EXPECT_GT(compared, 10000u);
}

}  // namespace

// The hall example with line ends LF or CR LF, and with a change to one of
// its lines, in a folder of its own with its textures.
struct Hall {
    std::string folder, level, text;
};
Hall hallCopy(const WorkFolder &t, const std::string &name, bool crlf, const std::string &from = "",
              const std::string &to = "")
{
    Hall h;
    h.folder = t.path(name);
    fs::create_directories(h.folder);
    fs::copy(HALL + "/walls", h.folder + "/walls", fs::copy_options::recursive);
    h.level = h.folder + "/hall.qmt";
    h.text = readFile(HALL + "/hall.qmt");
    if (!from.empty())
        h.text.replace(h.text.find(from), from.size(), to);
    if (crlf) {
        std::string s;
        for (const char c : h.text)
            s += c == '\n' ? std::string("\r\n") : std::string(1, c);
        h.text = s;
    }
    writeFile(h.level, h.text);
    return h;
}

// Where the record with this id can be clicked: a point of its box where it
// is the record the page finds there.
const char *const RECORDPOINT = R"((id) => {
  const e = document.getElementById(id), r = e.getBoundingClientRect();
  for (let y = r.top + 1; y < r.bottom; y += 2)
    for (let x = r.left + 1; x < r.right; x += 2) {
      const h = document.elementFromPoint(x, y);
      if (h && (h === e || e.contains(h))) return Math.round(x) + ' ' + Math.round(y);
    }
  return '';
})";

// A finding, its level lines and its records in the picture are linked
// three ways; the picked record's listing line and lines are shown beside.
TEST(Page, FindingsLinesAndRecordsLinked)
{
    const WorkFolder t;
    // Tile 6, the left brick wall, on a texture index past the list.
    const Hall h = hallCopy(t, "hall", false, "0\n2\n0\n80\n", "0\n9\n0\n80\n");
    // The native library says which tile each record came from.
    ConvertOptions options;
    options.origins = true;
    std::string map;
    const ConvertResult native = convertLevelBytes(h.text,
                                                   [](const std::string &) {
                                                       return TextureSize{true, 32, 32, {}};
                                                   },
                                                   options, map, {[](std::string_view) {}, {}});
    ASSERT_TRUE(native.ok);
    const std::vector<std::string> lines = splitLines(h.text);
    RunOptions in;
    in.cwd = h.folder;
    ASSERT_EQ(runProgram(BIN, {"hall.qmt", "hall.map"}, in).status, 0);
    const std::vector<std::string> listing =
        splitLines(runProgram(DUMP, {h.folder + "/hall.map"}).out);
    const auto listed = [&listing](const std::string &record) {
        for (const std::string &l : listing)
            if (l.rfind("  " + record + " ", 0) == 0)
                return l.substr(2);
        return std::string();
    };

    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.browser.setViewport(1600, 1200));
    ASSERT_TRUE(page.give("folder", {h.folder}));
    Engine &b = page.browser;
    b.run("document.querySelector('#levels button').click()");
    ASSERT_TRUE(b.waitFor(
        "document.querySelector('#picture svg') && !document.getElementById('level-edit').disabled",
        20));
    const TileOrigin &six = native.origins.tiles[6];
    ASSERT_EQ(six.records, 1u);

    // A finding: its line marked and shown in the text box, its record lit.
    ASSERT_EQ(page.text("document.querySelector('#findings li[data-tile=\"6\"]').dataset.code"),
              "no-such-texture");
    b.run("document.querySelector('#findings li[data-tile=\"6\"]').click()");
    EXPECT_EQ(page.text("Array.from(document.querySelectorAll('#level-text .hit'), (e) => "
                        "e.dataset.line).join(' ')"),
              std::to_string(six.firstLine) + " " + std::to_string(six.firstLine + 1) + " " +
                  std::to_string(six.firstLine + 2) + " " + std::to_string(six.lastLine));
    EXPECT_EQ(
        page.text(
            "(() => { const p = document.getElementById('level-text').getBoundingClientRect(), "
            "h = document.querySelector('#level-text .hit').getBoundingClientRect(); "
            "return String(h.top >= p.top && h.bottom <= p.bottom); })()"),
        "true");
    EXPECT_EQ(
        page.text(
            "Array.from(document.querySelectorAll('#picture .picked'), (e) => e.id).join(' ')"),
        "p6");
    EXPECT_EQ(
        page.text(
            "document.querySelector('#record-info .listing-line').textContent.split('\\n')[0]"),
        listed("panel 6"));

    // A record clicked in the picture: its lines marked, its listing line
    // and its lines beside the picture, its tile's finding marked.
    b.run("document.getElementById('picture').scrollIntoView()");
    for (const uint32_t k : {0u, 13u}) {
        const std::string id = "p" + std::to_string(k);
        uint32_t tile = 0;
        for (const RecordOrigin &r : native.origins.records)
            if (r.kind == RecordOrigin::Kind::panel && r.index == k)
                tile = r.tile;
        const TileOrigin &o = native.origins.tiles[tile];
        const std::string at = page.text("(" + std::string(RECORDPOINT) + ")('" + id + "')");
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &x, &y), 2) << id << ": " << at;
        ASSERT_TRUE(b.click(x, y));
        ASSERT_TRUE(
            b.waitFor("document.getElementById('record-info').dataset.record === '" + id + "'", 10))
            << id;
        EXPECT_EQ(
            page.text(
                "document.querySelector('#record-info .listing-line').textContent.split('\\n')[0]"),
            listed("panel " + std::to_string(k)));
        EXPECT_EQ(page.text("document.querySelector('#level-text .hit').dataset.line"),
                  std::to_string(o.firstLine))
            << id;
        std::string want;
        for (int64_t n = o.firstLine; n <= o.lastLine; ++n)
            want += (want.empty() ? "" : "\n") + std::to_string(n) + "  " + lines[size_t(n - 1)];
        EXPECT_EQ(page.text("document.querySelector('#record-info .origin-lines').textContent"),
                  want)
            << id;
        EXPECT_EQ(page.text("document.querySelectorAll('#record-info p')[1].textContent"),
                  "Record " + id + ", from tile " + std::to_string(tile) + ", lines " +
                      std::to_string(o.firstLine) + "\u2013" + std::to_string(o.lastLine) + ":")
            << id;
    }
    // A line of the level: the tile's records lit, its finding marked.
    b.run("document.querySelector('#level-text .line[data-line=\"" +
          std::to_string(six.firstLine + 2) + "\"]').click()");
    EXPECT_EQ(
        page.text(
            "Array.from(document.querySelectorAll('#picture .picked'), (e) => e.id).join(' ')"),
        "p6");
    EXPECT_EQ(page.text("document.querySelector('#findings li.current').dataset.tile"), "6");
}

// The level's text edited in the page: each edit checked, converted and
// drawn again; the edited level downloads with its line ends and bytes; its
// map is the native converter's of the edited level; undo goes back.
TEST(Page, EditedLevelCheckedConvertedAndDownloaded)
{
    const WorkFolder t;
    const Hall h = hallCopy(t, "hall", true);
    const std::string wrongCase = "walls\\Brick.png";
    const Hall edited = hallCopy(t, "native", true, "walls\\brick.png", wrongCase);
    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("folder", {h.folder}));
    Engine &b = page.browser;
    b.run("document.querySelector('#levels button').click()");
    ASSERT_TRUE(b.waitFor(
        "document.querySelector('#picture svg') && !document.getElementById('level-edit').disabled",
        20));
    // The edit box holds the lines, each with one line break.
    std::string asEdited;
    for (const char c : h.text)
        if (c != '\r')
            asEdited += c;
    EXPECT_EQ(page.text("document.getElementById('level-edit').value"), asEdited);
    const auto type = [&b](const std::string &from, const std::string &to) {
        b.evaluateJson(
            "(() => { const e = document.getElementById('level-edit'); e.value = e.value.replace(" +
            std::string("'") + from + "', '" + to +
            "'); e.dispatchEvent(new Event('input')); })()");
    };
    const auto editsDone = [&b](int n) {
        return b.waitFor("document.body.dataset.edits === '" + std::to_string(n) +
                             "' && document.querySelector('#picture svg')",
                         30);
    };
    const std::string findings = "Array.from(document.querySelectorAll('#findings li'), (l) => "
                                 "l.dataset.code || l.textContent).join(' ')";
    EXPECT_EQ(page.text(findings), "No problem found.");

    type("walls\\\\brick.png", "walls\\\\Brick.png");
    ASSERT_TRUE(editsDone(1));
    EXPECT_EQ(page.text(findings), "texture-case");
    EXPECT_EQ(page.text("document.querySelector('#levels tbody tr .changed').textContent"),
              "changed");
    // The download: the level's bytes with the one name changed, CR LF kept.
    const char *const DOWNLOAD =
        "(async () => { const b = new Uint8Array(await (await fetch("
        "document.getElementById('level-download').href)).arrayBuffer()); "
        "let s = ''; for (const x of b) s += String.fromCharCode(x); return btoa(s); })()";
    EXPECT_EQ(page.text(DOWNLOAD, true), encode64(edited.text));
    // The map: the native converter's on the edited level, from its folder.
    RunOptions in;
    in.cwd = edited.folder;
    ASSERT_EQ(runProgram(BIN, {"hall.qmt", "hall.map"}, in).status, 0);
    const std::string maps = page.text(MAPS, true);
    EXPECT_EQ(maps, "hall/hall.qmt changed\t" + encode64(readFile(edited.folder + "/hall.map")));

    // Changed back, the finding goes; undo brings it back.
    type("walls\\\\Brick.png", "walls\\\\brick.png");
    ASSERT_TRUE(editsDone(2));
    EXPECT_EQ(page.text(findings), "No problem found.");
    EXPECT_EQ(page.text(DOWNLOAD, true), encode64(h.text));
    b.run("document.getElementById('edit-undo').click()");
    ASSERT_TRUE(editsDone(3));
    EXPECT_EQ(page.text(findings), "texture-case");
    EXPECT_EQ(
        page.text(
            "String(document.getElementById('level-edit').value.includes('walls\\\\Brick.png'))"),
        "true");
    // From each edit's first keystroke to its picture, as the page measured it.
    RecordProperty("edit_to_picture_ms", page.text("document.body.dataset.editTimes"));
    std::printf("edit to picture (ms): %s\n", page.text("document.body.dataset.editTimes").c_str());
}

// A level of 5000 tiles edited line by line: each map made after an edit is
// the native converter's on the edited level. The page's own timing of each
// edit, from its sending to its picture, is printed for the notes.
TEST(Page, LargeLevelEditedAsTheNativeConverterConverts)
{
    const WorkFolder t;
    std::string level = "Large\nfive thousand "
                        "tiles\n3200\n3200\n*NO_MUSIC\n*NO_BACKGROUND\n2\nimg\\wall16x16.png\n";
    for (int i = 0; i < 5000; ++i) {
        const int x = i % 100 * 32, y = i / 100 * 32;
        if (i % 50 == 7)  // a door trigger on the wall before it
            level += "44\n0\n" + std::to_string(x) + "\n" + std::to_string(y) + "\n1\n1\n" +
                     std::to_string(x - 32) + "\n" + std::to_string(y) + "\n" +
                     std::to_string(x - 16) + "\n" + std::to_string(y + 16) + "\n";
        else
            level += i % 5 == 0 ? "11\n0\n" + std::to_string(x) + "\n" + std::to_string(y) + "\n"
                                : "0\n1\n" + std::to_string(x) + "\n" + std::to_string(y) + "\n";
    }
    const std::string folder = t.path("large");
    fs::create_directories(folder + "/img");
    fs::copy_file(IMAGES + "/wall16x16.png", folder + "/img/wall16x16.png");
    writeFile(folder + "/large.qmt", level);
    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("folder", {folder}, 120));
    Engine &b = page.browser;
    b.run("document.querySelector('#levels button').click()");
    ASSERT_TRUE(b.waitFor("document.querySelector('#picture svg, #picture canvas') && "
                          "!document.getElementById('level-edit').disabled",
                          60));
    // The second tile's X, line 15 (the records start on line 9).
    bool comparedPatch = false;
    std::string lastPatches = "0";
    for (const int x : {48, 64, 80}) {
        const int n = (x - 32) / 16;
        // Typed over line 15 as a keyboard would, the rest of the text untouched.
        b.run("(() => { const e = document.getElementById('level-edit'); const l = "
              "e.value.split('\\n'); "
              "const from = l.slice(0, 14).join('\\n').length + 1; e.focus(); "
              "e.setSelectionRange(from, from + l[14].length); })()");
        ASSERT_TRUE(b.insertText(std::to_string(x)));
        ASSERT_TRUE(b.waitFor("document.body.dataset.edits === '" + std::to_string(n) +
                                  "' && "
                                  "document.querySelector('#picture svg, #picture canvas')",
                              60))
            << x;
        std::vector<std::string> lines = splitLines(level);
        lines[14] = std::to_string(x);
        std::string edited;
        for (const std::string &l : lines)
            edited += l + "\n";
        writeFile(folder + "/edited.qmt", edited);
        RunOptions in;
        in.cwd = folder;
        ASSERT_EQ(runProgram(BIN, {"edited.qmt", "edited.map"}, in).status, 0);
        EXPECT_EQ(page.text(MAPS, true),
                  "large/large.qmt changed\t" + encode64(readFile(folder + "/edited.map")))
            << x;
        // A picture patched record by record is the one drawn afresh (a
        // layer switched off and on again redraws it whole), at actual size
        // with the edited wall in the top left corner.
        const std::string patches = page.text("String(document.body.dataset.patched || 0)");
        if (comparedPatch || patches == lastPatches)
            continue;
        comparedPatch = true;
        b.run("const p = document.getElementById('picture'); p.scrollIntoView(); p.focus()");
        ASSERT_TRUE(b.key("1"));
        const Picture patched = settledShot(b);
        const std::string elements =
            "new XMLSerializer().serializeToString(document.querySelector('#picture svg'))";
        const std::string patchedSvg = page.text(elements);
        for (const int k : {1, 2}) {
            const std::string before = page.text("String(document.body.dataset.picture)");
            b.run("document.getElementById('layer-legend').click()");
            ASSERT_TRUE(b.waitFor("String(document.body.dataset.picture) !== '" + before + "'", 60))
                << k;
        }
        EXPECT_TRUE(page.text(elements) == patchedSvg) << x;
        // WebKit paints the patched records' place apart from the rest, and
        // its antialiasing there differs from a whole repaint's at some edges
        // (35 to 1,200 pixels of a million, more on a busy machine; the
        // elements the same, compared above): its pixels are not compared.
        if (engine() == EngineKind::webkit)
            continue;
        const Picture afresh = settledShot(b);
        ASSERT_EQ(afresh.width, patched.width);
        ASSERT_EQ(afresh.height, patched.height);
        int64_t unlike = 0;
        for (int64_t py = 0; py < afresh.height; ++py)
            for (int64_t px = 0; px < afresh.width; ++px)
                unlike += near(afresh.at(px, py), patched.at(px, py), 0) ? 0 : 1;
        EXPECT_EQ(unlike, 0) << x;
    }
    // The picture patched edit by edit is the one drawn afresh (a layer
    // switched off and on again redraws it whole).
    EXPECT_TRUE(comparedPatch) << "no edit's picture was patched";
    RecordProperty("edit_to_picture_ms", page.text("document.body.dataset.editTimes"));
    std::printf(
        "edit to picture, 5000 tiles (ms): %s, of which checked and converted: %s, listed and "
        "drawn: %s\n",
        page.text("document.body.dataset.editTimes").c_str(),
        page.text("document.body.dataset.editWorkerTimes").c_str(),
        page.text("document.body.dataset.editDrawTimes").c_str());
}

// zarnport's report: the page with the mod inside, opened from disk, shows
// every level, its findings and its picture with nothing dropped on it. A
// folder named "x<" puts "</" in a path and a non-ASCII name checks that
// names reach the page as they are.
TEST(Page, ZarnportReportOpensWithTheModLoaded)
{
    const WorkFolder t;
    const std::string mod = t.path("mod");
    fs::copy(std::string(Z2V_FIXTURES) + "/zarnport/mod", mod, fs::copy_options::recursive);
    fs::copy(mod + "/e1", mod + "/x\xc3\xa9<", fs::copy_options::recursive);
    RunOptions here;
    here.cwd = t.dir;
    const RunResult port = runProgram(PORT, {"--report", "--pictures", "svg", "mod", "out"}, here);
    ASSERT_EQ(port.status, 2) << port.err;  // levels/broken.qmt has an error
    EXPECT_EQ(port.err, "");
    const std::string report = t.path("out/report.html");
    ASSERT_TRUE(pathExists(report));

    Page page(t, report);
    ASSERT_TRUE(page.ok) << "the report did not load";
    ASSERT_TRUE(page.browser.waitFor("document.body.dataset.state === 'done'", 60))
        << page.text("document.getElementById('status').textContent");
    // The table: each level with its errors and warnings, and a map for
    // each level without errors.
    EXPECT_EQ(page.text("Array.from(document.querySelectorAll('#levels tbody tr'), (r) => "
                        "r.cells[0].textContent + "
                        "' ' + r.cells[1].textContent + ' ' + r.cells[2].textContent + ' ' + "
                        "r.cells[6].textContent)"
                        ".join('\\n')"),
              "mod/e1/map01.qmt 0 0 e1/map01.map\n"
              "mod/e2/map01.qmt 0 0 e2/map01.map\n"
              "mod/e2/sub/deep.QMT 0 0 deep.map\n"
              "mod/levels/broken.qmt 1 0 no map\n"
              "mod/levels/hall.qmt 0 0 hall.map\n"
              "mod/levels/warn.qmt 0 1 warn.map\n"
              "mod/levels/yard.qmt 0 0 yard.map\n"
              "mod/x\xc3\xa9</map01.qmt 0 0 x\xc3\xa9</map01.map");
    // A file name holds no folder: the download says it another way.
    EXPECT_EQ(page.text("Array.from(document.querySelectorAll('#levels a[download]'), (a) => "
                        "a.download).join(' ')"),
              "e1_map01.map e2_map01.map deep.map hall.map warn.map yard.map x\xc3\xa9<_map01.map");
    // Each map byte for byte zarnport's, which is the converter's.
    const auto maps = pairs(page.text(MAPS, true));
    EXPECT_EQ(maps.size(), 7u);
    for (const auto &[level, bytes] : maps) {
        const std::string rel = level.substr(4, level.rfind('.') - 4);
        EXPECT_EQ(bytes, encode64(readFile(t.path("out/" + rel)))) << level;
    }
    // The findings as the run printed them, the level named from the
    // folder the texture names are taken from, and each picture with the
    // records of vokkrender's SVG of the map.
    const std::vector<std::string> printed = splitLines(port.out);
    for (const auto &[level, bytes] : maps) {
        page.browser.run("document.querySelector('[aria-label=\"View " + level + "\"]').click()");
        const std::string root = page.text("document.getElementById('view-root').textContent");
        const std::string taken = "Texture names taken from ";
        ASSERT_EQ(root.rfind(taken, 0), 0u) << root;
        const std::string folder = root.substr(taken.size(), root.size() - taken.size() - 1);
        ASSERT_EQ(level.rfind(folder, 0), 0u) << level << " under " << folder;
        std::vector<std::string> findings;
        for (const std::string &line : printed)
            if (line.rfind(level + ":", 0) == 0 && (line.find(": warning: ") != std::string::npos ||
                                                    line.find(": error: ") != std::string::npos))
                findings.push_back(line.substr(folder.size()));
        EXPECT_EQ(splitLines(page.text(
                      "Array.from(document.querySelectorAll('#findings li'), (l) => l.textContent)"
                      ".join('\\n')")),
                  findings.empty() ? std::vector<std::string>{"No problem found."} : findings)
            << level;
        const std::string svg =
            readFile(t.path("out/" + level.substr(4, level.rfind('.') - 4) + ".svg"));
        size_t records = 0;
        for (size_t at = svg.find(" id=\""); at != std::string::npos;
             at = svg.find(" id=\"", at + 1))
            if (std::strchr("piat", svg[at + 5]) != nullptr && std::isdigit(uint8_t(svg[at + 6])))
                ++records;
        EXPECT_GT(records, 0u) << level;
        const std::string drawn =
            "String(Array.from(document.querySelectorAll('#picture svg [id]')).filter((e) => "
            "/^[piat]\\d+$/.test(e.id)).length)";
        EXPECT_TRUE(page.browser.waitFor(drawn + " === '" + std::to_string(records) + "'", 20))
            << level << ": " << page.text(drawn) << " records drawn, not " << records;
    }
    expectNoRequestBut(page, report);
}

// A level whose strings and texture names carry markup: a script element,
// event handler attributes and the end of a CDATA section. Nothing of it
// runs, in the page (its picture shows the text as text) or in vokkrender's
// own SVG of the map (whose viewer runs); and the page's policy refuses a
// handler or code made from text even where markup did get in.
TEST(Page, HostileLevelRunsNothing)
{
    const WorkFolder t;
    const std::string dir = t.path("hostile");
    fs::create_directories(dir + "/<script>window.hit=5<");
    const std::vector<std::string> names = {"<script>window.hit=5</script>.png",
                                            "x\" onload=\"window.hit=6\" y.png",
                                            "]]><img src=x onerror=window.hit=7>.png"};
    // The last two exist; the first names a file in a folder that does not.
    fs::copy_file(IMAGES + "/png_32x16.png", dir + "/" + names[1]);
    fs::copy_file(IMAGES + "/png_32x16.png", dir + "/" + names[2]);
    const std::string name = "<script>window.hit=1</script>]]>";
    std::string level = name +
                        "\nx\" onload=\"window.hit=2\" ]]><svg onload=window.hit=3>\n640\n480\n"
                        "</script><script>window.hit=4</script>\n*NO_BACKGROUND\n4\n";
    for (const std::string &n : names)
        level += n + "\n";
    level += "0\n1\n0\n0\n0\n2\n64\n0\n0\n3\n128\n0\n11\n0\n48\n96\n";
    writeFile(dir + "/level.qmt", level);
    RunOptions here;
    here.cwd = dir;
    ASSERT_EQ(runProgram(BIN, {"level.qmt", t.path("level.map")}, here).status, 0);
    ASSERT_EQ(
        runProgram(RENDER, {"--textures", dir, t.path("level.map"), t.path("level.svg")}).status,
        0);

    {
        Page page(t);
        ASSERT_TRUE(page.ok) << "the page did not load";
        ASSERT_TRUE(page.give("folder", {dir}));
        Engine &b = page.browser;
        b.run("document.querySelector('#levels button').click()");
        ASSERT_TRUE(b.waitFor("document.querySelector('#picture svg [id^=\"p\"]')", 20))
            << page.text("document.getElementById('picture').textContent");
        EXPECT_EQ(page.text("String(document.getElementById('picture').textContent.includes('" +
                            name + "'))"),
                  "true");
        EXPECT_EQ(page.text("String(document.querySelectorAll('#picture script, #picture [onload], "
                            "#picture img').length)"),
                  "0");
        // A handler, a script element and code from text put into the page all
        // the same: the policy refuses each (and says so).
        b.run("window.refused = []; document.addEventListener('securitypolicyviolation', "
              "(e) => window.refused.push(e.violatedDirective)); "
              "document.body.insertAdjacentHTML('beforeend', '<img src=\"data:,\" "
              "onerror=\"window.hit=8\">'); "
              "const s = document.createElement('script'); s.textContent = 'window.hit = 9'; "
              "document.body.append(s); "
              "setTimeout('window.hit = 10', 0)");
        EXPECT_TRUE(b.waitFor("window.refused.length >= 3", 10))
            << page.text("window.refused.join(' ')");
        EXPECT_EQ(page.text("typeof window.hit"), "undefined") << page.text("String(window.hit)");
    }  // one browser at a time on the profile

    // vokkrender's SVG: the viewer runs, nothing else does.
    Browser svg(t, "file://" + t.path("level.svg"));
    ASSERT_TRUE(svg.open(800, 600));
    EXPECT_TRUE(svg.waitFor("document.querySelector('.ui')", 10));
    EXPECT_EQ(unquote(svg.evaluateJson("typeof window.hit")), "undefined");
}

// The edit box holds each line as if decoded on its own: a byte order mark
// that starts any line is dropped, a sequence cut short by its line's end
// is one replacement character; line ends LF, CR LF and a lone CR. An edit
// of one line keeps every other line's bytes.
TEST(Page, EditBoxLinesDecodedOneByOne)
{
    const WorkFolder t;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string level = bom + "Level\r\n" + bom + "notes \xC3\n320\r320\n*NO_MUSIC\n" +
                              "*NO_BACKGROUND\n1\n11\n0\n32\n32\n";
    fs::create_directories(t.path("odd"));
    writeFile(t.path("odd/odd.qmt"), level);
    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("folder", {t.path("odd")}));
    Engine &b = page.browser;
    b.run("document.querySelector('#levels button').click()");
    ASSERT_TRUE(b.waitFor(
        "document.querySelector('#picture svg') && !document.getElementById('level-edit').disabled",
        20));
    // Code points, as the driver's text may not carry U+FFFD faithfully.
    const std::string points = "Array.from(document.getElementById('level-edit').value, (c) => "
                               "c.codePointAt(0).toString(16)).join(' ')";
    std::string expected;
    for (const char32_t c : std::u32string(U"Level\nnotes \uFFFD\n320\n320\n*NO_MUSIC\n"
                                           U"*NO_BACKGROUND\n1\n11\n0\n32\n32\n")) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", unsigned(c));
        if (!expected.empty())
            expected += ' ';
        expected += hex;
    }
    EXPECT_EQ(page.text(points), expected);

    b.run(
        "const e = document.getElementById('level-edit'); e.value = "
        "e.value.replace('\\n32\\n32\\n', '\\n32\\n64\\n'); e.dispatchEvent(new Event('input'));");
    ASSERT_TRUE(b.waitFor(
        "document.body.dataset.edits === '1' && document.querySelector('#picture svg')", 30));
    const char *const DOWNLOAD =
        "(async () => { const b = new Uint8Array(await (await fetch("
        "document.getElementById('level-download').href)).arrayBuffer()); "
        "let s = ''; for (const x of b) s += String.fromCharCode(x); return btoa(s); })()";
    EXPECT_EQ(page.text(DOWNLOAD, true), encode64(level.substr(0, level.size() - 3) + "64\n"));
}

// A long listing: the view shows vokkdump's first 5000 lines and a mark of
// the rest; the download is vokkdump's whole listing, byte for byte.
TEST(Page, LongListingShownInPartDownloadedWhole)
{
    const WorkFolder t;
    const std::string level = medkitsLevel("Long", 6000);
    fs::create_directories(t.path("long"));
    writeFile(t.path("long/long.qmt"), level);
    ASSERT_EQ(runProgram(BIN, {t.path("long/long.qmt"), t.path("long.map")}).status, 0);
    const std::string dump = runProgram(DUMP, {t.path("long.map")}).out;
    size_t cut = 0;
    for (int n = 0; n < 5000; ++n)
        cut = dump.find('\n', cut) + 1;
    ASSERT_LT(cut, dump.size()) << "the listing is not longer than the part shown";

    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("folder", {t.path("long")}));
    Engine &b = page.browser;
    b.run("document.querySelector('#levels button').click()");
    ASSERT_TRUE(b.waitFor("document.querySelector('#picture svg') && "
                          "document.getElementById('listing-all').href",
                          60));
    EXPECT_EQ(page.text("btoa(unescape(encodeURIComponent(document.getElementById('listing')."
                        "textContent)))"),
              encode64(dump.substr(0, cut) + "\xE2\x80\xA6\n"));
    EXPECT_EQ(page.text("(async () => { const b = new Uint8Array(await (await fetch("
                        "document.getElementById('listing-all').href)).arrayBuffer()); "
                        "let s = ''; for (const x of b) s += String.fromCharCode(x); "
                        "return btoa(s); })()",
                        true),
              encode64(dump));
}
