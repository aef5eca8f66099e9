// z2v-webbench PAGE ZARN2VOKK ZARNCHECK GENLEVEL RUNS [BASELINE_PAGE]: the browser page
// against the native converter, in the same run and in alternating order, on
// one level of 100000 tiles, on a folder of 50 levels of 2000 tiles and on
// one of 300 small levels of 100 tiles (where what each level costs beyond
// its tiles counts: its textures, the module's calls). The native time runs
// the converter once per level, process start included, and again with
// zarncheck after it (the page converts and checks); the page's runs from
// handing it the folder to its last level's row, on a page loaded afresh
// each time (its WebAssembly compiled anew). Prints medians of wall seconds,
// the median of the per-run ratios, the worker's account of where the time
// of the page's last run went, and the peak memory of the page's renderer
// processes (its worker included) on the large level, and before it, with the
// page loaded: on the browser's first page; resident and proportional, and
// the browser's renderers on about:blank before any page for comparison. A BASELINE_PAGE (another build
// of the page) is timed in the same alternation, with the ratio of the page
// to it. The page's own timing of its view of the large level (View clicked
// to the picture painted) is printed once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/browser.h"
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

// The memory in KiB of the renderer processes in the browser's group:
// resident (each process counting the pages it shares with the others, the
// browser's code among them), or, PROPORTIONAL, each shared page divided
// among the processes that map it.
long rendererKiB(pid_t group, bool proportional = false)
{
    long total = 0;
    DIR *d = ::opendir("/proc");
    if (d == nullptr)
        return 0;
    while (dirent *e = ::readdir(d)) {
        const std::string pid = e->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (::getpgid(pid_t(std::stol(pid))) != group)
            continue;
        std::ifstream cmd("/proc/" + pid + "/cmdline");
        const std::string line((std::istreambuf_iterator<char>(cmd)),
                               std::istreambuf_iterator<char>());
        if (line.find("--type=renderer") == std::string::npos)
            continue;
        const char *field = proportional ? "Pss:" : "VmRSS:";
        std::ifstream status("/proc/" + pid + (proportional ? "/smaps_rollup" : "/status"));
        for (std::string l; std::getline(status, l);)
            if (l.rfind(field, 0) == 0) {
                total += std::atol(l.c_str() + std::strlen(field));
                break;
            }
    }
    ::closedir(d);
    return total;
}

std::string lastTiming;  // the worker's account of the last page run
long restKiB = 0;        // the renderer's memory with the page loaded, before any level
long restPssKiB = 0;

struct Mod {
    std::string folder;
    std::vector<std::string> levels;  // relative to the folder
};

