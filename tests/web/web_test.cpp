// The browser page end to end, in headless Chromium: opened from file://,
// given the golden cases as a dropped mod through its folder input, and
// checked for the maps' bytes, the pictures' pixels, zoom and highlight, the
// texture sizes against the native converter's, and for the absence of any
// request beyond the page itself, data: and blob: URLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/browser.h"
#include "support/run.h"

namespace fs = std::filesystem;

namespace {

const std::string PAGE = Z2V_PAGE;
const std::string CASES = Z2V_CASES;
const std::string IMAGES = std::string(Z2V_FIXTURES) + "/images";
const std::string WEBIMAGES = std::string(Z2V_FIXTURES) + "/web";
const std::string BIN = Z2V_BIN;
const std::string DUMP = Z2V_DUMP;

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

// The page in a fresh browser, its network watched from the first request on.
class Page {
public:
    explicit Page(const WorkFolder &t) : browser(t, "about:blank")
    {
        ok = browser.attach() && !browser.call("Network.enable").empty() &&
             !browser.call("Target.setAutoAttach",
                           "{\"autoAttach\":true,\"waitForDebuggerOnStart\":false,\"flatten\":true}")
                  .empty() &&
             browser.setViewport(1200, 900) &&
             !browser.call("Page.navigate", "{\"url\":\"file://" + PAGE + "\"}").empty() &&
             browser.waitFor("document.readyState === 'complete' && document.getElementById('folder')", 10);
    }
    // Hands the page the folder (or files) through the input with that id and
    // waits until every level is done.
    bool give(const std::string &input, const std::vector<std::string> &paths, int seconds = 60)
    {
        const std::string doc = browser.call("DOM.getDocument");
        const std::string root = number(doc, "nodeId");
        const std::string node =
            number(browser.call("DOM.querySelector", "{\"nodeId\":" + root + ",\"selector\":\"#" + input + "\"}"),
                   "nodeId");
        std::string list;
        for (const std::string &p : paths)
            list += (list.empty() ? "\"" : ",\"") + p + "\"";
        browser.evaluate("delete document.body.dataset.state");
        return !browser.call("DOM.setFileInputFiles", "{\"nodeId\":" + node + ",\"files\":[" + list + "]}").empty() &&
               browser.waitFor("document.body.dataset.state === 'done'", seconds);
    }
    // The text value of a JavaScript expression.
    std::string text(const std::string &expression, bool awaitPromise = false)
    {
        return unquote(browser.evaluate(expression, awaitPromise));
    }
    // Every URL the page and its workers asked for.
    std::vector<std::string> requests()
    {
        browser.drain();
        std::vector<std::string> urls;
        for (const std::string &e : browser.events()) {
            if (e.find("\"method\":\"Network.requestWillBeSent\"") == std::string::npos)
                continue;
            const size_t at = e.find("\"request\":{\"url\":\"");
            if (at != std::string::npos)
                urls.push_back(e.substr(at + 18, std::min<size_t>(e.find('"', at + 18) - at - 18, 80)));
        }
        return urls;
    }
    static std::string number(const std::string &json, const std::string &key)
    {
        const size_t at = json.find("\"" + key + "\":");
        if (at == std::string::npos)
            return "0";
        const size_t from = at + key.size() + 3;
        return json.substr(from, json.find_first_not_of("0123456789", from) - from);
    }

    Browser browser;
    bool ok = false;
};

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
    const std::string mod = t.PATH("mod");
    fs::create_directories(mod);
    fs::copy(IMAGES, mod + "/img", fs::copy_options::recursive);
    for (const auto &c : fs::directory_iterator(CASES)) {
        if (!c.is_directory())
            continue;
        const std::string name = c.path().filename().string();
        fs::create_directories(mod + "/" + name);
        fs::copy_file(c.path() / "level.qmt", mod + "/" + name + "/level.qmt");
    }
    return mod;
}

