/*
 * Turns the command line into a TCliParseResult and builds the text of --help. Each argument is
 * looked up in one table of options, which says whether it takes a value and what the error
 * message may suggest, and a chain of branches then checks and stores the value. Rules that join
 * several options are checked after the loop, because options may come in any order.
 * TakeIndexNowKey is a second step for the caller, to be run on the parsed options. The help text
 * takes its numbers from the same ranges as the checks.
 */
#include "cli/CliOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crawl/HttpLogin.h"
#include "crawl/StartingUrl.h"
#include "discovery/QueryStrip.h"
#include "discovery/UrlScope.h"
#include "publish/IndexNowKey.h"
#include "text/AsciiText.h"

namespace {

// A whole decimal number, digits only, within [low, high].
std::optional<int> ParseWholeNumber(std::string_view text, int low, int high) {
  // Nine digits give at most 999999999, which fits an int, so longer text is refused before it is
  // parsed. Leading zeros count as digits: 007 is 7, but ten zeros are refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end must be the end of the text:
  // 12x stops after 12 and is refused. It would accept a minus sign, hence the look at the front,
  // which the empty test above makes valid.
  if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' || text.front() == '+')
    return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}
// Takes the bounds from a TSettingRange, so that the check here and the range printed by FromTo
// and Span come from the same object.
std::optional<int> ParseWholeNumber(std::string_view text, const TSettingRange& range) {
  return ParseWholeNumber(text, range.Min, range.Max);
}

// Builds the common refusal. With option --sort and value size it reads: --sort: "size" is not
// allowed; use none, title or url. The value is repeated to the user, so options that may carry a
// secret build their own message instead.
std::string Refused(std::string_view option, std::string_view value, std::string_view allowed) {
  std::string text(option);
  text += ": \"";
  text += value;
  text += "\" is not allowed; use ";
  text += allowed;
  return text;
}

// A regular file that this process can open for reading.
bool IsReadableFile(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file passes, while a folder, pipe or
  // device does not. The empty path is refused before any system call.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(path.c_str(), R_OK) == 0;
}

// Joins the words of a repeated option with a space, one of the separators a filter may use:
// --must-contain a --must-contain b gives "a b", the same as giving both words at once.
void AppendWords(std::string& filter, const std::string& words) {
  if (!filter.empty()) filter += ' ';
  filter += words;
}

std::string Number(long long value) { return std::to_string(value); }

// "from 1 to 30", as the messages say a range.
std::string FromTo(int low, int high) { return "from " + Number(low) + " to " + Number(high); }
std::string FromTo(const TSettingRange& range) { return FromTo(range.Min, range.Max); }
// "1..30", as --help shows a range.
std::string Span(int low, int high) { return Number(low) + ".." + Number(high); }
std::string Span(const TSettingRange& range) { return Span(range.Min, range.Max); }

// Name only views its text, so it must come from a string literal or something else that lives as
// long as the table. Allowed owns its text because many entries are put together from ranges at
// run time.
struct TOptionInfo {
  std::string_view Name;
  bool TakesValue;
  std::string Allowed;  // what a value may be, for messages
};

// Built on the first call and kept until the program ends, which is why FindOption may hand out
// pointers into it. A new option needs an entry here and a branch in ParseCliArguments: with the
// entry alone it would be accepted and do nothing, as the chain of branches has no final else.
// Short and long forms such as -o and --output are separate entries.
const std::vector<TOptionInfo>& KnownOptions() {
  static const std::vector<TOptionInfo> options{
      {"--depth", true, "all or a whole number " + FromTo(0, MaxDepthLimit)},
      {"--threads", true, "a whole number " + FromTo(ClientCountRange)},
      {"--timeout", true, "a whole number of seconds " + FromTo(TimeoutSecondsRange)},
      {"--max-pages", true, "a whole number " + FromTo(MaxPagesRange)},
      {"--agent", true, "any text"},
      {"--must-contain", true, "words separated by spaces, commas or semicolons"},
      {"--must-contain-all", false, ""},
      {"--must-not-contain", true, "words separated by spaces, commas or semicolons"},
      {"--must-not-contain-all", false, ""},
      {"--fold-case", false, ""},
      {"--proxy", true, "a host name or address"},
      {"--proxy-port", true, "a port number from 1 to 65535"},
      {"--proxy-user", true, "a user name"},
      {"--ca-file", true, "a readable file of PEM certificates"},
      {"--no-robots", false, ""},
      {"--list-all", false, ""},
      {"--hreflang", false, ""},
      {"--images", false, ""},
      {"--delay", true, "a whole number of milliseconds " + FromTo(DelayMsRange)},
      {"--render-js", true, "never, auto or always"},
      {"--render-timeout", true, "a whole number of seconds " + FromTo(RenderTimeoutRange)},
      {"--render-clients", true, "a whole number " + FromTo(RenderClientsRange)},
      {"--render-allow-host", true, "a host name or address"},
      {"--sitemap-url", true, "an http or https URL"},
      {"--compare-sitemap", true, "robots, an http or https URL, or a readable file"},
      {"--format", true, "xml, html-url, html-title or txt"},
      {"--sort", true, "none, title or url"},
      {"--lastmod", true, "content, header or none"},
      {"--changes", true, "a file path"},
      {"--report", true, "a file path"},
      {"--broken-links", true, "a file path"},
      {"-o", true, "a file path, or - for standard output"},
      {"--output", true, "a file path, or - for standard output"},
      {"--state", true, "a file path"},
      {"--no-state", false, ""},
      {"--resume", false, ""},
      {"--indexnow", true, "8 to 128 characters of a-z, A-Z, 0-9 and -"},
      {"--indexnow-key-location", true, "an http or https URL on the site"},
      {"--indexnow-endpoint", true, "an https URL (http only on this machine)"},
      {"--sites", true, "a file of starting URLs, one a line"},
      {"--parallel-sites", true, "a whole number " + FromTo(1, MaxParallelSites)},
      {"--shard", true, "K/N with N from 1 to " + Number(MaxShards) + " and K from 0 to N-1"},
      {"--progress", true, "line or json"},
      {"--quiet", false, ""},
      {"-q", false, ""},
      {"--header", true, "'Name: value'"},
      {"--cookies", true, "a readable Netscape cookie file"},
      {"--user", true, "a user name"},
      {"--include", true, "an RE2 regular expression"},
      {"--exclude", true, "an RE2 regular expression"},
      {"--strip-query", true, "parameter names separated by commas, * as a wildcard"},
      {"--respect-nofollow", false, ""},
      {"--help", false, ""},
      {"-h", false, ""},
      {"--version", false, ""},
  };
  return options;
}

// Wants the exact name, so abbreviations such as --dep are unknown options. Returns null when
// there is no match; otherwise the pointer stays valid for the rest of the run.
const TOptionInfo* FindOption(std::string_view name) {
  for (const auto& option : KnownOptions())
    if (option.Name == name) return &option;
  return nullptr;
}

// One line of --help: the option and its value in a column of their own, then the text.
std::string HelpLine(std::string option, std::string_view text) {
  // The same column at which the hand-aligned text in BuildUsageText starts; change both together.
  constexpr std::size_t TextColumn = 28;
  option.insert(0, "  ");
  // Pads to the column but leaves at least one space. "--max-pages N" is 15 characters with its
  // indent and grows to 28; an option of 30 characters with its indent would become 31, pushing
  // its text to the right. An empty option gives a blank left column, used for continuation lines.
  option.resize(std::max(option.size() + 1, TextColumn), ' ');
  return option.append(text) + '\n';
}

// Alternates fixed blocks with lines made by HelpLine wherever a limit or default is printed, so
// that a changed range shows up in the help by itself. Options whose text holds no such number
// stay in the fixed blocks and have to be edited by hand.
std::string BuildUsageText() {
  // The raw text starts right after the opening bracket and ends with a line break, so the pieces
  // join without blank or broken lines. Spaces inside it are printed as they stand.
  std::string text = R"USAGE(Usage: varnholt-sitemap --cli [options] URL

Crawls the web site that starts at URL and writes its site map.

Crawl:
)USAGE";
  text += HelpLine("--depth all|" + Span(0, MaxDepthLimit), "how many links deep to go from the starting page (all)");
  text += HelpLine("--threads " + Span(ClientCountRange),
                   "pages fetched at once (" + Number(ClientCountRange.Default) + ")");
  text += HelpLine("--timeout " + Span(TimeoutSecondsRange),
                   "seconds after which a request is given up (" + Number(TimeoutSecondsRange.Default) + ")");
  text += HelpLine("--max-pages N", "list at most N pages (" + Number(MaxPagesRange.Default) + "); the queue holds");
  // An empty option name continues the description of the line before.
  text += HelpLine("", "at most " + Number(QueuePerPageLimit) + " times as many URLs, and the crawl");
  text += HelpLine("", "makes at most " + Number(RequestsPerPageLimit) + " times as many requests");
  text += R"USAGE(  --agent TEXT              user agent the server sees ("Mozilla/3.0 (compatible)")
  --must-contain TEXT       keep only URLs holding any of these words
                            (separated by spaces, commas or semicolons)
  --must-contain-all        ... holding all of them
  --must-not-contain TEXT   skip URLs holding any of these words
  --must-not-contain-all    ... skip only URLs holding all of them
  --fold-case               treat URLs that differ only in letter case as one
                            page (for servers that ignore case; by default
                            only the scheme and host ignore it)
  --proxy HOST              connect through this proxy
  --proxy-port PORT         proxy port (80)
  --proxy-user USER         proxy user name; the password is read from the
                            environment variable VARNHOLT_PROXY_PASSWORD
  --ca-file FILE            also trust the certificate authorities in FILE
                            (PEM) for https; without it CURL_CA_BUNDLE or
                            SSL_CERT_FILE names one, as for curl

Login and scope:
  --header 'Name: value'    send this header field to the starting URL's
                            origin (repeatable)
  --cookies FILE            send the cookies of this Netscape cookie file
                            where each one's domain, path, secure flag and
                            expiry allow (the file is never written)
  --user NAME               log in with HTTP Basic or Digest authentication
                            at the starting URL's origin; the password is
                            read from the environment variable
                            VARNHOLT_PASSWORD
                            (with --cookies or --user, links to logout,
                            log-out, signout, sign-out or logoff pages are
                            not followed unless --include names them)
  --include REGEX           follow only links whose URL matches one of these
                            RE2 patterns (repeatable)
  --exclude REGEX           do not follow links whose URL matches (repeatable)
  --strip-query NAMES       remove these query parameters from every URL
                            (comma-separated, * as a wildcard, e.g.
                            utm_*,fbclid,gclid,sessionid)
  --respect-nofollow        do not follow links marked nofollow (rel, meta
                            robots, X-Robots-Tag)

Search engines:
  --no-robots               do not read robots.txt (it is obeyed by default)
  --list-all                list every page with text, also redirects, error
                            pages, noindex pages and pages with another
                            canonical URL (by default only pages that search
                            engines index are listed)
)USAGE";
  text += HelpLine("--delay MS",
                   "milliseconds between two requests to one host (" + Number(DelayMsRange.Default) + ")");
  text += R"USAGE(  --sitemap-url URL         where the parts of a split site map are published
                            (the starting URL's origin)
  --hreflang                list each page's language versions (hreflang
                            alternates that name each other) in the XML
                            site map; what is left out is reported
  --images                  list the images each page shows (at most 1,000)
                            in the XML site map
  --compare-sitemap robots|URL|FILE
                            hold the crawl against the site's own site map
                            (robots: the ones its robots.txt names); writes
                            STEM-not-crawled.csv and STEM-not-in-sitemap.csv
                            beside the --report file, else beside -o FILE