Mod makeMod(const std::string &folder, const std::string &genlevel, int levels, int tiles)
{
    Mod m{folder, {}};
    fs::create_directories(folder + "/img");
    const std::string images = std::string(Z2V_FIXTURES) + "/images/";
    fs::copy_file(images + "wall32x32.png", folder + "/img/a.png");
    fs::copy_file(images + "wall32x16.png", folder + "/img/b.png");
    fs::copy_file(images + "wall16x32.png", folder + "/img/c.png");
    for (int i = 0; i < levels; ++i) {
        const std::string name = "level" + std::to_string(i) + ".qmt";
        writeFile(folder + "/" + name,
                  runProgram(genlevel, {std::to_string(tiles), std::to_string(i + 1)}).out);
        m.levels.push_back(name);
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

std::string number(const std::string &json, const std::string &key)
{
    const size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "0";
    const size_t from = at + key.size() + 3;
    return json.substr(from, json.find_first_not_of("0123456789", from) - from);
}

// One page run: seconds, and the peak renderer memory when watched; the
// worker's account of it kept unless it is the baseline's.
double page(Browser &b, const std::string &url, const Mod &m, long *peakKiB, bool baseline = false,
            std::string *viewMs = nullptr, long *peakPssKiB = nullptr)
{
    b.call("Page.navigate", "{\"url\":\"" + url + "\"}");
    for (int i = 0;
         i < 400 &&
         b.evaluateJson(
             "document.readyState === 'complete' && !!document.getElementById('folder')") != "true";
         ++i)
        ::usleep(10000);
    const std::string root = number(b.call("DOM.getDocument"), "nodeId");
    const std::string node =
        number(b.call("DOM.querySelector", "{\"nodeId\":" + root + ",\"selector\":\"#folder\"}"),
               "nodeId");
    if (peakKiB != nullptr) {
        restKiB = std::max(restKiB, rendererKiB(b.pid()));
        restPssKiB = std::max(restPssKiB, rendererKiB(b.pid(), true));
    }
    std::atomic<bool> running{true};
    std::atomic<long> peak{0}, peakPss{0};
    std::thread watch([&] {
        while (running && peakKiB != nullptr) {
            peak = std::max(peak.load(), rendererKiB(b.pid()));
            peakPss = std::max(peakPss.load(), rendererKiB(b.pid(), true));
            ::usleep(20000);
        }
    });
    const double t0 = now();
    b.call("DOM.setFileInputFiles", "{\"nodeId\":" + node + ",\"files\":[\"" + m.folder + "\"]}");
    while (b.evaluateJson("document.body.dataset.state === 'done'") != "true" && now() - t0 < 600)
        ::usleep(5000);
    const double t = now() - t0;
    const std::string timing = b.evaluateJson("document.body.dataset.timing || ''");
    if (timing != "\"\"" && !baseline)
        lastTiming = timing;
    if (viewMs != nullptr) {
        // The page's own timing of its view of the first level: from View
        // clicked to the picture painted.
        b.evaluate("document.querySelector('#levels button').click()");
        for (int i = 0; i < 12000 && b.evaluateJson("!!document.body.dataset.viewTimes") != "true";
             ++i)
            ::usleep(10000);
        *viewMs = b.evaluateJson("document.body.dataset.viewTimes || ''") +
                  ", of which the worker " +
                  b.evaluateJson("document.body.dataset.viewWorkerTimes || ''");
    }
    running = false;
    watch.join();
    if (peakKiB != nullptr)
        *peakKiB = std::max(*peakKiB, peak.load());
    if (peakPssKiB != nullptr)
        *peakPssKiB = std::max(*peakPssKiB, peakPss.load());
    return t;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 6 && argc != 7) {
        std::fprintf(
            stderr, "usage: z2v-webbench PAGE ZARN2VOKK ZARNCHECK GENLEVEL RUNS [BASELINE_PAGE]\n");
        return 2;
    }
    const std::string url = std::string("file://") + argv[1], conv = argv[2], check = argv[3];
    const int runs = std::atoi(argv[5]);
    const std::string base = argc == 7 ? std::string("file://") + argv[6] : "";
    const WorkFolder t;
    const Mod big = makeMod(t.path("big"), argv[4], 1, 100000);
    const Mod many = makeMod(t.path("many"), argv[4], 50, 2000);
    const Mod small = makeMod(t.path("small"), argv[4], 300, 100);
    Browser b(t, "about:blank");
    if (!b.attach()) {
        std::fprintf(stderr, "webbench: no browser\n");
        return 1;
    }
    // The browser's own renderers on about:blank, before any page: what
    // the figures below hold that is not the page's.
    ::usleep(2000000);
    const long blankKiB = rendererKiB(b.pid()), blankPssKiB = rendererKiB(b.pid(), true);
    long peak = 0, peakPss = 0;
    std::string viewMs;
    std::printf("%-26s %9s %9s %9s %7s %7s", "case", "native s", "+check s", "page s", "ratio",
                "ratio+c");
    if (!base.empty())
        std::printf(" %9s %7s %7s %9s", "base s", "ratio", "ratio+c", "page/base");
    std::printf("\n");
    for (const Mod *m : {&big, &many, &small}) {
        std::vector<double> n, nc, p, r, rc, bp, br, brc, pb;
        for (int i = 0; i < runs; ++i) {
            // Alternating order: neither side always runs on a warmer machine.
            double a = 0, b2 = 0, c = 0, d = 0;
            // Memory on the first page of the browser only: later ones share
            // the renderer with what the earlier ones left for the collector.
            long *watch = m == &big && i == 0 ? &peak : nullptr;
            long *watchPss = m == &big && i == 0 ? &peakPss : nullptr;
            std::string *view = m == &big && i == 1 ? &viewMs : nullptr;
            if (i % 2 == 0) {
                a = native(conv, "", *m);
                b2 = native(conv, check, *m);
                c = page(b, url, *m, watch, false, view, watchPss);
                if (!base.empty())
                    d = page(b, base, *m, nullptr, true);
            } else {
                if (!base.empty())
                    d = page(b, base, *m, nullptr, true);
                c = page(b, url, *m, watch, false, view, watchPss);
                b2 = native(conv, check, *m);
                a = native(conv, "", *m);
            }
            n.push_back(a);
            nc.push_back(b2);
            p.push_back(c);
            r.push_back(c / a);
            rc.push_back(c / b2);
            bp.push_back(d);
            br.push_back(d / a);
            brc.push_back(d / b2);
            pb.push_back(d > 0 ? c / d : 0);
        }
        std::printf("%-26s %9.3f %9.3f %9.3f %7.2f %7.2f",
                    m == &big    ? "1 level of 100000 tiles"
                    : m == &many ? "50 levels of 2000 tiles"
                                 : "300 levels of 100 tiles",
                    median(n), median(nc), median(p), median(r), median(rc));
        if (!base.empty())
            std::printf(" %9.3f %7.2f %7.2f %9.2f", median(bp), median(br), median(brc),
                        median(pb));
        std::printf("\n");
        if (!lastTiming.empty())
            std::printf("  the page's last run, in ms: %s\n", lastTiming.c_str());
    }
    std::printf("the view of the 100000-tile level, View clicked to the picture painted, in ms: %s",
                viewMs.c_str());
    std::printf("\n");
    std::printf("page file: %lld bytes\n", static_cast<long long>(fs::file_size(argv[1])));
    std::printf("renderer peak on the 100000-tile level: %ld KiB (%ld KiB with the page loaded, "
                "before it)\n",
                peak, restKiB);
    std::printf(
        "  proportional (shared pages divided): %ld KiB peak, %ld KiB with the page loaded\n",
        peakPss, restPssKiB);
    std::printf(
        "  the browser's renderers on about:blank before any page: %ld KiB resident, %ld KiB "
        "proportional\n",
        blankKiB, blankPssKiB);
    return 0;
}
