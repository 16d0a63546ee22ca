#include "discovery/Url.h"

#include <uriparser/Uri.h>

#include <algorithm>

#include "discovery/LinkRepair.h"
#include "discovery/UriArena.h"

struct TUrlResolver::TParsed {
  UriUriA Uri;
};

namespace {

std::string_view RangeText(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return std::string_view(range.first, static_cast<std::size_t>(range.afterLast - range.first));
}

bool HasRange(const UriTextRangeA& range) { return range.first != nullptr; }

// The scratch of this thread's URL work, reused from link to link: uriparser's memory and
// the repaired link.
struct TUrlScratch {
  TUriArena Arena;
  std::string Repaired;
  std::string Merged;
};

TUrlScratch& Scratch() {
  thread_local TUrlScratch scratch;
  return scratch;
}

// Letters, digits, "-", ".", "_", "~" and "/": a path that needs no normalisation.
bool IsPlainPathByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// Whether reference is a path reference of plain bytes only (not "//...", which names a host).
bool IsPlainPathReference(std::string_view reference) {
  return !reference.empty() && reference.substr(0, 2) != "//" &&
         std::all_of(reference.begin(), reference.end(), IsPlainPathByte);
}

// Appends path to out with its "." and ".." segments removed (RFC 3986 section 5.2.4);
// out's bytes before floor (the scheme and authority) are never removed.
void AppendWithoutDotSegments(std::string_view path, std::size_t floor, std::string& out) {
  const auto startsWith = [&path](std::string_view prefix) { return path.substr(0, prefix.size()) == prefix; };
  const auto dropLastSegment = [floor, &out] {
    const std::size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos || slash < floor ? floor : slash);
  };
  while (!path.empty()) {
    if (startsWith("../")) {
      path.remove_prefix(3);
    } else if (startsWith("./") || startsWith("/./")) {
      path.remove_prefix(2);
    } else if (path == "/.") {
      path = "/";
    } else if (startsWith("/../")) {
      path.remove_prefix(3);
      dropLastSegment();
    } else if (path == "/..") {
      path = "/";
      dropLastSegment();
    } else if (path == "." || path == "..") {
      path = {};
    } else {
      const std::size_t end = path.find('/', 1);
      const std::size_t length = end == std::string_view::npos ? path.size() : end;
      out.append(path.substr(0, length));
      path.remove_prefix(length);
    }
  }
}

// Gives up the arena's blocks when the link is done, however it ends, and the repair
// buffer when an unusually long link has made it large.
struct TScratchReset {
  TUrlScratch& Scratch;
  ~TScratchReset() {
    Scratch.Arena.Reset();
    if (Scratch.Repaired.capacity() > 64 * 1024) std::string().swap(Scratch.Repaired);
  }
};

// The port as it is written in normal form, into out (room for 5 digits): none for no
// port and for the scheme's default; false when it is not a TCP port.
bool NormalPort(std::string_view digits, bool https, char* out, std::size_t& length) {
  length = 0;
  if (digits.empty()) return true;
  unsigned long value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return false;
  }
  if (value == (https ? 443u : 80u)) return true;
  char reversed[5];
  do {
    reversed[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < length; ++i) out[i] = reversed[length - 1 - i];
  return true;
}

}  // namespace

