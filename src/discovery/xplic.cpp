// The tokenizer: content handling, token conversion and the scanning cycle.

#include "discovery/xplic.h"

#include <array>
#include <climits>
#include <cstring>

#include "discovery/xplicConvert.h"
#include "discovery/xplicScan.h"
#include "text/AsciiText.h"
#include "text/Utf8.h"

using xplic::IsBlank;

namespace {

// Character classes of the tag scan, one table lookup per byte.
enum : unsigned char { ClassBlank = 1, ClassGt = 2, ClassEq = 4, ClassAmp = 8, ClassLt = 16 };

constexpr std::array<unsigned char, 256> MakeClasses() {
  std::array<unsigned char, 256> classes{};
  classes['\t'] = classes['\n'] = classes['\r'] = classes[' '] = ClassBlank;
  classes['>'] = ClassGt;
  classes['='] = ClassEq;
  classes['&'] = ClassAmp;
  classes['<'] = ClassLt;
  return classes;
}
constexpr std::array<unsigned char, 256> Classes = MakeClasses();

// Tag names and unquoted values end at a blank or ">"; attribute names also at "=".
// "&" and "<" stop the scans too, to be noted on the way (see ScanToken).
constexpr unsigned char TagNameStops = ClassBlank | ClassGt | ClassAmp | ClassLt;
constexpr unsigned char AttributeNameStops = TagNameStops | ClassEq;

bool EqualsScript(std::string_view name) { return EqualsLowerAscii(name, "script"); }

int ToPosition(std::size_t index) {
  return index >= static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(index) + 1;
}

}  // namespace

TkocHttpinterp::TkocHttpinterp() {
  Attributes.reserve(200);
  SpareAttributes.reserve(200);
  EntityNames();
}

void TkocHttpinterp::SetContent(const TStringList& lines) {
  ++ContentGeneration;
  Recode = false;
  Lines = lines;
  LinesValid = true;
  Cached.clear();
  CacheValid = false;
}

const TStringList& TkocHttpinterp::Content() const {
  if (!LinesValid) {
    // Loaded text: every line end in it is CR LF and every line has one.
    Lines.clear();
    const std::string_view text = Cached;
    std::size_t begin = 0;
    while (begin < text.size()) {
      std::size_t end = text.find("\r\n", begin);
      if (end == std::string_view::npos) end = text.size();
      Lines.emplace_back(text.substr(begin, end - begin));
      begin = end + 2;
    }
    LinesValid = true;
  }
  return Lines;
}

void TkocHttpinterp::LoadContent(std::string_view bytes) {
  Recode = false;
  LoadBytes(bytes);
}

void TkocHttpinterp::LoadBytes(std::string_view bytes) {
  ++ContentGeneration;
  Lines.clear();
  LinesValid = false;
  CacheValid = true;

  // The text ends at the first NUL. Every line end (CR, LF or CR LF) becomes CR LF, and
  // a last line without one gets it.
  const std::size_t n = xplic::FindByte(bytes.data(), 0, bytes.size(), '\0');
  if (n == 0) {
    Cached.clear();
    return;
  }
  // Bytes that are the cached text itself would be overwritten while read.
  const char* own = Cached.data();
  if (bytes.data() < own + Cached.size() && own < bytes.data() + n) {
    const std::string copy(bytes.substr(0, n));
    xplic::CopyWithCrLf(copy.data(), n, Cached);
    return;
  }
  xplic::CopyWithCrLf(bytes.data(), n, Cached);
}

void TkocHttpinterp::BuildCache() const {
  std::size_t total = 0;
  for (const std::string& line : Lines) total += line.size() + 2;
  Cached.clear();
  Cached.reserve(total);
  for (const std::string& line : Lines) {
    Cached.append(line);
    Cached.append("\r\n", 2);
  }
  CacheValid = true;
}

