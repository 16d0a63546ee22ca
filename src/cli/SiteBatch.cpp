/*
 * Crawls a list of sites by running this same program once per site, several at a time.
 * RunSiteBatch starts the children, waits with poll on their stderr pipes and on a signal pipe,
 * and hands what arrives to PassOnLines, which keeps the latest counts and shows the messages. End
 * of file on a child's pipe leads to its exit status being collected, which frees a place for the
 * next site. At the end stdout gets one summary line per site that has a status, and the highest
 * status becomes the batch's own.
 */
#include "cli/SiteBatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>

#include "cli/CliRun.h"
#include "cli/SiteList.h"
#include "discovery/UrlParts.h"

namespace {

// Bounds the memory held for a line without an end: from this size on, the piece is passed on as
// if it were a line.
constexpr std::size_t MaxChildLineBytes = 64 * 1024;

int SignalPipe[2] = {-1, -1};
volatile sig_atomic_t ReceivedSignal = 0;

void OnSignal(int signal) {
  const int savedErrno = errno;
  // Stored before the byte is written, so that the loop finds the signal's number when poll wakes.
  ReceivedSignal = signal;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(SignalPipe[1], &byte, 1);
  errno = savedErrno;
}

void CatchSignals() {
  // Without a pipe no handler is installed, and the signals keep their previous effect.
  if (::pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Pid and Status tell the stage: both -1 before the start, Pid set and Status -1 while running,
// Status 0 or more once ended or when the start failed. Err is open only while the child runs.
struct TChild {
  TSiteEntry Site;
  std::string Host;  // and its port when the URL names one: what its messages start with
  pid_t Pid = -1;
  int Err = -1;  // the read end of its stderr
  std::string Partial;
  int Status = -1;
  long long Listed = -1, Failed = -1;  // from its last JSON progress object
};

const char* StatusMeaning(int status) {
  switch (status) {
    case CliExit::Ok: return "done";
    case CliExit::OutputFailed: return "the site map could not be written";
    case CliExit::BadArguments: return "bad arguments";
    case CliExit::UrlRefused: return "the starting URL was refused";
    case CliExit::NothingIndexed: return "nothing indexed";
    case CliExit::StateUnusable: return "the state file could not be used";
    case CliExit::NotSubmitted: return "written but not submitted";
    case CliExit::Interrupted: return "interrupted";
    // Also reached by 127 from a failed exec, and by 143 for a child killed by SIGTERM. A child
    // killed by SIGINT gives 130 and so reads as interrupted.
    default: return "ended abnormally";
  }
}

pid_t StartChild(const std::vector<std::string>& args, int& errRead) {
  int fds[2];
  // Close-on-exec keeps these ends out of the started programs; the copy that dup2 makes as stderr
  // does not inherit the flag and stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // Taken before the fork for the check in the child: if the batch ended before the death signal
  // was requested, that signal would never come, and the child has to leave by itself.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // Its own process group: a terminal's Ctrl+C reaches the batch, which passes it on once.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(CliExit::Interrupted);
    ::dup2(fds[1], STDERR_FILENO);
    std::vector<char*> argv;
    static char name[] = "varnholt-sitemap";
    argv.push_back(name);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // With the parent's write end closed, the read end reports end of file once the child's side is
  // gone.
  errRead = fds[0];
  return pid;
}

// Takes the child's finished lines: progress objects are read (and shown with --progress
// json), the rest is shown with the host in front.
void PassOnLines(TChild& child, bool showJson, bool flushAll) {
  for (;;) {
    std::size_t end = child.Partial.find('\n');
    if (end == std::string::npos) {
      // An unfinished line waits for the next read, unless the child has ended or the line has
      // grown too long.
      if (!flushAll && child.Partial.size() < MaxChildLineBytes) return;
      if (child.Partial.empty()) return;
      end = child.Partial.size();
    }
    const std::string line = child.Partial.substr(0, end);
    // Removes the line end too: "ab\ncd" yields "ab" and leaves "cd".
    child.Partial.erase(0, std::min(end + 1, child.Partial.size()));
    if (line.starts_with("{\"site\":")) {
      const QJsonObject progress = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      // A line that cannot be parsed leaves the earlier counts in place.
      if (!progress.isEmpty()) {
        child.Listed = progress.value("listed").toInteger(-1);
        child.Failed = progress.value("failed").toInteger(-1);
      }
      if (showJson) std::fprintf(stderr, "%s\n", line.c_str());
    } else {
      std::fprintf(stderr, "[%s] %s\n", child.Host.c_str(), line.c_str());
    }
  }
}

}  // namespace

// Removes the options that concern the whole batch or that the batch sets for each child. From
// --sites list.txt --progress=json --resume only --resume remains.
std::vector<std::string> ArgumentsForOneSite(const std::vector<std::string>& args) {
  static const char* const ListOptions[] = {"--sites", "--parallel-sites", "--shard", "--progress", "-o", "--output"};
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool dropped = false;
    for (const char* option : ListOptions) {
      if (arg == option) {
        ++i;  // and its value
        dropped = true;
      } else if (arg.starts_with(std::string(option) + "=")) {
        dropped = true;
      }
    }
    if (!dropped) kept.push_back(arg);
  }
  return kept;
}

int RunSiteBatch(const TCliOptions& options, const std::vector<std::string>& args) {
  std::ifstream file(options.SitesPath);
  if (!file) {
    std::fprintf(stderr, "varnholt-sitemap: --sites: %s cannot be read\n", options.SitesPath.c_str());
    return CliExit::BadArguments;
  }
  const TSiteList list = ReadSiteList(file, options.OutputPath, options.ShardIndex, options.ShardCount);
  int worst = CliExit::Ok;
  for (const TSiteListProblem& problem : list.Problems) {
    std::fprintf(stderr, "varnholt-sitemap: %s line %d: %s\n", options.SitesPath.c_str(), problem.Line,
                 problem.Message.c_str());
    // A bad line does not stop the other sites, but the batch can no longer end with 0.
    worst = CliExit::UrlRefused;
  }
  if (list.Duplicates > 0 && !options.Quiet)
    std::fprintf(stderr, "varnholt-sitemap: %zu line(s) name a site given before; each site is crawled once\n",
                 list.Duplicates);
  std::fflush(stderr);

  const std::vector<std::string> common = ArgumentsForOneSite(args);
  // Sized once and not grown later, because the loop below keeps pointers to the elements.
  std::vector<TChild> children(list.Sites.size());
  for (std::size_t i = 0; i < list.Sites.size(); ++i) {
    children[i].Site = list.Sites[i];
    const UrlParts parts = SplitUrl(list.Sites[i].Url);
    children[i].Host = parts.Port.empty() ? parts.Host : parts.Host + ":" + parts.Port;
  }
  CatchSignals();
  std::size_t next = 0, running = 0;
  bool stopping = false;
  for (;;) {
    while (!stopping && running < static_cast<std::size_t>(options.ParallelSites) && next < children.size()) {
      TChild& child = children[next++];
      std::vector<std::string> childArgs{"--cli"};
      childArgs.insert(childArgs.end(), common.begin(), common.end());
      // JSON progress is requested even when the user did not ask for it, since the summary's
      // counts come from it. The "--" keeps the URL from being read as an option.
      childArgs.insert(childArgs.end(), {"-o", child.Site.OutputPath, "--progress", "json", "--", child.Site.Url});
      child.Pid = StartChild(childArgs, child.Err);
      if (child.Pid < 0) {
        std::fprintf(stderr, "[%s] varnholt-sitemap: the crawl could not be started\n", child.Host.c_str());
        // The failed start counts in the summary and is not tried again, as next has already moved
        // on.
        child.Status = CliExit::OutputFailed;
        continue;
      }
      ++running;
    }
    if (running == 0) break;
    std::vector<pollfd> fds;
    std::vector<TChild*> owners;
    for (TChild& child : children)
      if (child.Err >= 0) {
        fds.push_back({child.Err, POLLIN, 0});
        owners.push_back(&child);
      }
    // Added last, so that fds[k] and owners[k] belong to the same child.
    if (SignalPipe[0] >= 0) fds.push_back({SignalPipe[0], POLLIN, 0});
    // After EINTR the revents are still zero, so no pipe is read in this round.
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    if (ReceivedSignal != 0 && !stopping) {
      stopping = true;
      // Children run in their own process groups and need the signal sent to them. Ended ones are
      // skipped, because their process numbers may already belong to others.
      for (TChild& child : children)
        if (child.Pid > 0 && child.Status < 0) ::kill(child.Pid, ReceivedSignal);
    }
    for (std::size_t k = 0; k < owners.size(); ++k) {
      if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      TChild& child = *owners[k];
      char buffer[16384];
      // One read per round: the pipe is blocking, and a second read could hold up the other
      // children.
      const ssize_t got = ::read(child.Err, buffer, sizeof buffer);
      if (got > 0) {
        child.Partial.append(buffer, static_cast<std::size_t>(got));
        PassOnLines(child, options.ProgressJson, false);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // The last line may lack a line end, so whatever is left is shown now.
      PassOnLines(child, options.ProgressJson, true);
      ::close(child.Err);
      child.Err = -1;
      int status = 0;
      while (::waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
      }
      // An exit with 4 stays 4; an end by signal 15 becomes 143.
      child.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      --running;
    }
    std::fflush(stderr);
  }

  for (const TChild& child : children) {
    if (child.Status < 0) continue;  // never started: the batch was interrupted
    worst = std::max(worst, child.Status);
    // A child that sent no progress object still has -1 for its counts, shown as 0.
    std::printf("%s\tstatus %d (%s)\t%lld listed, %lld failed\t%s\n", child.Site.Url.c_str(), child.Status,
                StatusMeaning(child.Status), std::max(child.Listed, 0LL), std::max(child.Failed, 0LL),
                child.Site.OutputPath.c_str());
  }
  if (stopping) {
    const std::size_t left = static_cast<std::size_t>(std::count_if(children.begin(), children.end(),
                                                                     [](const TChild& c) { return c.Status < 0; }));
    if (left > 0) std::fprintf(stderr, "varnholt-sitemap: interrupted; %zu site(s) not started\n", left);
    // An interrupted batch returns at least 130, even if every started child ended well; a higher
    // child status is kept.
    worst = std::max(worst, CliExit::Interrupted);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return worst;
}