Pages that need JavaScript:
  --render-js never|auto|always
                            render pages in headless Chromium and read their
                            links from the DOM: never (the default), auto
                            (pages whose HTML looks like a shell built by
                            scripts) or always
)USAGE";
  text += HelpLine("--render-timeout " + Span(RenderTimeoutRange),
                   "seconds a page may take to render (" + Number(RenderTimeoutRange.Default) + ")");
  text += HelpLine("--render-clients " + Span(RenderClientsRange),
                   "pages rendered at once (" + Number(RenderClientsRange.Default) + ")");
  text += R"USAGE(  --render-allow-host HOST  a host besides the site whose scripts and data a
                            rendered page may fetch (repeatable)

State:
  --state FILE              keep this site's crawl state in FILE (by default
                            $XDG_STATE_HOME/varnholt-sitemap/sites/, that is
                            ~/.local/state/varnholt-sitemap/sites/ when unset)
  --no-state                keep no crawl state: every crawl starts from zero
  --resume                  continue the last unfinished crawl of the state
                            file with its settings

Publishing (after the site map is written):
  --indexnow KEY            submit the URLs new, changed or gone since the last
                            submission to IndexNow (all listed URLs without a
                            state file); KEY is 8-128 characters of a-z, A-Z,
                            0-9 and -, or comes from VARNHOLT_INDEXNOW_KEY
  --indexnow-key-location URL
                            where the site serves the key file (by default
                            the site's root: /KEY.txt)
  --indexnow-endpoint URL   where to submit (https://api.indexnow.org/indexnow)
  The program also tells whether the site's robots.txt names the site map.

Many sites:
  --sites FILE              crawl each starting URL of FILE (one a line; blank
                            lines and # comments skipped), each with its own
                            state file; -o must hold {host} (and may hold
                            {port}, {scheme}), e.g. -o 'maps/{host}.xml'
  --parallel-sites N        crawl N sites at once (1)
  --shard K/N               crawl only the entries K, K+N, K+2N, ... of FILE
                            (K from 0), e.g. $JOB_COMPLETION_INDEX/N
  --progress line|json      line: the progress line on a terminal (default);
                            json: one JSON object a line on stderr, about
                            once a second and at the end

Output:
  --format FORMAT           xml (Sitemap protocol), html-url (links show URLs),
                            html-title (links show titles) or txt (xml)
  --sort none|title|url     order of the pages in the site map (none: as found)
  --lastmod content|header|none
                            the pages' lastmod: when what a reader sees last
                            changed (content, the default with a crawl
                            store), their Last-Modified header (header, the
                            default without one) or none
  --changes FILE            write what changed since the last complete crawl
                            to FILE as CSV (url, change, reason,
                            previous_lastmod, lastmod, status)
  --report FILE             write every URL the crawl met to FILE as CSV
                            (url, final_url, status, listed, reason, depth,
                            title, lastmod, content_type, bytes, response_ms,
                            inlinks, first_referrer); .gz compresses
  --broken-links FILE       write every link to a URL that failed or answered
                            4xx/5xx to FILE as CSV (from, to, status,
                            link_text); .gz compresses
  -o, --output FILE         write the site map to FILE (standard output when
                            absent or -); an XML or text site map beyond
                            50,000 pages or 50 MiB is split into parts
                            (map.xml: map-1.xml, map-2.xml, ... and map.xml
                            their index); a name ending in .gz is written
                            gzip-compressed
  -q, --quiet               print nothing but errors
  -h, --help                show this text
  --version                 show the program version

Ctrl+C pauses the crawl, writes the pages found so far and exits; with a
state file, --resume continues it later.

Exit status:
  0    the crawl ended and the site map was written
  1    the site map could not be written
  2    bad arguments
  3    the starting URL was refused
  4    nothing indexed: not a single page could be indexed; the reason is
       printed and the output file is not written
  5    the state file named by --state could not be used
  6    the site map was written but could not be submitted
  130  interrupted; the pages found so far were written
)USAGE";
  return text;
}

}  // namespace