void TkocHttpinterp::ReleaseContent(std::size_t keepBytes) {
  ++ContentGeneration;
  Lines.clear();
  LinesValid = true;
  CacheValid = true;
  for (std::string* buffer : {&Cached, &WholePage, &RecodeBuffer, &TextBuffer}) {
    buffer->clear();
    if (buffer->capacity() > keepBytes) std::string().swap(*buffer);
  }
}

const std::string& TkocHttpinterp::CachedText() const {
  if (!CacheValid) BuildCache();
  return Cached;
}

std::string_view TkocHttpinterp::ConvertView(std::string_view s, std::size_t readable, std::string& buf) const {
  bool decode = false;
  bool normalize = false;
  xplic::ConvertNeeds(s, readable, Translate, Normalize, decode, normalize);
  return ConvertView(s, decode, normalize, buf);
}

std::string_view TkocHttpinterp::ConvertView(std::string_view s, bool decode, bool normalize,
                                             std::string& buf) const {
  decode = decode && Translate;
  if (!decode && !(normalize && Normalize) && !NeedsRecode(s)) return s;
  buf.clear();
  AppendConverted(s, decode, normalize, buf);
  return buf;
}

bool TkocHttpinterp::NeedsRecode(std::string_view s) const { return Recode && !IsAscii(s); }

void TkocHttpinterp::AppendConverted(std::string_view s, bool decode, bool normalize, std::string& out,
                                     bool inAttribute) const {
  // The page's bytes become UTF-8 first; references then add UTF-8 of their own.
  if (NeedsRecode(s)) {
    RecodeBuffer.clear();
    Decoder.AppendUtf8(RecodeBuffer, s);
    s = RecodeBuffer;
  }
  decode = decode && Translate;
  // Decoding may produce blanks, so a decoded token is normalised whatever s held.
  normalize = Normalize && (normalize || decode);
  if (!decode && !normalize) {
    out.append(s);
    return;
  }
  if (!decode) {
    xplic::NormalizeAppend(s, out);
    return;
  }
  const std::size_t from = out.size();
  xplic::DecodeAppend(s, out, inAttribute);
  if (normalize) xplic::NormalizeInPlace(out, from);
}

std::string TkocHttpinterp::ConvertToken(std::string_view s) const {
  std::string buf;
  const std::string_view converted = ConvertView(s, s.size(), buf);
  if (converted.data() == buf.data()) return buf;
  return std::string(converted);
}

void TTagNameSet::Add(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = ToLowerAscii(c);
  All = false;
  for (const std::string& known : Names) {
    if (known == lower) return;
  }
  Names.push_back(std::move(lower));
  Lengths |= LengthBit(name.size());
  FirstLetters |= FirstBit(name);
}

void TTagNameSet::Clear() {
  Names.clear();
  Lengths = 0;
  FirstLetters = 0;
  All = true;
}

bool TTagNameSet::Listed(std::string_view name) const {
  for (const std::string& known : Names) {
    if (EqualsLowerAscii(name, known)) return true;
  }
  return false;
}

void TkocHttpinterp::ReadTextAfter(std::string_view tagName) {
  TextTags.Add(tagName);
  TextWanted = TextTags.Contains("");
}

void TkocHttpinterp::ReadAllText() {
  TextTags.Clear();
  TextWanted = true;
}

void TkocHttpinterp::RecycleAttributes() {
  for (std::string& entry : Attributes) SpareAttributes.push_back(std::move(entry));
  Attributes.clear();
}

// One Execute: the scanning cycles over the cached text. Indexes are 0-based here;
// positions reported to OnError are 1-based, the end of the text being n + 1.
class TTokenScan {
 public:
  TTokenScan(TkocHttpinterp& owner, std::string_view text)
      : Owner(owner), T(text.data()), N(text.size()), Generation(owner.ContentGeneration) {}

