#include "discovery/Url.h"

#include <uriparser/Uri.h>

#include "discovery/LinkRepair.h"

struct TUrlResolver::TParsed {
  UriUriA Uri;
};

namespace {

std::string_view RangeText(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return std::string_view(range.first, static_cast<std::size_t>(range.afterLast - range.first));
}

bool HasRange(const UriTextRangeA& range) { return range.first != nullptr; }

// A parsed reference that frees itself.
struct TUri {
  UriUriA Uri{};
  bool Valid = false;
  TUri() = default;
  TUri(const TUri&) = delete;
  TUri& operator=(const TUri&) = delete;
  ~TUri() {
    if (Valid) uriFreeUriMembersA(&Uri);
  }
  bool Parse(std::string_view text) {
    const char* errorPos = nullptr;
    Valid = uriParseSingleUriExA(&Uri, text.data(), text.data() + text.size(), &errorPos) == URI_SUCCESS;
    return Valid;
  }
};

// The port as it is written in normal form: empty for none and for the scheme's
// default; false when it is not a TCP port.
bool NormalPort(std::string_view digits, bool https, std::string& out) {
  out.clear();
  if (digits.empty()) return true;
  unsigned long value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return false;
  }
  if (value != (https ? 443u : 80u)) out = std::to_string(value);
  return true;
}

}  // namespace

// Builds the normal form of a parsed absolute URI whose syntax uriparser has normalised.
// Kept here, not in uriToString, because the scheme rules (port, empty path, no
// fragment) belong to http and https.
class TUrlBuilder {
 public:
  static TUrl Build(const UriUriA& uri) {
    TUrl url;
    const std::string_view scheme = RangeText(uri.scheme);
    if (scheme != "http" && scheme != "https") return url;
    const std::string_view host = RangeText(uri.hostText);
    if (host.empty()) return url;
    std::string port;
    if (!NormalPort(RangeText(uri.portText), scheme == "https", port)) return url;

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
    if (!port.empty()) {
      v += ':';
      v += port;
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
    return url;
  }

  // Resolves (when base is given) and normalises; the empty value when anything fails.
  static TUrl Make(const UriUriA* base, std::string_view link) {
    const std::string repaired = RepairLink(link, base != nullptr);
    TUri reference;
    if (!reference.Parse(repaired)) return {};
    if (base == nullptr && !HasRange(reference.Uri.scheme)) return {};
    TUri absolute;
    const UriUriA* target = &reference.Uri;
    if (base != nullptr) {
      // On failure uriparser frees what it built.
      if (uriAddBaseUriExA(&absolute.Uri, &reference.Uri, base, URI_RESOLVE_STRICTLY) != URI_SUCCESS) return {};
      absolute.Valid = true;
      target = &absolute.Uri;
    }
    // Normalising copies every part of the URI, so it runs only where something needs it.
    UriUriA* normal = const_cast<UriUriA*>(target);
    unsigned int needed = URI_NORMALIZED;
    if (uriNormalizeSyntaxMaskRequiredExA(normal, &needed) != URI_SUCCESS) return {};
    if (needed != URI_NORMALIZED && uriNormalizeSyntaxExA(normal, needed) != URI_SUCCESS) return {};
    return Build(*normal);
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
  if (Parsed == nullptr) return TUrl::FromText(link);
  return TUrlBuilder::Make(&Parsed->Uri, link);
}

TUrl ResolveUrl(std::string_view base, std::string_view link) { return TUrlResolver(base).Resolve(link); }