// Reads the arguments from left to right and stops at the first error, so a later mistake is not
// reported. args must not hold the program's name, or it would be taken for the starting URL. The
// two passwords are passed in, null when their variable is unset, which keeps this function free
// of the environment.
TCliParseResult ParseCliArguments(const std::vector<std::string>& args, const char* proxyPassword,
                                  const char* loginPassword) {
  // Action is not assigned on the way to success, so a good parse returns the value
  // TCliParseResult starts with.
  TCliParseResult result;
  // A reference into result, so what the branches store is already in place when result is
  // returned.
  TCliOptions& options = result.Options;
  // Gives back a copy of result, so each failing branch can leave with a single return. The
  // options read so far are still in it, but Action marks them as not to be used.
  auto fail = [&result](std::string message) {
    result.Action = TCliAction::Error;
    result.Error = std::move(message);
    return result;
  };

  // Kept apart from the text of the URL because an empty argument also counts as a URL:
  // StartingUrl would then be empty although one was given.
  bool haveUrl = false;
  bool optionsEnded = false;
  // These two remember what was typed, so that a port or user without a proxy can be refused once
  // all options are known.
  bool proxyPortGiven = false;
  bool proxyUserGiven = false;
  // Collected here because the headers, the user and the password arrive separately; it goes into
  // the options only after the loop.
  THttpLogin login;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Whatever does not start with a dash is the starting URL, and so are a lone dash and, after
    // --, any argument at all.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (haveUrl) return fail("only one starting URL may be given, found \"" + options.StartingUrl + "\" and \"" + arg + "\"");
      options.StartingUrl = arg;
      haveUrl = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // The switch that chose this front end may stand anywhere among the options and means nothing
    // more here.
    if (arg == "--cli") continue;

    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only names with two dashes may carry their value after an equals sign: --depth=3 becomes
    // --depth and 3, while -o=x is looked up whole and is unknown. The first equals sign splits,
    // so --strip-query=a=b keeps a=b as its value.
    if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      // With nothing after the sign the value is present but empty. It then goes to the option's
      // own check instead of taking the next argument.
      inlineValue = arg.substr(eq + 1);
    }
    const TOptionInfo* info = FindOption(name);
    if (!info) return fail("unknown option " + name);
    // Catches forms such as --quiet=1, which would otherwise lose the 1 without a word.
    if (!info->TakesValue && inlineValue) return fail(name + " takes no value");

    std::string value;
    if (info->TakesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like and moves the loop past it. That lets -o
        // - work, but it also means that --agent --quiet sets the agent to "--quiet".
        value = args[++i];
      } else {
        return fail(name + " needs a value: " + std::string(info->Allowed));
      }
    }

    // Help and version end the parse at once: --help --bogus shows the help, while --bogus --help
    // has already failed. The rules after the loop are not applied either.
    if (name == "--help" || name == "-h") {
      result.Action = TCliAction::Help;
      return result;
    }
    if (name == "--version") {
      result.Action = TCliAction::Version;
      return result;
    }
    // Holds the names as typed, so -o and --output are different entries. It tells a given option
    // from a default of the same value, which the check of --parallel-sites below depends on.
    options.Given.insert(name);
    if (name == "--depth") {
      if (value == "all") {
        // Clears a limit set by an earlier --depth, so the last one given wins.
        options.Crawl.DepthLimit.reset();
      } else if (auto depth = ParseWholeNumber(value, 0, MaxDepthLimit)) {
        options.Crawl.DepthLimit = *depth;
      } else {
        return fail(Refused(name, value, info->Allowed));
      }
    } else if (name == "--threads") {
      auto threads = ParseWholeNumber(value, ClientCountRange);
      if (!threads) return fail(Refused(name, value, info->Allowed));
      options.Threads = *threads;
    } else if (name == "--timeout") {
      auto seconds = ParseWholeNumber(value, TimeoutSecondsRange);
      if (!seconds) return fail(Refused(name, value, info->Allowed));
      options.TimeoutSeconds = *seconds;
    } else if (name == "--max-pages") {
      auto pages = ParseWholeNumber(value, MaxPagesRange);
      if (!pages) return fail(Refused(name, value, info->Allowed));
      // The cast cannot turn a negative number into a huge one, since ParseWholeNumber refuses a
      // minus sign.
      options.MaxPages = static_cast<std::size_t>(*pages);
    } else if (name == "--agent") {
      options.Http.Agent = value;
    } else if (name == "--must-contain") {
      AppendWords(options.Crawl.MustContain, value);
    } else if (name == "--must-contain-all") {
      options.Crawl.MustContainAll = true;
    } else if (name == "--must-not-contain") {
      AppendWords(options.Crawl.MustNotContain, value);
    } else if (name == "--must-not-contain-all") {
      options.Crawl.MustNotContainAll = true;
    } else if (name == "--proxy") {
      // An empty answer from ProxyHostProblem means the host can be used; its own wording is
      // dropped for the common refusal.
      if (!ProxyHostProblem(value).empty()) return fail(Refused(name, value, info->Allowed));
      options.Http.UseProxy = true;
      options.Http.Proxy = value;
    } else if (name == "--proxy-port") {
      // Parsed only to check the range. The port is kept as the text typed, so 0080 passes as 80
      // but is stored as 0080.
      if (!ParseWholeNumber(value, 1, 65535)) return fail(Refused(name, value, info->Allowed));
      options.Http.ProxyPort = value;
      proxyPortGiven = true;
    } else if (name == "--proxy-user") {
      options.Http.ProxyUsername = value;
      proxyUserGiven = true;
    } else if (name == "--ca-file") {
      if (!IsReadableFile(value)) return fail(Refused(name, value, info->Allowed));
      options.Http.CaFile = value;
    } else if (name == "--fold-case") {
      options.Crawl.FoldCase = true;
    } else if (name == "--no-robots") {
      // Robots rules and listing only indexable pages are on by default, so these options switch
      // something off, unlike the other plain switches around them.
      options.Crawl.Rules.ObeyRobots = false;
    } else if (name == "--list-all") {
      options.Crawl.Rules.ListIndexableOnly = false;
    } else if (name == "--hreflang") {
      options.Crawl.Rules.ListAlternates = true;
    } else if (name == "--images") {
      options.Crawl.Rules.ListImages = true;
    } else if (name == "--delay") {
      auto delay = ParseWholeNumber(value, DelayMsRange);
      if (!delay) return fail(Refused(name, value, info->Allowed));
      options.Crawl.Rules.DelayMs = *delay;
    } else if (name == "--render-js") {
      if (value == "never") options.Crawl.Render.Mode = TRenderMode::Never;
      else if (value == "auto") options.Crawl.Render.Mode = TRenderMode::Auto;
      else if (value == "always") options.Crawl.Render.Mode = TRenderMode::Always;
      else return fail(Refused(name, value, info->Allowed));
    } else if (name == "--render-timeout") {
      auto seconds = ParseWholeNumber(value, RenderTimeoutRange);
      if (!seconds) return fail(Refused(name, value, info->Allowed));
      options.Crawl.Render.TimeoutSeconds = *seconds;
    } else if (name == "--render-clients") {
      auto clients = ParseWholeNumber(value, RenderClientsRange);
      if (!clients) return fail(Refused(name, value, info->Allowed));
      options.Crawl.Render.Clients = *clients;
    } else if (name == "--render-allow-host") {
      if (!ProxyHostProblem(value).empty()) return fail(Refused(name, value, info->Allowed));
      // Put in lower case because host names do not depend on case. A repeated option adds another
      // host.
      options.Crawl.Render.AllowHosts.push_back(LowerAscii(value));
    } else if (name == "--sitemap-url") {
      // The URL kept is the one CheckSitemapUrl hands back, not the text that was typed.
      TStartingUrlCheck check = CheckSitemapUrl(value);
      if (!check.Usable()) return fail(Refused(name, value, info->Allowed));
      options.SitemapUrl = std::move(check.Url);
    } else if (name == "--compare-sitemap") {
      // The word robots is tried first, then a URL, then a file. A file in the current folder
      // called robots therefore cannot be named by that bare word.
      if (value == "robots") {
        options.CompareSitemap = value;
      } else if (TStartingUrlCheck check = CheckSitemapUrl(value); check.Usable()) {
        options.CompareSitemap = std::move(check.Url);
      } else if (value.find("://") == std::string::npos && IsReadableFile(value)) {
        options.CompareSitemap = value;
      } else {
        return fail(Refused(name, value, info->Allowed));
      }
    } else if (name == "--format") {
      if (value == "xml") options.Format = TSitemapFormat::Xml;
      else if (value == "html-url") options.Format = TSitemapFormat::HtmlUrl;
      else if (value == "html-title") options.Format = TSitemapFormat::HtmlTitle;
      else if (value == "txt") options.Format = TSitemapFormat::Text;
      else return fail(Refused(name, value, info->Allowed));
    } else if (name == "--sort") {
      if (value == "none") options.Sort = TSortOrder::None;
      else if (value == "title") options.Sort = TSortOrder::Title;
      else if (value == "url") options.Sort = TSortOrder::Url;
      else return fail(Refused(name, value, info->Allowed));
    } else if (name == "--lastmod") {
      if (value == "content") options.Lastmod = TLastmodSource::Content;
      else if (value == "header") options.Lastmod = TLastmodSource::Header;
      else if (value == "none") options.Lastmod = TLastmodSource::None;
      else return fail(Refused(name, value, info->Allowed));
    } else if (name == "--changes") {
      // An empty path is refused here and for the other output options because the later checks
      // read an empty string as option not given.
      if (value.empty()) return fail(Refused(name, value, info->Allowed));
      options.ChangesPath = value;
    } else if (name == "--report" || name == "--broken-links") {
      if (value.empty()) return fail(Refused(name, value, info->Allowed));
      (name == "--report" ? options.ReportPath : options.BrokenLinksPath) = value;
    } else if (name == "-o" || name == "--output") {
      if (value.empty()) return fail(Refused(name, value, info->Allowed));
      // The dash is stored as an empty path, which stands for standard output. It also undoes an
      // earlier -o FILE, and the --compare-sitemap check below counts it as having no folder.
      options.OutputPath = value == "-" ? std::string() : value;
    } else if (name == "--state") {
      if (value.empty()) return fail(Refused(name, value, info->Allowed));
      options.StatePath = value;
    } else if (name == "--no-state") {
      options.NoState = true;
    } else if (name == "--resume") {
      options.Resume = true;
    } else if (name == "--indexnow") {
      // The key is never repeated in a message.
      if (std::string problem = IndexNowKeyProblem(value); !problem.empty()) return fail(name + ": " + problem);
      options.IndexNowKey = value;
    } else if (name == "--indexnow-key-location") {
      TStartingUrlCheck check = CheckSitemapUrl(value);
      // The typed URL is left out of this message, as the address of a key file can hold the key
      // itself: /KEY.txt is the default form.
      if (!check.Usable()) return fail(name + ": not an http or https URL; use " + info->Allowed);
      options.IndexNowKeyLocation = std::move(check.Url);
    } else if (name == "--indexnow-endpoint") {
      if (std::string problem = IndexNowEndpointProblem(value); !problem.empty()) return fail(name + ": " + problem);
      // IndexNowEndpointProblem returns only a text, so CheckSitemapUrl is called to get the URL
      // that is stored.
      options.IndexNowEndpoint = CheckSitemapUrl(value).Url;
    } else if (name == "--sites") {
      // Names the plain requirement, a readable file, because that is all that is checked here;
      // the entries are not read yet.
      if (!IsReadableFile(value)) return fail(Refused(name, value, "a readable file"));
      options.SitesPath = value;
    } else if (name == "--parallel-sites") {
      auto sites = ParseWholeNumber(value, 1, MaxParallelSites);
      if (!sites) return fail(Refused(name, value, info->Allowed));
      options.ParallelSites = *sites;
    } else if (name == "--shard") {
      // For 2/5 the slash is at position 1, the count is 5 and the index may run from 0 to 4, so 2
      // is accepted. 5/5 is refused, and so is 1/2/3, where 2/3 is no number.
      const std::size_t slash = value.find('/');
      const auto count = slash == std::string::npos ? std::nullopt : ParseWholeNumber(value.substr(slash + 1), 1, MaxShards);
      // The count has to be known first, since it sets the highest index. It is at least 1, so the
      // range is never empty, and a bad count leaves index empty too, which makes one test enough
      // for both.
      const auto index = count ? ParseWholeNumber(value.substr(0, slash), 0, *count - 1) : std::nullopt;
      if (!index) return fail(Refused(name, value, info->Allowed));
      options.ShardIndex = *index;
      options.ShardCount = *count;
    } else if (name == "--progress") {
      if (value == "json") options.ProgressJson = true;
      else if (value == "line") options.ProgressJson = false;
      else return fail(Refused(name, value, info->Allowed));
    } else if (name == "--quiet" || name == "-q") {
      options.Quiet = true;
    } else if (name == "--header") {
      THttpHeaderField field;
      // The value is not repeated: it may hold a secret.
      if (std::string problem = ReadRequestHeader(value, field); !problem.empty()) return fail(name + ": " + problem);
      // Each --header adds a field in the order given; a repeated name does not replace the
      // earlier one.
      login.Headers.push_back(std::move(field));
    } else if (name == "--cookies") {
      // Only the path is kept, after a check that the file can be opened; its cookies are not
      // looked at here.
      if (!IsReadableFile(value)) return fail(Refused(name, value, info->Allowed));
      options.CookiesPath = value;
    } else if (name == "--user") {
      // An empty user name would look like no login at all to the checks after the loop, and
      // --user would be ignored.
      if (value.empty()) return fail(Refused(name, value, info->Allowed));
      login.User = value;
    } else if (name == "--include" || name == "--exclude") {
      const bool include = name == "--include";
      std::string problem;
      // Builds a scope from this one pattern just to see whether it compiles, and throws it away.
      // Testing each pattern alone ties the message to the option being read. What is stored is
      // the pattern's text, so it is compiled again later.
      if (!TUrlScope::Make(include ? std::vector{value} : std::vector<std::string>{},
                           include ? std::vector<std::string>{} : std::vector{value}, false, problem))
        return fail(problem);
      (include ? options.Crawl.Include : options.Crawl.Exclude).push_back(value);
    } else if (name == "--strip-query") {
      // A value in which TQueryStrip finds no parameter name would strip nothing, so it is
      // refused.
      if (TQueryStrip(value).Empty()) return fail(Refused(name, value, info->Allowed));
      // Repeated options are joined with a comma, the separator of the list itself: utm_* and then
      // gclid become utm_*,gclid.
      if (!options.Crawl.StripQuery.empty()) options.Crawl.StripQuery += ',';
      options.Crawl.StripQuery += value;
    } else if (name == "--respect-nofollow") {
      options.Crawl.RespectNofollow = true;
    }
  }

  // Checked after the loop because --proxy may follow the options that need it. When both were
  // given, the message names --proxy-user.
  if (!options.Http.UseProxy && (proxyPortGiven || proxyUserGiven))
    return fail(std::string(proxyUserGiven ? "--proxy-user" : "--proxy-port") + " needs --proxy HOST as well");
  // The password is taken only along with a proxy user. An unset variable is no error here, unlike
  // the one for --user, since a proxy may accept a name alone.
  if (options.Http.UseProxy && proxyUserGiven && proxyPassword) options.Http.ProxyPassword = proxyPassword;
  // Changes are measured against the last complete crawl, which is known only from the kept state.
  if (options.NoState && !options.ChangesPath.empty())
    return fail("--changes needs the crawl store and cannot be given with --no-state");
  if (options.NoState && (options.Resume || !options.StatePath.empty()))
    return fail(std::string(options.Resume ? "--resume" : "--state") + " cannot be given with --no-state");
  if (!login.User.empty()) {
    // Only an unset variable is an error; one that is set but empty counts as an empty password.
    if (loginPassword == nullptr)
      return fail(std::string("--user needs the password in the environment variable ") + LoginPasswordVariable);
    login.Password = loginPassword;
  }
  // A login by user or cookies can be ended by following a logout link. Extra headers alone do not
  // switch this on.
  options.Crawl.SkipLogoutLinks = !login.User.empty() || !options.CookiesPath.empty();
  // Made once user, password and headers are complete, and const from then on, so copies of the
  // options can share one login. Without a user or a header, Http.Login stays as it was.
  if (!login.User.empty() || !login.Headers.empty()) options.Http.Login = std::make_shared<const THttpLogin>(login);
  // The two lists go beside a file the user named; standard output has no folder.
  if (!options.CompareSitemap.empty() && options.OutputPath.empty() && options.ReportPath.empty())
    return fail("--compare-sitemap writes its lists beside the site map or the report: give -o FILE or --report FILE");
  // From here on a list of sites and a single site follow different rules, and this branch returns
  // before the check that demands a starting URL.
  if (!options.SitesPath.empty()) {
    if (haveUrl) return fail("--sites takes the starting URLs from its file; give no URL besides");
    // The host in the name keeps the sites' maps in separate files. Standard output, stored as an
    // empty path, fails this test as well.
    if (options.OutputPath.find("{host}") == std::string::npos)
      return fail("--sites needs -o with {host} in it, e.g. -o 'maps/{host}.xml'");
    // Each of these belongs to one site's crawl. The message tests them in the same order as the
    // condition and names the first one found, so a new option has to be added in both places.
    if (options.Resume || !options.StatePath.empty() || !options.ChangesPath.empty() || !options.ReportPath.empty())
      return fail(std::string(options.Resume                 ? "--resume"
                              : !options.StatePath.empty()   ? "--state"
                              : !options.ChangesPath.empty() ? "--changes"
                                                             : "--report") +
                  " names one site and cannot be given with --sites");
    return result;
  }
  // Asks what was typed, not what is stored: --parallel-sites 1 leaves the same value as not
  // giving it, yet without --sites it is still a mistake.
  if (options.Given.contains("--parallel-sites") || options.Given.contains("--shard"))
    return fail(std::string(options.Given.contains("--shard") ? "--shard" : "--parallel-sites") + " needs --sites FILE");
  // Comes last, so that a more exact complaint about the options is shown first.
  if (!haveUrl) return fail("no starting URL given");
  return result;
}

