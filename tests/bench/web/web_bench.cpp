// z2v-webbench ENGINES PAGE ZARN2VOKK ZARNCHECK GENLEVEL RUNS [BASELINE_PAGE]: the
// browser page against the native converter, in each of ENGINES (chromium,
// firefox, webkit, separated by commas), in the same run and in alternating
// order, on one level of 100000 tiles, on 50 levels of 2000 tiles and on 300
// small levels of 100 tiles (where what each level costs beyond its tiles
// counts: its textures, the module's calls). The levels and their images lie
// in one folder, given to the page as chosen files, which every engine's
// driver can do. The native time runs the converter once per level, process
// start included, and again with zarncheck after it (the page converts and
// checks); the page's runs from handing it the files to its last level's row
// ("page s", the files given 2 s after the page loaded, as a modder takes a
// moment to choose them) and from loading the page afresh to that row with
// the files given at once ("load s": the WebAssembly compiled anew), each
// from a page of its own. Prints medians of wall seconds, the median of
// the per-run ratios, the worker's account of where the time of the page's
// last run went, and the memory of the processes that render the engine's
// pages (its worker included): resident (shared pages counted in each
// process) and proportional (shared pages divided among the processes that
// map them), summed over those processes; on the engine's blank page before
// any other, with the page loaded before it is given a level, and at the
// peak of the large level on the engine's first page (later ones share the
// processes with what the earlier ones left for the collector). A
// BASELINE_PAGE (another build of the page) is timed in the same
// alternation, with the ratio of the page to it. The page's own timing of
// its view of the large level (View clicked to the picture painted) is
// printed once per engine. With Z2V_BENCH_TRACE set, each page run is told
// on standard error as it ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/engine.h"
#include "support/run.h"

namespace fs = std::filesystem;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Memory in KiB of a set of processes: resident and proportional.
struct Memory {
    long rss = 0, pss = 0;
    void max(const Memory &o)
    {
        rss = std::max(rss, o.rss);
        pss = std::max(pss, o.pss);
    }
};

long field(const std::string &file, const char *name)
{
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(name, 0) == 0)
            return std::atol(l.c_str() + std::strlen(name));
    return 0;
}

Memory memoryOf(const Engine &e)
{
    Memory m;
    for (const pid_t pid : e.pageProcesses()) {
        const std::string proc = "/proc/" + std::to_string(pid);
        m.rss += field(proc + "/status", "VmRSS:");
        m.pss += field(proc + "/smaps_rollup", "Pss:");
    }
    return m;
}

struct Mod {
    std::string folder;
    std::vector<std::string> levels;  // relative to the folder
    std::vector<std::string> files;   // every file, as absolute paths
};

// LEVELS levels of TILES tiles and their three images, all in FOLDER: the
// generator's texture names lose their folder, as chosen files have none.
Mod makeMod(const std::string &folder, const std::string &genlevel, int levels, int tiles)
{
    Mod m{folder, {}, {}};
    fs::create_directories(folder);
    const std::string images = std::string(Z2V_FIXTURES) + "/images/";
    for (const auto &[from, to] :
         {std::pair{"wall32x32.png", "a.png"}, std::pair{"wall32x16.png", "b.png"},
          std::pair{"wall16x32.png", "c.png"}}) {
        fs::copy_file(images + from, folder + "/" + to);
        m.files.push_back(folder + "/" + to);
    }
    for (int i = 0; i < levels; ++i) {
        const std::string name = "level" + std::to_string(i) + ".qmt";
        std::string text = runProgram(genlevel, {std::to_string(tiles), std::to_string(i + 1)}).out;
        for (size_t at; (at = text.find("img\\")) != std::string::npos;)
            text.erase(at, 4);
        writeFile(folder + "/" + name, text);
        m.levels.push_back(name);
        m.files.push_back(folder + "/" + name);
    }
    return m;
}

// The converter on each level; with CHECK, zarncheck on it too, as the
// page does both.
double native(const std::string &conv, const std::string &check, const Mod &m)
{
    RunOptions in;
    in.cwd = m.folder;
    const double t0 = now();
    for (const std::string &l : m.levels) {
        if (runProgram(conv, {l, "out.map"}, in).status != 0)
            std::fprintf(stderr, "webbench: %s failed\n", l.c_str());
        if (!check.empty() && runProgram(check, {l}, in).status > 1)
            std::fprintf(stderr, "webbench: zarncheck %s failed\n", l.c_str());
    }
    return now() - t0;
}