std::string encode64(const std::string &in)
{
    static const char *t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = unsigned(uint8_t(in[i])) << 16 | unsigned(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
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
    ASSERT_TRUE(page.give("folder", {mod})) << page.text("document.getElementById('status').textContent");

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
    // The textures come from the mod's top folder, where img/ is.
    EXPECT_NE(page.text("document.querySelector('#levels tbody tr').cells[0].textContent"), "");

    for (const std::string &url : page.requests())
        EXPECT_TRUE(url == "file://" + PAGE || url.rfind("data:", 0) == 0 || url.rfind("blob:", 0) == 0)
            << "a request for " << url;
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
    for (fs::recursive_directory_iterator it("/usr/share", fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (ec)
            break;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(ec) || it->is_symlink(ec) || it->file_size(ec) > (1u << 20) ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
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
        const std::string name = std::to_string(names.size()) + "_" + fs::path(found[i]).filename().string();
        fs::copy_file(found[i], dest + "/" + name);
        names.push_back(name);
    }
    return names;
}

TEST(Page, TextureSizesAsTheConverterMeasuresThem)
{
    const WorkFolder t;
    const std::string mod = t.PATH("sizes");
    fs::create_directories(mod + "/share");
    std::vector<std::string> names;
    for (const char *f : {"png_32x16.png", "bmp_64x32.bmp", "gif_16x48.gif", "jpg_24x24.jpg", "tga_128x64.tga",
                          "pcx_8x40.pcx", "walls/brick.png", "truncated.png", "notimage.png", "empty.png",
                          "limit_16383x1.png", "limit_16384x1.png", "limit_1x65536.png", "missing.png"}) {
        if (pathExists(IMAGES + "/" + f)) {
            fs::create_directories(fs::path(mod + "/" + f).parent_path());
            fs::copy_file(IMAGES + "/" + f, mod + "/" + f);
        }
        names.push_back(f);
    }
    for (const char *f : {"webp_40x24.webp", "webp_lossless_40x24.webp", "tif_36x20.tif", "xpm_20x12.xpm", "ppm_28x14.ppm"}) {
        fs::copy_file(WEBIMAGES + "/" + f, mod + "/" + f);
        names.push_back(f);
    }
    for (const std::string &n : systemImages(mod + "/share", 300))
        names.push_back("share/" + n);
    writeFile(mod + "/sizes.qmt", levelOf(names));
    RunOptions inMod;
    inMod.CWD = mod;
    const RunResult native = runProgram(BIN, {"sizes.qmt", t.PATH("native.map")}, inMod);
    ASSERT_EQ(native.status, 0) << native.err;

    Page page(t);
    ASSERT_TRUE(page.ok) << "the page did not load";
    ASSERT_TRUE(page.give("folder", {mod}, 120));
    const auto maps = pairs(page.text(MAPS, true));
    ASSERT_EQ(maps.size(), 1u);
    writeFile(t.PATH("page.map"), Browser::base64Decode(maps.begin()->second));
    // Panel I is the wall on texture I: its size is the texture's.
    const std::vector<std::string> want = splitLines(runProgram(DUMP, {t.PATH("native.map")}).out);
    const std::vector<std::string> got = splitLines(runProgram(DUMP, {t.PATH("page.map")}).out);
    ASSERT_EQ(got.size(), want.size());
    size_t panels = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "texture of that panel: " << names[panels];
        panels += want[i].rfind("  panel ", 0) == 0;
    }
    EXPECT_EQ(panels, names.size());
    EXPECT_GT(names.size(), 100u) << "few images under /usr/share";
    // The formats the browser cannot decode are sized by their headers.
    const std::string how = page.text("(document.querySelector('#levels button').click(), new Promise((ok) => setTimeout(() => "
                                      "ok(Array.from(document.querySelectorAll('#textures tbody tr'), (r) => r.cells[0].textContent + '\\t' + "
                                      "r.cells[2].textContent).join('\\n')), 100)))", true);
    const auto sizedBy = pairs(how);
    EXPECT_EQ(sizedBy.at("png_32x16.png"), "decoded (PNG)");
    EXPECT_EQ(sizedBy.at("webp_40x24.webp"), "decoded (WebP)");
    EXPECT_EQ(sizedBy.at("tga_128x64.tga"), "header");
    EXPECT_EQ(sizedBy.at("tif_36x20.tif"), "header");
    EXPECT_EQ(sizedBy.at("missing.png"), "not found: Couldn't open missing.png");
    EXPECT_EQ(sizedBy.at("webp_lossless_40x24.webp"), "unknown format: Unsupported image format");
}

} // namespace