// Completes the parsed options with the key from the environment and then checks the options that
// need a key. Returns the problem as text, or an empty string when all is well. The check has to
// wait until here because the parser does not know the environment's key and would refuse an
// --indexnow-endpoint whose key comes from there.
std::string TakeIndexNowKey(TCliOptions& options, const char* environmentKey) {
  // A key given as an option wins, and the variable is then not even checked. A variable set to
  // nothing counts as unset.
  if (options.IndexNowKey.empty() && environmentKey != nullptr && *environmentKey != '\0') {
    if (std::string problem = IndexNowKeyProblem(environmentKey); !problem.empty())
      return std::string(IndexNowKeyVariable) + ": " + problem;
    options.IndexNowKey = environmentKey;
  }
  // Reached with a key from either source or with none. Without one, a key location or endpoint
  // would have no effect, so it is refused; when both were given, the message names the key
  // location.
  if (options.IndexNowKey.empty() && (!options.IndexNowKeyLocation.empty() || !options.IndexNowEndpoint.empty()))
    return std::string(options.IndexNowKeyLocation.empty() ? "--indexnow-endpoint" : "--indexnow-key-location") +
           " needs --indexnow KEY or " + IndexNowKeyVariable;
  return {};
}

// Settles where lastmod comes from once it is known whether the crawl has a store. An explicit
// choice is returned as it is, even content without a store.
TLastmodSource LastmodSourceFor(const std::optional<TLastmodSource>& chosen, bool hasStore) {
  if (chosen) return *chosen;
  // Telling when content last changed takes an earlier crawl to compare with, so without a store
  // the pages' own Last-Modified header is the default.
  return hasStore ? TLastmodSource::Content : TLastmodSource::Header;
}

const char* CliUsageText() {
  // Static, so the pointer returned stays valid after the call, and the text is built only once,
  // on first use.
  static const std::string text = BuildUsageText();
  return text.c_str();
}
