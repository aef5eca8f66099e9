/*
 * Ports a mod's levels in three stages: check the folders and find the levels, settle which level
 * may write which paths, then run them and print. The second stage ends before a level is started,
 * so the outcome of a path conflict depends on the levels' order and not on timing. The callbacks
 * handed to runLevels share the local counters, roots and summary by reference: one makes a
 * result, the others keep the progress line and gather results. The report and the closing summary
 * use what was gathered, so they come after runLevels.
 */
#include "zarnport/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/failure.h"
#include "common/quote.h"
#include "program/program.h"
#include "zarnport/mod.h"
#include "zarnport/port.h"
#include "zarnport/report.h"
#include "zarnport/reportpage.h"

namespace zarn2vokk {

namespace {

void write(const std::string &s) { std::fwrite(s.data(), 1, s.size(), stdout); }

void failure(const std::string &message) { say("zarnport", message); }

// Fails with "FOLDER: reason" when FOLDER is no folder that can be read.
void needFolder(const std::string &folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        stopOnSystemError(folder, errno);
    // stat succeeded here and left no error in errno, so the reason is given by hand. stat follows
    // symbolic links, so a link to a folder passes.
    if (!S_ISDIR(st.st_mode))
        stopOnSystemError(folder, ENOTDIR);
}

// The processors this run may use (its affinity, as taskset or a container sets it).
unsigned processors()
{
    cpu_set_t set;
    // Bound to 2 of 8 processors, this gives 2 where the count of those online would give 8. The
    // call can fail when the kernel's mask is larger than cpu_set_t, hence the fallback below.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? unsigned(n) : 1;
}

}  // namespace

int portMod(const PortOptions &given)
{
    PortOptions options = given;
    options.modDir = trimFolder(options.modDir);
    options.outDir = trimFolder(options.outDir);
    if (!options.root.empty())
        options.root = trimFolder(options.root);
    const bool json = options.format == PortOptions::Format::json;
    std::vector<ModLevel> levels;
    // Both early returns come before anything goes to standard output, so a run that stops here
    // leaves no half-written JSON.
    try {
        needFolder(options.modDir);
        if (!options.root.empty())
            needFolder(options.root);
        levels = findLevels(options.modDir, options.outDir);
        // With no level found the output folder is not made.
        if (!levels.empty())
            makeFolders(options.outDir);
    } catch (const RunError &e) {
        failure(shownBytes(failureText(e.failure)));
        return 2;
    }
    if (levels.empty()) {
        failure(shownBytes(options.modDir) + ": no level (*.qmt) found");
        return 2;
    }
    // Two levels whose names differ only in the letter case of .qmt would
    // write one map: the first one keeps it. So does the first of two whose
    // files would be in each other's way (x.qmt's picture x.png and the map
    // of x.png.qmt; the map e1 and the folder of e1/map01's map; the map
    // report.html and the report), whatever order the runs end in.
    std::vector<size_t> sameMapAs(levels.size(), SIZE_MAX), clashesWith(levels.size(), SIZE_MAX);
    // In sameMapAs SIZE_MAX means no such level, as 0 is a real index. clashesWith already uses it
    // for the report, so a clash needs a flag of its own.
    std::vector<bool> clashes(levels.size(), false);  // clashesWith SIZE_MAX: the report
    {
        const char *pictureEnd = options.pictures == PortOptions::Pictures::png   ? ".png"
                                 : options.pictures == PortOptions::Pictures::svg ? ".svg"
                                                                                  : nullptr;
        std::map<std::string, size_t> owner;  // every path a kept level writes, and whose it is
        // Entered before the levels, so the report keeps its path and a level that wants it gives
        // way.
        if (options.report)
            owner.emplace(reportPath(options.outDir), SIZE_MAX);
        // Looks for a path equal to PATH, then above it, then below it. The second value counts
        // only when the first is true: 0 is also the index of a level.
        const auto inTheWay = [&owner](const std::string &path) -> std::pair<bool, size_t> {
            if (const auto it = owner.find(path); it != owner.end())
                return {true, it->second};
            // A folder of PATH is a file written, or PATH is a folder of one.
            for (size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1))
                if (const auto it = owner.find(path.substr(0, slash)); it != owner.end())
                    return {true, it->second};
            // The keys are sorted, so if one lies under PATH, the first key not less than PATH
            // with a slash is such a key. For out/e1 the key out/e1/map01 matches on its first 7
            // characters; out/e10 does not, thanks to the slash.
            if (const auto it = owner.lower_bound(path + '/');
                it != owner.end() && it->first.compare(0, path.size() + 1, path + '/') == 0)
                return {true, it->second};
            return {false, 0};
        };
        for (size_t i = 0; i < levels.size(); ++i) {
            std::vector<std::string> paths{levels[i].map};
            if (pictureEnd != nullptr)
                paths.push_back(levels[i].map + pictureEnd);
            bool kept = true;
            for (const std::string &p : paths)
                if (const auto [found, with] = inTheWay(p); found) {
                    // Only map against map counts as the same map. With png pictures and the maps
                    // out/x and out/x.png, the second map meets the first one's picture; the
                    // owner's map is out/x, so this is a clash.
                    if (p == levels[i].map && with != SIZE_MAX && levels[with].map == p) {
                        sameMapAs[i] = with;
                    } else {
                        clashes[i] = true;
                        clashesWith[i] = with;
                    }
                    kept = false;
                    break;
                }
            // Paths are claimed only once all of the level's are free. A refused level claims
            // none, so it cannot block a later one.
            if (kept)
                for (const std::string &p : paths)
                    owner.emplace(p, i);
        }
    }

