#pragma once
// Byte searches of the tokenizer, 16 bytes at a time where SSE2 is there (every x86-64),
// byte by byte otherwise. They never read outside [from, n).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xplic {

#if defined(__SSE2__)
inline unsigned Mask16(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
#endif

// Index of the first byte in t[from, n) that is a or b; n when none.
inline std::size_t FindEither(const char* t, std::size_t from, std::size_t n, char a, char b) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const unsigned m = Mask16(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
    if (m != 0) return i + static_cast<std::size_t>(__builtin_ctz(m));
  }
#endif
  for (; i < n; ++i) {
    if (t[i] == a || t[i] == b) return i;
  }
  return n;
}

// Index of the first byte in t[from, n) that is a, b or c; n when none.
inline std::size_t FindOneOf3(const char* t, std::size_t from, std::size_t n, char a, char b, char c) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const unsigned m = Mask16(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc)));
    if (m != 0) return i + static_cast<std::size_t>(__builtin_ctz(m));
  }
#endif
  for (; i < n; ++i) {
    if (t[i] == a || t[i] == b || t[i] == c) return i;
  }
  return n;
}

// Which conversion steps t[0, n) needs: decode when it holds a "&"; normalize when
// NormalizeSpaces would change it (a leading blank, a blank other than space, or two
// blanks in a row). readable (at least n) bytes may be read from t, so short tokens
// inside a longer text are checked as whole blocks.
inline void ConvertNeedsScan(const char* t, std::size_t n, std::size_t readable, bool& decode, bool& normalize) {
  decode = false;
  normalize = n > 0 && (t[0] == ' ' || t[0] == '\t' || t[0] == '\n' || t[0] == '\r');
  std::size_t i = 0;
  bool previousBlank = false;
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i < n && i + 16 <= readable && !(decode && normalize); i += 16) {
    const unsigned valid = n - i >= 16 ? 0xFFFFu : (1u << (n - i)) - 1;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    if ((Mask16(_mm_cmpeq_epi8(x, amp)) & valid) != 0) decode = true;
    const unsigned other =
        Mask16(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, lf)), _mm_cmpeq_epi8(x, cr))) &
        valid;
    const unsigned blanks = (other | Mask16(_mm_cmpeq_epi8(x, space))) & valid;
    if (other != 0 || (blanks & (blanks >> 1)) != 0 || (previousBlank && (blanks & 1) != 0)) normalize = true;
    previousBlank = (blanks & 0x8000) != 0;
  }
#endif
  for (; i < n && !(decode && normalize); ++i) {
    const char c = t[i];
    if (c == '&') {
      decode = true;
      previousBlank = false;
      continue;
    }
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank && (c != ' ' || previousBlank)) normalize = true;
    previousBlank = blank;
  }
}

// A quoted attribute value, read in one pass: where its closing quote is (n when there is
// none), the first "<" in it (n when none), whether it holds a "&" and whether
// NormalizeSpaces may change it. That last one errs on the safe side: it is true for a
// leading space, two spaces in a row or any code below 32, so it may ask for work that
// turns out to change nothing, but never skips work that would.
struct TQuotedValue {
  std::size_t Close;
  std::size_t FirstLt;
  bool HasAmp;
  bool NeedsNormalize;
};

inline TQuotedValue ScanQuotedValue(const char* t, std::size_t from, std::size_t n, char quote) {
  TQuotedValue v{n, n, false, false};
  std::size_t i = from;
  bool previousBlank = true;  // a blank right after the quote is a leading blank
#if defined(__SSE2__)
  const __m128i vq = _mm_set1_epi8(quote);
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i control = _mm_set1_epi8(31);
  unsigned carry = 1;  // bit 0: the byte before this block was a space (or the quote)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const unsigned quotes = Mask16(_mm_cmpeq_epi8(x, vq));
    const unsigned spaces = Mask16(_mm_cmpeq_epi8(x, space));
    const unsigned rare = Mask16(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(x, amp)),
                                              _mm_cmpeq_epi8(_mm_min_epu8(x, control), x)));
    // Only the bytes before the closing quote belong to the value.
    const unsigned valid = quotes != 0 ? (quotes & (0u - quotes)) - 1 : 0xFFFFu;
    // A space after a space (or after the opening quote) or a code below 32 needs work.
    if ((((spaces & ((spaces << 1) | carry)) | rare) & valid) != 0) {
      const unsigned special = rare & valid;
      if ((spaces & ((spaces << 1) | carry) & valid) != 0) v.NeedsNormalize = true;
      if (special != 0) {
        const unsigned lts = Mask16(_mm_cmpeq_epi8(x, lt)) & valid;
        if (lts != 0 && v.FirstLt == n) v.FirstLt = i + static_cast<std::size_t>(__builtin_ctz(lts));
        const unsigned amps = Mask16(_mm_cmpeq_epi8(x, amp)) & valid;
        if (amps != 0) v.HasAmp = true;
        if ((special & ~(lts | amps)) != 0) v.NeedsNormalize = true;
      }
    }
    if (quotes != 0) {
      v.Close = i + static_cast<std::size_t>(__builtin_ctz(quotes));
      return v;
    }
    carry = spaces >> 15;
  }
  previousBlank = carry != 0;
#endif
  for (; i < n; ++i) {
    const char c = t[i];
    if (c == quote) {
      v.Close = i;
      return v;
    }
    if (c == '<' && v.FirstLt == n) v.FirstLt = i;
    if (c == '&') v.HasAmp = true;
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank && (c != ' ' || previousBlank)) v.NeedsNormalize = true;
    if (static_cast<unsigned char>(c) < 32) v.NeedsNormalize = true;
    previousBlank = c == ' ';
  }
  return v;
}