struct PageRun {
    double given = 0;   // files given to the last row
    double loaded = 0;  // page load to the last row
};

// What one engine's runs found beyond their times.
struct EngineFigures {
    std::string lastTiming;  // the worker's account of the last page run
    std::string viewMs;
    Memory blank, rest, peak;
};

// One page run, loaded afresh; with WATCH, the memory at rest and at the
// peak kept in F; with VIEW, the page's timing of its view of the level.
// With SETTLE, the files are given 2 s after the page has loaded instead of
// at once.
PageRun page(Engine &e, const std::string &url, const Mod &m, EngineFigures &f, bool watch,
             bool baseline, bool view, bool settle)
{
    PageRun r;
    const double t0 = now();
    if (!e.open(url) || !e.waitFor("document.getElementById('files')", 30))
        std::fprintf(stderr, "webbench: %s did not load %s\n", engineName(e.kind()).c_str(),
                     url.c_str());
    if (watch)
        f.rest.max(memoryOf(e));
    std::atomic<bool> running{true};
    Memory peak;
    std::thread watcher([&] {
        while (running && watch) {
            peak.max(memoryOf(e));
            ::usleep(20000);
        }
    });
    // A modder takes longer than this to choose files: the page has warmed up.
    if (settle)
        ::usleep(2000000);
    const double t1 = now();
    if (!e.chooseFiles("#files", m.files))
        std::fprintf(stderr, "webbench: %s took no files\n", engineName(e.kind()).c_str());
    while (e.evaluateJson("document.body.dataset.state === 'done'") != "true" && now() - t1 < 600)
        ::usleep(5000);
    const double t2 = now();
    if (std::getenv("Z2V_BENCH_TRACE"))
        std::fprintf(stderr, "webbench: %s %s %zu levels: %.3f s load, %.3f s given, %s\n",
                     engineName(e.kind()).c_str(), url.c_str(), m.levels.size(), t1 - t0, t2 - t1,
                     e.evaluateJson("document.getElementById('status').textContent").c_str());
    r.given = t2 - t1;
    r.loaded = t2 - t0;
    const std::string timing = e.evaluateJson("document.body.dataset.timing || ''");
    if (!baseline && timing != "\"\"" && !timing.empty())
        f.lastTiming = timing;
    if (view) {
        // From View clicked to the picture painted, as the page times it.
        e.run("document.querySelector('#levels button').click()");
        e.waitFor("document.body.dataset.viewTimes", 120);
        f.viewMs = e.evaluateJson("document.body.dataset.viewTimes || ''") +
                   ", of which the worker " +
                   e.evaluateJson("document.body.dataset.viewWorkerTimes || ''");
    }
    running = false;
    watcher.join();
    if (watch)
        f.peak.max(peak);
    return r;
}

// The page's two figures, each from a page of its own: files given at once
// (page load to done) and given once the page has settled (files given to
// done, as a modder who takes a moment to choose them sees it).
PageRun pageRuns(Engine &e, const std::string &url, const Mod &m, EngineFigures &f, bool watch,
                 bool baseline, bool view)
{
    PageRun r;
    r.loaded = page(e, url, m, f, watch, baseline, false, false).loaded;
    r.given = page(e, url, m, f, false, baseline, view, true).given;
    return r;
}