// Builds the normal form of a parsed absolute URI whose syntax uriparser has normalised.
// Kept here, not in uriToString, because the scheme rules (port, empty path, no
// fragment) belong to http and https.
class TUrlBuilder {
 public:
  // url keeps its storage; it is left empty when uri is no http or https URL with a host.
  static void Build(const UriUriA& uri, TUrl& url) {
    url.Value.clear();
    url.HostBegin = url.HostEnd = url.PathBegin = 0;
    const std::string_view scheme = RangeText(uri.scheme);
    if (scheme != "http" && scheme != "https") return;
    const std::string_view host = RangeText(uri.hostText);
    if (host.empty()) return;
    char port[8];
    std::size_t portLength = 0;
    if (!NormalPort(RangeText(uri.portText), scheme == "https", port, portLength)) return;

    std::string& v = url.Value;
    v.reserve(scheme.size() + host.size() + 64);
    v.append(scheme);
    v += "://";
    if (HasRange(uri.userInfo)) {
      v.append(RangeText(uri.userInfo));
      v += '@';
    }
    const bool bracketed = uri.hostData.ip6 != nullptr || HasRange(uri.hostData.ipFuture);
    url.HostBegin = v.size();
    if (bracketed) v += '[';
    v.append(host);
    if (bracketed) v += ']';
    url.HostEnd = v.size();
    if (portLength != 0) {
      v += ':';
      v.append(port, portLength);
    }
    url.PathBegin = v.size();
    if (uri.pathHead == nullptr) v += '/';
    for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
      v += '/';
      v.append(RangeText(segment->text));
    }
    if (HasRange(uri.query)) {
      v += '?';
      v.append(RangeText(uri.query));
    }
  }

  // link repaired (RepairLink): link itself or a view of this thread's repair buffer.
  static std::string_view Repaired(std::string_view link, bool baseIsHttp) {
    const std::string_view repaired = RepairLink(link, baseIsHttp, Scratch().Repaired);
    return repaired.data() == nullptr ? std::string_view("") : repaired;
  }

  // Resolves (when base is given) and normalises into url; empty when anything fails.
  static void Make(const UriUriA* base, std::string_view link, TUrl& url) {
    MakeRepaired(base, Repaired(link, base != nullptr), url);
  }

  // The same for a link already repaired.
  static void MakeRepaired(const UriUriA* base, std::string_view repaired, TUrl& url) {
    url.Value.clear();
    url.HostBegin = url.HostEnd = url.PathBegin = 0;
    TUrlScratch& scratch = Scratch();
    UriMemoryManager* memory = scratch.Arena.Manager();
    // All that uriparser builds for this link lives in the arena and goes with it.
    const TScratchReset reset{scratch};
    UriUriA reference{};
    const char* errorPos = nullptr;
    if (uriParseSingleUriExMmA(&reference, repaired.data(), repaired.data() + repaired.size(), &errorPos, memory) !=
        URI_SUCCESS) {
      return;
    }
    if (base == nullptr && !HasRange(reference.scheme)) return;
    UriUriA absolute{};
    UriUriA* target = &reference;
    if (base != nullptr) {
      if (uriAddBaseUriExMmA(&absolute, &reference, base, URI_RESOLVE_STRICTLY, memory) != URI_SUCCESS) return;
      target = &absolute;
    }
    // Normalising copies every part of the URI, so it runs only where something needs it.
    unsigned int needed = URI_NORMALIZED;
    if (uriNormalizeSyntaxMaskRequiredExA(target, &needed) != URI_SUCCESS) return;
    if (needed != URI_NORMALIZED && uriNormalizeSyntaxExMmA(target, needed, memory) != URI_SUCCESS) return;
    Build(*target, url);
  }

  // The common case without uriparser: link is a path of plain bytes ("a/b.html",
  // "../c/", "/d"), so resolving it against base (RFC 3986 section 5.2.2) is a merge and
  // the removal of dot segments, and the result needs no normalisation. reference is the
  // link repaired. False, and url untouched, for every other link.
  static bool ResolvePlainPath(const TUrl& base, std::string_view reference, TUrl& url) {
    TUrlScratch& scratch = Scratch();
    if (!IsPlainPathReference(reference)) return false;
    std::string& merged = scratch.Merged;
    if (reference.front() == '/') {
      merged.assign(reference);
    } else {
      const std::string_view basePath = base.PathAndQuery().substr(0, base.PathAndQuery().find('?'));
      merged.assign(basePath.substr(0, basePath.rfind('/') + 1)).append(reference);
    }
    url.Value.assign(base.Value, 0, base.PathBegin);
    url.HostBegin = base.HostBegin;
    url.HostEnd = base.HostEnd;
    url.PathBegin = base.PathBegin;
    AppendWithoutDotSegments(merged, base.PathBegin, url.Value);
    if (url.Value.size() == url.PathBegin) url.Value += '/';
    if (merged.capacity() > 64 * 1024) std::string().swap(merged);
    return true;
  }

  static TUrl Make(const UriUriA* base, std::string_view link) {
    TUrl url;
    Make(base, link, url);
    return url;
  }
};

std::string_view TUrl::Scheme() const {
  return std::string_view(Value).substr(0, Value.find(':'));
}

std::string_view TUrl::Host() const { return std::string_view(Value).substr(HostBegin, HostEnd - HostBegin); }

std::string_view TUrl::PathAndQuery() const { return std::string_view(Value).substr(PathBegin); }

TUrl TUrl::FromText(std::string_view text) { return TUrlBuilder::Make(nullptr, text); }

TUrlResolver::TUrlResolver(std::string_view base) : BaseUrl(TUrl::FromText(base)) {
  if (BaseUrl.IsEmpty()) return;
  // The base is parsed from its normal form, which uriparser always reads.
  BaseText = BaseUrl.Text();
  Parsed = new TParsed{};
  const char* errorPos = nullptr;
  if (uriParseSingleUriExA(&Parsed->Uri, BaseText.data(), BaseText.data() + BaseText.size(), &errorPos) !=
      URI_SUCCESS) {
    delete Parsed;
    Parsed = nullptr;
    BaseUrl = TUrl();
  }
}

TUrlResolver::~TUrlResolver() {
  if (Parsed == nullptr) return;
  uriFreeUriMembersA(&Parsed->Uri);
  delete Parsed;
}

TUrl TUrlResolver::Resolve(std::string_view link) const {
  TUrl url;
  ResolveInto(link, url);
  return url;
}

void TUrlResolver::ResolveInto(std::string_view link, TUrl& url) const {
  if (Parsed == nullptr) {
    TUrlBuilder::Make(nullptr, link, url);
    return;
  }
  // Repaired once, for the plain-path case and for uriparser alike.
  const std::string_view repaired = TUrlBuilder::Repaired(link, true);
  if (TUrlBuilder::ResolvePlainPath(BaseUrl, repaired, url)) return;
  TUrlBuilder::MakeRepaired(&Parsed->Uri, repaired, url);
}

TUrl ResolveUrl(std::string_view base, std::string_view link) { return TUrlResolver(base).Resolve(link); }