// Index of the first place in t[from, n) where NormalizeSpaces has work: a TAB, LF or CR,
// or a space followed by a blank; n when none. Such a place always starts a run of blanks.
inline std::size_t FindIrregularBlank(const char* t, std::size_t from, std::size_t n) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const unsigned other =
        Mask16(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, lf)), _mm_cmpeq_epi8(x, cr)));
    const unsigned spaces = Mask16(_mm_cmpeq_epi8(x, space));
    unsigned irregular = other | (spaces & ((other | spaces) >> 1));
    if ((spaces & 0x8000) != 0 && i + 16 < n && blank(t[i + 16])) irregular |= 0x8000;
    if (irregular != 0) return i + static_cast<std::size_t>(__builtin_ctz(irregular));
  }
#endif
  for (; i < n; ++i) {
    if (t[i] == ' ') {
      if (i + 1 < n && blank(t[i + 1])) return i;
    } else if (blank(t[i])) {
      return i;
    }
  }
  return n;
}

}  // namespace xplic

namespace xplic {

// A text run from t[from]: End is the first "<" or ">" at or after from (n when none);
// FirstHigh the first byte before End with a code above 32 (End when none).
struct TTextRun {
  std::size_t End;
  std::size_t FirstHigh;
};

inline TTextRun ScanTextRun(const char* t, std::size_t from, std::size_t n) {
  std::size_t i = from;
  std::size_t firstHigh = n;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i low = _mm_set1_epi8(32);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const unsigned stops = Mask16(_mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(x, gt)));
    if (firstHigh == n) {
      const unsigned high = ~Mask16(_mm_cmpeq_epi8(_mm_min_epu8(x, low), x)) & 0xFFFFu;
      if (high != 0) firstHigh = i + static_cast<std::size_t>(__builtin_ctz(high));
    }
    if (stops != 0) {
      const std::size_t end = i + static_cast<std::size_t>(__builtin_ctz(stops));
      return {end, firstHigh < end ? firstHigh : end};
    }
  }
#endif
  for (; i < n; ++i) {
    const char c = t[i];
    if (c == '<' || c == '>') break;
    if (firstHigh == n && static_cast<unsigned char>(c) > 32) firstHigh = i;
  }
  return {i, firstHigh < i ? firstHigh : i};
}

// Copies n bytes; short copies inline, reading and writing only [s, s + n) and [d, d + n).
inline void CopyBytes(char* d, const char* s, std::size_t n) {
  if (n >= 16) {
    std::memcpy(d, s, n);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + n - 8, 8);
    std::memcpy(d, &head, 8);
    std::memcpy(d + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + n - 4, 4);
    std::memcpy(d, &head, 4);
    std::memcpy(d + n - 4, &tail, 4);
  } else if (n > 0) {
    d[0] = s[0];
    d[n - 1] = s[n - 1];
    if (n == 3) d[1] = s[1];
  }
}

// Index of the first c in t[from, n); n when none.
inline std::size_t FindByte(const char* t, std::size_t from, std::size_t n, char c) {
  if (from >= n) return n;
  const void* hit = std::memchr(t + from, c, n - from);
  return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - t) : n;
}

// Writes in[0, n) into out with every line end (CR, LF or CR LF) written as CR LF, and
// CR LF added when the last line has none; out ends up holding exactly that text. out's
// old bytes are overwritten, not cleared first, so a reused buffer is not filled twice.
inline void CopyWithCrLf(const char* in, std::size_t n, std::string& out) {
  // Room for the rest of the input, one line end and a 16-byte block of slack; grown, it
  // has room for one more line end per 8 bytes of the rest (pages have far fewer).
  auto ensure = [&out, n](std::size_t w, std::size_t i) {
    const std::size_t need = w + (n - i) + 2 + 16;
    if (out.size() >= need) return out.data();
    const std::size_t size = need + (n - i) / 8;
    if (size > out.capacity()) {
      // Exactly this much: the string's own growth would double the capacity, and a
      // large page's copy would take twice its size or more.
      std::string grown;
      grown.reserve(size);
      grown.assign(out.data(), w);
      out.swap(grown);
    }
    out.resize(size);
    return out.data();
  };
  std::size_t i = 0;
  std::size_t w = 0;
  char* o = ensure(0, 0);
  for (;;) {
    std::size_t lineEnd = n;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (;;) {
      if (i + 16 > n) {
        lineEnd = FindEither(in, i, n, '\r', '\n');
        std::memcpy(o + w, in + i, lineEnd - i);
        w += lineEnd - i;
        break;
      }
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      // The whole block is stored; only its bytes before a line end count.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w), x);
      const unsigned m = Mask16(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)));
      if (m != 0) {
        const std::size_t k = static_cast<std::size_t>(__builtin_ctz(m));
        lineEnd = i + k;
        w += k;
        break;
      }
      i += 16;
      w += 16;
    }
#else
    lineEnd = FindEither(in, i, n, '\r', '\n');
    std::memcpy(o + w, in + i, lineEnd - i);
    w += lineEnd - i;
#endif
    o[w++] = '\r';
    o[w++] = '\n';
    // At the top of the loop i < n, so a last line without a line end is never empty.
    if (lineEnd >= n) break;
    i = lineEnd + ((in[lineEnd] == '\r' && lineEnd + 1 < n && in[lineEnd + 1] == '\n') ? 2 : 1);
    if (i >= n) break;
    o = ensure(w, i);
  }
  out.resize(w);
}

}  // namespace xplic