void benchEngine(EngineKind kind, const std::string &url, const std::string &base,
                 const std::string &conv, const std::string &check, int runs,
                 const std::vector<const Mod *> &mods)
{
    const WorkFolder t;
    const std::unique_ptr<Engine> e = startEngine(kind, t);
    std::printf("\n== %s\n", engineName(kind).c_str());
    if (!e->ok()) {
        std::printf("  the engine did not start\n");
        return;
    }
    EngineFigures f;
    // The engine's own processes on its blank page, before any other: what
    // the figures below hold that is not the page's.
    ::usleep(2000000);
    f.blank = memoryOf(*e);
    std::printf("%-24s %8s %8s %8s %8s %7s %7s %7s", "case", "native", "+check", "page", "load",
                "p/n+c", "l/n+c", "p/n");
    if (!base.empty())
        std::printf(" %8s %8s %7s %7s", "base", "b.load", "p/b", "l/b.l");
    std::printf("\n");
    for (const Mod *m : mods) {
        std::vector<double> n, nc, p, l, rpc, rlc, rpn, bp, bl, pb, lb;
        for (int i = 0; i < runs; ++i) {
            const bool watch = m == mods.front() && i == 0, view = m == mods.front() && i == 1;
            // Alternating order: neither side always runs on a warmer machine.
            double a = 0, b = 0;
            PageRun c, d;
            if (i % 2 == 0) {
                a = native(conv, "", *m);
                b = native(conv, check, *m);
                c = pageRuns(*e, url, *m, f, watch, false, view);
                if (!base.empty())
                    d = pageRuns(*e, base, *m, f, false, true, false);
            } else {
                if (!base.empty())
                    d = pageRuns(*e, base, *m, f, false, true, false);
                c = pageRuns(*e, url, *m, f, watch, false, view);
                b = native(conv, check, *m);
                a = native(conv, "", *m);
            }
            n.push_back(a);
            nc.push_back(b);
            p.push_back(c.given);
            l.push_back(c.loaded);
            rpc.push_back(c.given / b);
            rlc.push_back(c.loaded / b);
            rpn.push_back(c.given / a);
            bp.push_back(d.given);
            bl.push_back(d.loaded);
            pb.push_back(d.given > 0 ? c.given / d.given : 0);
            lb.push_back(d.loaded > 0 ? c.loaded / d.loaded : 0);
        }
        std::printf("%-24s %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f %7.2f",
                    (std::to_string(m->levels.size()) +
                     (m->levels.size() == 1 ? " level of " : " levels of ") +
                     (m == mods.front()  ? "100000"
                      : m == mods.back() ? "100"
                                         : "2000") +
                     " tiles")
                        .c_str(),
                    median(n), median(nc), median(p), median(l), median(rpc), median(rlc),
                    median(rpn));
        if (!base.empty())
            std::printf(" %8.3f %8.3f %7.2f %7.2f", median(bp), median(bl), median(pb), median(lb));
        std::printf("\n");
        if (!f.lastTiming.empty())
            std::printf("  the page's last run, in ms: %s\n", f.lastTiming.c_str());
    }
    std::printf("the view of the 100000-tile level, View clicked to the picture painted, in ms: "
                "%s\n",
                f.viewMs.c_str());
    std::printf("memory of the page's processes, KiB  resident  proportional\n");
    std::printf("  blank page, before any other        %9ld %9ld\n", f.blank.rss, f.blank.pss);
    std::printf("  the page loaded, before any level   %9ld %9ld\n", f.rest.rss, f.rest.pss);
    std::printf("  peak on the 100000-tile level       %9ld %9ld\n", f.peak.rss, f.peak.pss);
    std::printf("  the page's own at that peak         %9ld %9ld\n", f.peak.rss - f.blank.rss,
                f.peak.pss - f.blank.pss);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: z2v-webbench ENGINES PAGE ZARN2VOKK ZARNCHECK GENLEVEL RUNS "
                             "[BASELINE_PAGE]\n");
        return 2;
    }
    // Each engine's figures as they come: the whole run takes many minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<EngineKind> engines;
    std::istringstream list(argv[1]);
    for (std::string name; std::getline(list, name, ',');) {
        if (name != "chromium" && name != "firefox" && name != "webkit") {
            std::fprintf(stderr, "webbench: no engine %s (chromium, firefox or webkit)\n",
                         name.c_str());
            return 2;
        }
        engines.push_back(engineKind(name));
    }
    const std::string url = std::string("file://") + argv[2], conv = argv[3], check = argv[4];
    const int runs = std::atoi(argv[6]);
    const std::string base = argc == 8 ? std::string("file://") + argv[7] : "";
    const WorkFolder t;
    const Mod big = makeMod(t.path("big"), argv[5], 1, 100000);
    // Z2V_BENCH_LARGE set: the large level alone, for a quick comparison.
    const bool largeOnly = std::getenv("Z2V_BENCH_LARGE") != nullptr;
    const Mod many = makeMod(t.path("many"), argv[5], largeOnly ? 0 : 50, 2000);
    const Mod small = makeMod(t.path("small"), argv[5], largeOnly ? 0 : 300, 100);
    std::printf("page file: %lld bytes; seconds, medians of %d runs; ratios: medians of each "
                "run's\n",
                static_cast<long long>(fs::file_size(argv[2])), runs);
    std::printf("page: files given to done; load: page load to done; n+c: the converter and "
                "zarncheck; n: the converter alone; b: the baseline page\n");
    for (const EngineKind k : engines)
        benchEngine(k, url, base, conv, check, runs,
                    largeOnly ? std::vector<const Mod *>{&big}
                              : std::vector<const Mod *>{&big, &many, &small});
    return 0;
}
