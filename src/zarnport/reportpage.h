// OUTDIR/report.html: a copy of the browser page that carries the mod's
// levels and the textures they name, and opens with them loaded, as if the
// mod's folder had been dropped on it.
#pragma once
#include <string>
#include <vector>

#include "zarnport/mod.h"

namespace zarn2vokk {

// The page to copy: share/zarn2vokk/zarn2vokk.html beside the folder of the
// running program (an installed one), or web/zarn2vokk.html in its own
// folder (a build folder); "" when there is none.
std::string findPage();

// The name of the report in OUTDIR.
std::string reportPath(const std::string &outDir);

// The page PAGE with every level of LEVELS and every texture file that
// level names under its texture folder ROOTS[i] (each once) embedded, their
// paths being those under MODDIR after MODDIR's own name. Returns false
// with "NAME: reason" in WHY when the page or a level cannot be read.
bool makeReport(const std::string &page, const std::string &modDir,
                const std::vector<ModLevel> &levels, const std::vector<std::string> &roots,
                std::string &report, std::string &why);

// Writes REPORT as PATH, whole or not at all, never over a file that is not
// an earlier report (an empty file excepted). False with the message in WHY.
bool writeReport(const std::string &path, const std::string &report, std::string &why);

}  // namespace zarn2vokk
