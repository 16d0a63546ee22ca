/*
 * Turns a page's charset label into an iconv name and converts bytes in that encoding to UTF-8.
 * EncodingForLabel looks the label up in a sorted table; the name it returns goes to SetEncoding,
 * which opens an iconv descriptor, and AppendUtf8 then converts piece by piece. A decoder without
 * a descriptor is a UTF-8 one, and that is also where it falls back when iconv refuses a name.
 * Handle and Name change together, so Encoding() tells what is really in use.
 */
#include "text/Charset.h"

#include <iconv.h>

#include <algorithm>
#include <iterator>
#include <cerrno>

#include "text/Utf8.h"

namespace {

// One table row: a label in small letters, as the lookup compares it, and the encoding to open for
// it. Several labels may share an encoding.
struct TLabel {
  std::string_view Label;
  std::string_view Encoding;  // iconv name
};

// The WHATWG labels of the encodings iconv reads, sorted by label. The iconv names chosen
// are the supersets browsers decode with (GB18030 for GBK, CP932 for Shift_JIS, CP949 for
// EUC-KR, BIG5-HKSCS for Big5).
constexpr TLabel Labels[] = {
    {"866", "IBM866"},
    {"ansi_x3.4-1968", "WINDOWS-1252"},
    {"arabic", "ISO-8859-6"},
    {"ascii", "WINDOWS-1252"},
    {"asmo-708", "ISO-8859-6"},
    {"big5", "BIG5-HKSCS"},
    {"big5-hkscs", "BIG5-HKSCS"},
    {"chinese", "GB18030"},
    {"cn-big5", "BIG5-HKSCS"},
    {"cp1250", "WINDOWS-1250"},
    {"cp1251", "WINDOWS-1251"},
    {"cp1252", "WINDOWS-1252"},
    {"cp1253", "WINDOWS-1253"},
    {"cp1254", "WINDOWS-1254"},
    {"cp1255", "WINDOWS-1255"},
    {"cp1256", "WINDOWS-1256"},
    {"cp1257", "WINDOWS-1257"},
    {"cp1258", "WINDOWS-1258"},
    {"cp819", "WINDOWS-1252"},
    {"cp866", "IBM866"},
    {"csbig5", "BIG5-HKSCS"},
    {"cseuckr", "CP949"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"csgb2312", "GB18030"},
    {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"csiso58gb231280", "GB18030"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csiso88598e", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8"},
    {"csisolatin1", "WINDOWS-1252"},
    {"csisolatin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "WINDOWS-1254"},
    {"csisolatin6", "ISO-8859-10"},
    {"csisolatin9", "ISO-8859-15"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"csisolatingreek", "ISO-8859-7"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"cskoi8r", "KOI8-R"},
    {"csksc56011987", "CP949"},
    {"csmacintosh", "MACINTOSH"},
    {"csshiftjis", "CP932"},
    {"csunicode", "UTF-16LE"},
    {"cyrillic", "ISO-8859-5"},
    {"dos-874", "CP874"},
    {"ecma-114", "ISO-8859-6"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "CP949"},
    {"gb18030", "GB18030"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gb_2312-80", "GB18030"},
    {"gbk", "GB18030"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"hebrew", "ISO-8859-8"},
    {"ibm819", "WINDOWS-1252"},
    {"ibm866", "IBM866"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-8859-1", "WINDOWS-1252"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-11", "CP874"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-9", "WINDOWS-1254"},
    {"iso-ir-100", "WINDOWS-1252"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso-ir-148", "WINDOWS-1254"},
    {"iso-ir-149", "CP949"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso-ir-58", "GB18030"},
    {"iso8859-1", "WINDOWS-1252"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso8859-11", "CP874"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso8859-9", "WINDOWS-1254"},
    {"iso88591", "WINDOWS-1252"},
    {"iso885910", "ISO-8859-10"},
    {"iso885911", "CP874"},
    {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"},
    {"iso885915", "ISO-8859-15"},
    {"iso88592", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"},
    {"iso88594", "ISO-8859-4"},
    {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"},
    {"iso88597", "ISO-8859-7"},
    {"iso88598", "ISO-8859-8"},
    {"iso88599", "WINDOWS-1254"},
    {"iso_8859-1", "WINDOWS-1252"},
    {"iso_8859-15", "ISO-8859-15"},
    {"iso_8859-1:1987", "WINDOWS-1252"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"iso_8859-9", "WINDOWS-1254"},
    {"iso_8859-9:1989", "WINDOWS-1254"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"koi8_r", "KOI8-R"},
    {"korean", "CP949"},
    {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601-1989", "CP949"},
    {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"},
    {"l1", "WINDOWS-1252"},
    {"l2", "ISO-8859-2"},
    {"l3", "ISO-8859-3"},
    {"l4", "ISO-8859-4"},
    {"l5", "WINDOWS-1254"},
    {"l6", "ISO-8859-10"},
    {"l9", "ISO-8859-15"},
    {"latin1", "WINDOWS-1252"},
    {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},
    {"latin5", "WINDOWS-1254"},
    {"latin6", "ISO-8859-10"},
    {"logical", "ISO-8859-8"},
    {"mac", "MACINTOSH"},
    {"macintosh", "MACINTOSH"},
    {"ms932", "CP932"},
    {"ms_kanji", "CP932"},
    {"shift-jis", "CP932"},
    {"shift_jis", "CP932"},
    {"sjis", "CP932"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"tis-620", "CP874"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"us-ascii", "WINDOWS-1252"},
    {"utf-16", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"visual", "ISO-8859-8"},
    {"windows-1250", "WINDOWS-1250"},
    {"windows-1251", "WINDOWS-1251"},
    {"windows-1252", "WINDOWS-1252"},
    {"windows-1253", "WINDOWS-1253"},
    {"windows-1254", "WINDOWS-1254"},
    {"windows-1255", "WINDOWS-1255"},
    {"windows-1256", "WINDOWS-1256"},
    {"windows-1257", "WINDOWS-1257"},
    {"windows-1258", "WINDOWS-1258"},
    {"windows-31j", "CP932"},
    {"windows-874", "CP874"},
    {"windows-949", "CP949"},
    {"x-cp1250", "WINDOWS-1250"},
    {"x-cp1251", "WINDOWS-1251"},
    {"x-cp1252", "WINDOWS-1252"},
    {"x-cp1253", "WINDOWS-1253"},
    {"x-cp1254", "WINDOWS-1254"},
    {"x-cp1255", "WINDOWS-1255"},
    {"x-cp1256", "WINDOWS-1256"},
    {"x-cp1257", "WINDOWS-1257"},
    {"x-cp1258", "WINDOWS-1258"},
    {"x-euc-jp", "EUC-JP"},
    {"x-gbk", "GB18030"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"x-mac-roman", "MACINTOSH"},
    {"x-mac-ukrainian", "MAC-CYRILLIC"},
    {"x-sjis", "CP932"},
    {"x-unicode20utf8", "UTF-8"},
    {"x-x-big5", "BIG5-HKSCS"},
};

// The blanks are ASCII ones tested by hand, so the result does not depend on the C locale as
// isspace would.
bool IsLabelBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// U+FFFD as its three UTF-8 bytes.
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

}  // namespace

// Trims the label, folds it to small letters and searches the table: " ISO-8859-1 " becomes
// "iso-8859-1" and gives WINDOWS-1252. The result views a string literal, so it outlives the
// label.
std::string_view EncodingForLabel(std::string_view label) {
  while (!label.empty() && IsLabelBlank(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsLabelBlank(label.back())) label.remove_suffix(1);
  // The longest label in the table has 19 characters, so anything over 32 is refused before it is
  // copied. A longer label added to the table would need this limit raised.
  if (label.empty() || label.size() > 32) return {};
  std::string lower(label);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  // Binary search by byte value: a row added out of order can hide itself or its neighbours. In
  // this order '-' comes before the digits, then ':', '_' and the small letters.
  const auto it = std::lower_bound(std::begin(Labels), std::end(Labels), std::string_view(lower),
                                   [](const TLabel& l, std::string_view key) { return l.Label < key; });
  // lower_bound gives the first label not less than the key, which may be another one: "latin7"
  // lands on "logical" and must give nothing.
  if (it == std::end(Labels) || it->Label != lower) return {};
  return it->Encoding;
}

// Compares iconv names exactly, so it expects one from EncodingForLabel and not a page's label; a
// name it does not know counts as compatible. In UTF-16LE "<" is the bytes 3C 00, and in
// ISO-2022-JP the byte 3C can be half of a Japanese character.
bool IsAsciiCompatible(std::string_view encoding) {
  return encoding != "UTF-16LE" && encoding != "UTF-16BE" && encoding != "ISO-2022-JP";
}

TTextDecoder::~TTextDecoder() { Close(); }

// Can be called again without harm, since the handle is cleared. Name is left alone, so a caller
// that goes on using the decoder has to set it.
void TTextDecoder::Close() {
  if (Handle != nullptr) iconv_close(static_cast<iconv_t>(Handle));
  Handle = nullptr;
}

void TTextDecoder::SetEncoding(std::string_view encoding) {
  // The same encoding keeps its open descriptor, so calling this for each page costs little. A
  // name iconv refused is not remembered: Name is then UTF-8, and the next call tries to open it
  // again.
  if (encoding == Name) return;
  Close();
  // Set to UTF-8 before anything can fail, so that each early return below leaves a decoder whose
  // name and handle agree.
  Name = Utf8Encoding;
  if (encoding.empty() || encoding == Utf8Encoding) return;
  // iconv_open needs a closing NUL, which a string_view does not promise.
  const std::string name(encoding);
  const iconv_t handle = iconv_open("UTF-8", name.c_str());
  // iconv_open reports failure as -1, not null. Stored in Handle, that value would pass for an
  // open descriptor.
  if (handle == reinterpret_cast<iconv_t>(-1)) return;
  Handle = handle;
  Name = name;
}

void TTextDecoder::AppendUtf8(std::string& out, std::string_view bytes) {
  if (Handle == nullptr) {
    // UTF-8 needs no iconv, but its bytes still go through the repair, as a page may claim UTF-8
    // wrongly.
    AppendRepairedUtf8(out, bytes);
    return;
  }
  const iconv_t cd = static_cast<iconv_t>(Handle);
  // A call without input puts the descriptor back in its initial shift state; otherwise a piece
  // that ended in a Japanese mode of ISO-2022-JP would garble the next one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // iconv's parameter is not const, though it only reads the input.
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  // Counts the bytes of out that are real text, beginning with what the caller already had there;
  // the rest is scratch room. A byte of a single-byte set becomes at most three in UTF-8, so 100
  // bytes get 316.
  std::size_t used = out.size();
  // Room for the usual growth; more is made when iconv asks for it.
  out.resize(used + bytes.size() * 3 + 16);
  while (inLeft > 0) {
    // Taken afresh on each pass, because a resize may have moved the string's bytes.
    char* outPtr = out.data() + used;
    std::size_t outLeft = out.size() - used;
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // Also when it stops with an error, iconv has moved the pointers past what it converted, so
    // that part is kept and the input goes on from there.
    used = static_cast<std::size_t>(outPtr - out.data());
    if (result != static_cast<std::size_t>(-1)) break;
    // Only the output was full: no input is lost, and the next pass resumes at the same byte with
    // more room.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // A byte that does not convert, or a sequence cut off at the end: one U+FFFD for its
    // first byte, then on after it in the initial shift state.
    if (out.size() - used < Replacement.size()) out.resize(out.size() * 2 + Replacement.size());
    std::copy(Replacement.begin(), Replacement.end(), out.begin() + static_cast<std::ptrdiff_t>(used));
    used += Replacement.size();
    // Skipping one byte makes sure that the loop advances and ends. The UTF-16LE bytes 41 00 42
    // give "A", then stop at the lone 42, which becomes one U+FFFD: four bytes of output.
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Cuts off the unused scratch room, which would otherwise stay in the text as zero bytes.
  out.resize(used);
}