  void Run() {
    while (P < N) {
      const std::size_t before = P;
      const TState stateBefore = State;
      Error = THtmlError::None;
      if (State == TState::Script) {
        ScriptCycle();
      } else if (T[P] == '<') {
        TagCycle();
      } else {
        TextCycle();
      }
      if (Stopped) return;
      if (Error != THtmlError::None && Owner.OnError) {
        bool abort = false;
        Owner.OnError(Owner, Error, ErrorPosition, abort);
        if (abort || Owner.ContentGeneration != Generation) return;
      }
      // Every cycle advances or changes the state; should one ever do neither, step on.
      if (P <= before && State == stateBefore) P = before + 1;
    }
  }

 private:
  enum class TState { Normal, Script, ScriptComment };

  void Fail(THtmlError code, std::size_t index) {
    Error = code;
    ErrorPosition = ToPosition(index);
  }
  // The errors of a text that has ended.
  void FailAtEnd(THtmlError code) {
    P = N;
    Fail(code, N);
  }

  bool Fire(const TkocHttpinterp::ThttprecenOccur& event, std::string_view token) {
    if (!event) return true;
    event(Owner, token);
    if (Owner.ContentGeneration != Generation) Stopped = true;
    return !Stopped;
  }

  // The loops below run on a local copy of P: a byte read may alias the member, so
  // advancing the member itself would store it on every byte.
  bool SkipBlanks() {
    P = SkipBlanksFrom(P);
    return P < N;
  }
  // The text is a std::string's, so T[N] is a NUL, which stops the loop.
  std::size_t SkipBlanksFrom(std::size_t p) const {
    while (Classes[static_cast<unsigned char>(T[p])] == ClassBlank) ++p;
    return p;
  }
  // Advances p to the first stop character other than "&" and "<", noting whether the
  // token holds a "&" and where the tag's first "<" is. Every stop set holds CR, and the
  // text ends with CR LF, so the inner loop needs no bound: it stops at the final CR at
  // the latest. The result is N or more at the end of the text.
  std::size_t ScanToken(std::size_t p, unsigned char stops, bool& amp, std::size_t& firstLt) const {
    for (;;) {
      unsigned char c;
      while (((c = Classes[static_cast<unsigned char>(T[p])]) & stops) == 0) ++p;
      if (p >= N) return p;
      if (c == ClassAmp) {
        amp = true;
      } else if (c == ClassLt) {
        if (firstLt == N) firstLt = p;
      } else {
        return p;
      }
      ++p;
    }
  }
  // The text from index begin on, length characters; both lie inside the text.
  std::string_view Piece(std::size_t begin, std::size_t length) const { return std::string_view(T + begin, length); }
  // Bytes that may be read from the start of a token to the end of the text.
  std::size_t Readable(std::string_view token) const { return N - static_cast<std::size_t>(token.data() - T); }