    const bool progress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    RunSummary summary;
    summary.levels = levels.size();
    size_t doneCount = 0, lastStarted = 0;
    std::vector<std::string> roots(levels.size());
    if (json)
        write(portJsonStart);
    // Refused levels go through runLevels too, so they are reported and counted like the rest. A
    // job count of 0 means one per usable processor.
    runLevels(
        levels.size(), options.jobs == 0 ? processors() : options.jobs,
        [&](size_t i) {
            if (sameMapAs[i] != SIZE_MAX) {
                LevelResult r;
                r.failures.push_back(shownBytes(levels[i].shown) + ": its map " +
                                     shownBytes(levels[i].map) + " is the map of " +
                                     shownBytes(levels[sameMapAs[i]].shown) + ": not converted");
                r.checkJson = checkJson(levels[i].shown, CheckOutcome{2, r.failures, {}, {}});
                return r;
            }
            if (clashes[i]) {
                LevelResult r;
                r.failures.push_back(
                    shownBytes(levels[i].shown) + ": its map " + shownBytes(levels[i].map) +
                    " or its picture is in the way of " +
                    (clashesWith[i] == SIZE_MAX
                         ? std::string("the report")
                         : "the files of " + shownBytes(levels[clashesWith[i]].shown)) +
                    ": not converted");
                r.checkJson = checkJson(levels[i].shown, CheckOutcome{2, r.failures, {}, {}});
                return r;
            }
            return portLevel(levels[i], options);
        },
        [&](size_t i) {
            lastStarted = i;
            if (progress)
                std::fputs(progressLine(doneCount, levels.size(), levels[lastStarted]).c_str(),
                           stderr);
        },
        [&](size_t i, LevelResult &&r) {
            ++doneCount;
            roots[i] = r.root;
            // Back to the first column and erase to the end of the line, so that the messages
            // below do not run into the progress text.
            if (progress)
                std::fputs("\r\x1b[K", stderr);  // not a message
            for (const std::string &f : r.failures)
                failure(f);
            for (const std::string &f : r.conversionFailures)
                failure(f);
            for (const std::string &n : r.notes)
                failure(n);
            // The separator is left out by index, not by count: the JSON holds together only
            // because level 0 is handed over first.
            write(json ? (i == 0 ? "" : portJsonBetween) + levelJson(levels[i], r)
                       : levelText(levels[i], r, options));
            if (r.converted)
                ++summary.converted;
            else
                ++summary.notConverted;
            summary.errors += r.errors;
            summary.warnings += r.warnings;
            // The status only rises. A level with warnings makes it 1, a later failure 2, and max
            // keeps that 2 when another level has mere findings. A converted level that lists
            // failures still gives 2.
            if (!r.converted || !r.failures.empty() || !r.conversionFailures.empty())
                summary.status = 2;
            else if (r.errors + r.warnings > 0)
                summary.status = std::max(summary.status, 1);
            // Drawn again below the messages, but not after the last level, so the line stays
            // cleared.
            if (progress && doneCount < levels.size())
                std::fputs(progressLine(doneCount, levels.size(), levels[lastStarted]).c_str(),
                           stderr);
        },
        [&](size_t i, const std::string &how) { return failedResult(levels[i], how); });
    if (options.report) {
        // Without the page the maps are still all there: a warning, not a failure.
        const std::string page = findPage();
        std::string report, why;
        if (page.empty())
            failure("warning: no browser page (zarn2vokk.html) installed beside zarnport: "
                    "no report written");
        else if (!makeReport(page, options.modDir, levels, roots, report, why) ||
                 !writeReport(reportPath(options.outDir), report, why)) {
            // The report is written only if it could be made; the text comes from whichever of the
            // two steps failed.
            failure(why);
            summary.status = 2;
        }
    }
    write(json ? portJsonEnd(summary) : summaryText(summary, options));
    // Finishing comes after the last write, and if it fails the status is 2 even when every level
    // converted.
    return StandardOutput("zarnport").finish() ? summary.status : 2;
}

}  // namespace zarn2vokk
