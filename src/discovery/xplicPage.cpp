// Loading a page as received: its character set, then its text.

#include "discovery/xplic.h"
#include "text/Utf8.h"

void TkocHttpinterp::LoadPage(std::string_view bytes, std::string_view contentType) {
  const TUtf8Check check = CheckUtf8(bytes);
  Charset = DetectPageCharset(bytes, contentType, check.Valid);
  bytes.remove_prefix(Charset.BomLength);
  if (!IsAsciiCompatible(Charset.Encoding)) {
    // "<" and "&" are not single bytes here: the scan needs the page in UTF-8.
    Decoder.SetEncoding(Charset.Encoding);
    WholePage.clear();
    Decoder.AppendUtf8(WholePage, bytes);
    Recode = false;
    LoadBytes(WholePage);
    return;
  }
  Recode = Charset.Encoding == Utf8Encoding ? !check.Valid : !check.Ascii;
  if (Recode) Decoder.SetEncoding(Charset.Encoding);
  LoadBytes(bytes);
}