  std::size_t Find(char c, std::size_t from) const {
    if (from >= N) return N;
    const void* hit = std::memchr(T + from, c, N - from);
    return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - T) : N;
  }
  void SkipOneLineEnd() {
    if (P < N && T[P] == '\r') {
      ++P;
      if (P < N && T[P] == '\n') ++P;
    }
  }

  void TagCycle() {
    const std::size_t s = P;
    std::size_t p = s + 1;
    if (N - p >= 3 && T[p] == '!' && T[p + 1] == '-' && T[p + 2] == '-') {
      P = p;
      CommentCycle(s);
      return;
    }
    p = SkipBlanksFrom(p);
    if (p >= N) return FailAtEnd(THtmlError::UnclosedTag);
    std::size_t firstLt = N;
    const bool declaration = T[p] == '!';
    std::string_view token;
    std::string_view name;
    bool tokenHasAmp = false;
    Used = 0;
    if (declaration) {
      const std::size_t begin = ++p;
      p = Find('>', begin);
      if (p >= N) return FailAtEnd(THtmlError::UnclosedTag);
      token = Piece(begin, p - begin);
      if (const void* lt = std::memchr(token.data(), '<', token.size())) {
        firstLt = static_cast<std::size_t>(static_cast<const char*>(lt) - T);
      }
    } else {
      const std::size_t begin = p;
      p = ScanToken(p, TagNameStops, tokenHasAmp, firstLt);
      if (p >= N) return FailAtEnd(THtmlError::UnclosedTag);
      token = Piece(begin, p - begin);
      if (Owner.OnTag || Owner.SkipsRawText) {
        // A tag name holds no blanks, so only decoding can change it. It is converted
        // first, as the attribute filter needs it.
        name = (tokenHasAmp && Owner.Translate) || Owner.Recode
                   ? Owner.ConvertView(token, tokenHasAmp, false, Owner.NameBuffer)
                   : token;
      }
      if (!token.empty()) {
        p = Owner.OnTag && Owner.ReadsAttributesOf(name) ? ScanAttributes<true>(p, firstLt)
                                                         : ScanAttributes<false>(p, firstLt);
        if (p >= N) return FailAtEnd(THtmlError::UnclosedTag);
      }
      if (EqualsScript(token)) State = TState::Script;
      if (Owner.SkipsRawText) Owner.RawTextWanted = !Owner.RawSkipTags.Contains(name);
    }
    P = p;
    // The stop character at p is ">" or "=", and the scans above noted every other "<".
    if (firstLt != N) {
      Fail(THtmlError::LessThanInTag, firstLt);
      return;
    }
    if (!Fire(Owner.OnBlock, Piece(s, p - s + 1))) return;
    if (declaration) {
      if (Owner.OnDTDTag && !Fire(Owner.OnDTDTag, Owner.ConvertView(token, Readable(token), Owner.TextBuffer))) return;
    } else if (Owner.OnTag) {
      // A tag without attributes gets a list that is always empty, so the strings of
      // the shared list stay where they are for the next tag that has some.
      if (Used != 0) TrimAttributeList();
      const TStringList& attributes = Used != 0 ? Owner.Attributes : Owner.NoAttributes;
      Owner.TextWanted = Owner.ReadsTextAfter(name);
      Owner.OnTag(Owner, name, attributes);
      if (Owner.ContentGeneration != Generation) {
        Stopped = true;
        return;
      }
    }
    ++P;
    SkipOneLineEnd();
  }

  // The next entry of the attribute list. The list keeps its strings from tag to tag
  // (the surplus waits in the spare pool), so their buffers are reused.
  std::string& NextEntry() {
    TStringList& list = Owner.Attributes;
    if (Used == list.size()) {
      TStringList& spare = Owner.SpareAttributes;
      if (spare.empty()) {
        list.emplace_back();
      } else {
        list.push_back(std::move(spare.back()));
        spare.pop_back();
      }
    }
    return list[Used++];
  }
  // Leaves exactly this tag's entries in the list.
  void TrimAttributeList() {
    TStringList& list = Owner.Attributes;
    while (list.size() > Used) {
      Owner.SpareAttributes.push_back(std::move(list.back()));
      list.pop_back();
    }
  }

  // Appends the converted "name=value" entry to the attribute list.
  void AddAttribute(std::string_view name, bool nameHasAmp, std::string_view value, bool valueHasAmp,
                    bool valueNeedsNormalize) {
    std::string& entry = NextEntry();
    const bool translate = Owner.Translate;
    const bool valueNormalize = valueNeedsNormalize && Owner.Normalize;
    if (!(translate && (nameHasAmp || valueHasAmp)) && !valueNormalize && !Owner.Recode) {
      // Written in place: shrinking a string only sets its length, so most entries
      // (which reuse the string of an earlier tag) cost no library call.
      const std::size_t total = name.size() + 1 + value.size();
      entry.resize(total);
      char* out = entry.data();
      xplic::CopyBytes(out, name.data(), name.size());
      out[name.size()] = '=';
      xplic::CopyBytes(out + name.size() + 1, value.data(), value.size());
      return;
    }
    entry.clear();
    Owner.AppendConverted(name, nameHasAmp, false, entry);
    entry.push_back('=');
    Owner.AppendConverted(value, valueHasAmp, valueNormalize, entry, true);
  }

  // Scans the attributes of a tag from p, adding them to the list when Build; returns
  // where they end (">" or "=", or N or more when the text ends among them). Without Build
  // a quoted value is only searched for its end and a "<"; the scan is the same otherwise.
  template <bool Build>
  std::size_t ScanAttributes(std::size_t p, std::size_t& firstLt) {
    while (T[p] != '>') {
      p = SkipBlanksFrom(p);
      if (p >= N) return N;
      const std::size_t nameBegin = p;
      bool nameHasAmp = false;
      p = ScanToken(p, AttributeNameStops, nameHasAmp, firstLt);
      if (p >= N) return N;
      if (p == nameBegin) return p;
      [[maybe_unused]] const std::string_view name = Piece(nameBegin, p - nameBegin);
      p = SkipBlanksFrom(p);
      if (p >= N) return N;
      if (T[p] != '=') continue;
      p = SkipBlanksFrom(p + 1);
      if (p >= N) return N;
      const char quote = T[p];
      if (quote == '"' || quote == '\'') {
        // Names and unquoted values hold no blanks; a quoted value may.
        if constexpr (Build) {
          const xplic::TQuotedValue quoted = xplic::ScanQuotedValue(T, p + 1, N, quote);
          if (quoted.Close >= N) return N;
          if (firstLt == N) firstLt = quoted.FirstLt;
          AddAttribute(name, nameHasAmp, Piece(p + 1, quoted.Close - p - 1), quoted.HasAmp,
                       quoted.NeedsNormalize);
          p = quoted.Close + 1;
        } else {
          for (;;) {
            p = xplic::FindEither(T, p + 1, N, quote, '<');
            if (p >= N) return N;
            if (T[p] == quote) break;
            if (firstLt == N) firstLt = p;
          }
          ++p;
        }
      } else {
        const std::size_t valueBegin = p;
        bool valueHasAmp = false;
        p = ScanToken(p, TagNameStops, valueHasAmp, firstLt);
        if (p >= N) return N;
        if constexpr (Build) AddAttribute(name, nameHasAmp, Piece(valueBegin, p - valueBegin), valueHasAmp, false);
      }
    }
    return p;
  }

  // The next "--" at or after from, or N.
  std::size_t FindDashes(std::size_t from) const {
    for (;;) {
      const std::size_t q = Find('-', from);
      if (q + 1 >= N) return N;
      if (T[q + 1] == '-') return q;
      from = q + 1;
    }
  }

  // s is the "<" of "<!--"; P rests on the "!".
  void CommentCycle(std::size_t s) {
    P += 3;
    const std::size_t bodyBegin = P;
    std::size_t bodyEnd = P;
    for (;;) {
      const std::size_t dashes = FindDashes(P);
      if (dashes >= N) return FailAtEnd(THtmlError::UnclosedComment);
      bodyEnd = dashes;
      P = dashes;
      std::size_t p = P;
      while (p + 1 < N && T[p] == '-') ++p;
      P = p;
      if (!SkipBlanks()) return FailAtEnd(THtmlError::UnclosedTag);
      if (T[P] == '>') break;
    }
    if (!Fire(Owner.OnBlock, Piece(s, P - s + 1))) return;
    const std::string_view body = Piece(bodyBegin, bodyEnd - bodyBegin);
    if (!Fire(State == TState::Normal ? Owner.OnComment : Owner.OnScript, body)) return;
    State = TState::Normal;
    ++P;
    SkipOneLineEnd();
  }

  // The raw run from s to P, for OnRawText; false when a handler stopped the scan.
  bool GiveRawText(std::size_t s) {
    return !Owner.OnRawText || !Owner.RawTextWanted || P <= s || Fire(Owner.OnRawText, Piece(s, P - s));
  }

  void TextCycle() {
    const std::size_t s = P;
    if (!Owner.OnBlock && !(Owner.OnText && Owner.TextWanted)) {
      // Nobody takes this run: only where it ends matters.
      P = xplic::FindEither(T, s, N, '<', '>');
      if (P < N && T[P] == '>') {
        Fail(THtmlError::StrayGreaterThan, P);
        P = Find('<', P + 1);
      }
      GiveRawText(s);
      return;
    }
    const xplic::TTextRun scanned = xplic::ScanTextRun(T, s, N);
    P = scanned.End;
    if (P < N && T[P] == '>') {
      Fail(THtmlError::StrayGreaterThan, P);
      P = Find('<', P + 1);
      GiveRawText(s);
      return;
    }
    if (!GiveRawText(s)) return;
    std::string_view run = Piece(s, P - s);
    if (run.size() >= 2 && run[run.size() - 2] == '\r' && run.back() == '\n') {
      run.remove_suffix(2);
    } else if (!run.empty() && (run.back() == '\n' || run.back() == '\r')) {
      run.remove_suffix(1);
    }
    if (run.empty()) return;
    if (!Fire(Owner.OnBlock, run)) return;
    // Trimmed: from the first byte above 32 to the last one; a run of low codes only is
    // empty once trimmed.
    if (!Owner.OnText || !Owner.TextWanted || scanned.FirstHigh >= P) return;
    std::size_t end = P;
    while (static_cast<unsigned char>(T[end - 1]) <= 32) --end;
    const std::string_view trimmed = Piece(scanned.FirstHigh, end - scanned.FirstHigh);
    const std::string_view text = Owner.ConvertView(trimmed, Readable(trimmed), Owner.TextBuffer);
    if (!text.empty()) Fire(Owner.OnText, text);
  }

  // The position of the next exact "</script>" (case ignored) at or after from, or N.
  std::size_t FindScriptEnd(std::size_t from) const {
    for (;;) {
      const std::size_t q = Find('<', from);
      if (q >= N || N - q < 9) return N;
      if (EqualsLowerAscii(std::string_view(T + q + 1, 8), "/script>")) return q;
      from = q + 1;
    }
  }

  void ScriptCycle() {
    const std::size_t r = P;
    if (!SkipBlanks()) return FailAtEnd(THtmlError::UnclosedScript);
    if (N - P >= 4 && std::memcmp(T + P, "<!--", 4) == 0) {
      State = TState::ScriptComment;
      return;
    }
    P = r;
    const std::size_t end = FindScriptEnd(P);
    if (end >= N) return FailAtEnd(THtmlError::UnclosedScript);
    const std::string_view script = Piece(r, end - r);
    if (!Fire(Owner.OnBlock, script)) return;
    if (!Fire(Owner.OnScript, script)) return;
    P = end;
    State = TState::Normal;
  }

  TkocHttpinterp& Owner;
  const char* const T;
  const std::size_t N;
  const unsigned Generation;
  std::size_t P = 0;
  TState State = TState::Normal;
  THtmlError Error = THtmlError::None;
  int ErrorPosition = 0;
  bool Stopped = false;
  // How many entries of the attribute list belong to the tag being scanned.
  std::size_t Used = 0;
};

void TkocHttpinterp::Execute() {
  // A handler that calls Execute again would scan the text the outer call is reading.
  if (Running) return;
  if (!CacheValid) BuildCache();
  // The scan relies on the text ending with CR LF, as every built text does.
  if (!Cached.empty() && (Cached.size() < 2 || Cached.compare(Cached.size() - 2, 2, "\r\n") != 0)) return;
  struct TRunningGuard {
    TkocHttpinterp& Owner;
    ~TRunningGuard() {
      Owner.RecycleAttributes();
      Owner.Running = false;
    }
  } guard{*this};
  Running = true;
  RawTextWanted = true;  // a style sheet left open ends with its page
  TTokenScan(*this, Cached).Run();
}
