#include "support/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>

namespace {

std::string SLURP(int FD)
{
    std::string S;
    ::lseek(FD, 0, SEEK_SET);
    char B[65536];
    ssize_t N;
    while ((N = ::read(FD, B, sizeof B)) > 0)
        S.append(B, size_t(N));
    return S;
}

int TEMPFD()
{
    std::string P = TEMPFOLDER() + "/z2vrunXXXXXX";
    const int FD = ::mkstemp(P.data());
    if (FD >= 0)
        ::unlink(P.c_str());
    return FD;
}

} // namespace

RunResult RUNPROGRAM(const std::string &PROG, const std::vector<std::string> &ARGS,
                     const RunOptions &OPT)
{
    RunResult R;
    const int OUTFD = TEMPFD(), ERRFD = TEMPFD();
    std::vector<char *> ARGV;
    ARGV.push_back(const_cast<char *>(PROG.c_str()));
    for (const std::string &A : ARGS)
        ARGV.push_back(const_cast<char *>(A.c_str()));
    ARGV.push_back(nullptr);
    const pid_t PID = ::fork();
    if (PID == 0) {
        const int IN = ::open("/dev/null", O_RDONLY);
        ::dup2(IN, 0);
        ::dup2(OUTFD, 1);
        ::dup2(ERRFD, 2);
        if (OPT.UNPRIVILEGED && ::geteuid() == 0) {
            const uid_t NOBODY = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0 ||
                ::access(PROG.c_str(), X_OK) != 0 ||
                (!OPT.CWD.empty() && ::access(OPT.CWD.c_str(), X_OK) != 0))
                ::_exit(NOPRIVILEGESTATUS);
        }
        if (!OPT.CWD.empty() && ::chdir(OPT.CWD.c_str()) != 0)
            ::_exit(126);
        if (OPT.FILESIZELIMIT >= 0) {
            struct rlimit L = {rlim_t(OPT.FILESIZELIMIT), rlim_t(OPT.FILESIZELIMIT)};
            ::setrlimit(RLIMIT_FSIZE, &L);
        }
        ::execv(PROG.c_str(), ARGV.data());
        ::_exit(127);
    }
    int WS = 0;
    while (::waitpid(PID, &WS, 0) < 0 && errno == EINTR) {
    }
    R.STATUS = WIFEXITED(WS) ? WEXITSTATUS(WS) : 128 + WTERMSIG(WS);
    R.OUT = SLURP(OUTFD);
    R.ERR = SLURP(ERRFD);
    ::close(OUTFD);
    ::close(ERRFD);
    return R;
}

std::string READFILE(const std::string &PATH, bool *OK)
{
    std::ifstream IN(PATH, std::ios::binary);
    if (OK)
        *OK = bool(IN);
    std::ostringstream S;
    S << IN.rdbuf();
    return S.str();
}

void WRITEFILE(const std::string &PATH, const std::string &DATA)
{
    std::ofstream OUT(PATH, std::ios::binary | std::ios::trunc);
    OUT.write(DATA.data(), std::streamsize(DATA.size()));
}

bool EXISTS(const std::string &PATH)
{
    struct stat ST;
    return ::lstat(PATH.c_str(), &ST) == 0;
}

std::vector<std::string> SPLITLINES(const std::string &S)
{
    std::vector<std::string> L;
    size_t B = 0;
    while (B < S.size()) {
        size_t E = S.find('\n', B);
        if (E == std::string::npos)
            E = S.size();
        L.push_back(S.substr(B, E - B));
        B = E + 1;
    }
    return L;
}

std::vector<std::string> LISTNAMES(const std::string &D)
{
    std::vector<std::string> R;
    for (const auto &X : std::filesystem::directory_iterator(D))
        R.push_back(X.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
}

std::string TEMPFOLDER()
{
    const char *T = std::getenv("TMPDIR");
    return T != nullptr && *T != '\0' ? T : "/tmp";
}

std::string MAKETEMPDIR()
{
    std::string P = TEMPFOLDER() + "/z2vtestXXXXXX";
    if (::mkdtemp(P.data()) == nullptr)
        std::abort();
    return P;
}

void REMOVETREE(const std::string &PATH)
{
    std::error_code E;
    std::filesystem::remove_all(PATH, E);
}

WorkFolder::WorkFolder(std::string PROGRAM_) : DIR(MAKETEMPDIR()), PROGRAM(std::move(PROGRAM_)) {}

WorkFolder::~WorkFolder() { REMOVETREE(DIR); }

RunResult WorkFolder::RUN(const std::vector<std::string> &ARGS) const
{
    RunOptions O;
    O.CWD = DIR;
    return RUNPROGRAM(PROGRAM, ARGS, O);
}

std::vector<std::string> WorkFolder::LIST() const { return LISTNAMES(DIR); }
