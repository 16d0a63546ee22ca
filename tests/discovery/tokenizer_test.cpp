// Scanning: which pieces a page gives, in which order, and the errors with their positions.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/xplic.h"
#include "text/StrMan.h"

namespace {

using Events = std::vector<std::string>;

struct TEventRecorder {
  std::vector<std::string> Events;
  bool RecordBlocks = false;
  // Sets abort on the error with this code; 0: never.
  int AbortOnError = 0;

  void Wire(TkocHttpinterp& parser, bool withErrorHandler = true) {
    parser.OnTag = [this](TkocHttpinterp&, std::string_view tag, const TStringList& attributes) {
      std::string e = "Tag:" + std::string(tag) + "[";
      for (std::size_t i = 0; i < attributes.size(); ++i) e += (i ? "," : "") + attributes[i];
      Events.push_back(e + "]");
    };
    parser.OnText = [this](TkocHttpinterp&, std::string_view t) { Events.push_back("Text:" + std::string(t)); };
    parser.OnComment = [this](TkocHttpinterp&, std::string_view t) {
      Events.push_back("Comment:" + std::string(t));
    };
    parser.OnScript = [this](TkocHttpinterp&, std::string_view t) { Events.push_back("Script:" + std::string(t)); };
    parser.OnDTDTag = [this](TkocHttpinterp&, std::string_view t) { Events.push_back("DTD:" + std::string(t)); };
    parser.OnBlock = [this](TkocHttpinterp&, std::string_view t) {
      if (RecordBlocks) Events.push_back("Block:" + std::string(t));
    };
    if (withErrorHandler) {
      parser.OnError = [this](TkocHttpinterp&, THtmlError error, int pos, bool& abort) {
        const int code = static_cast<int>(error);
        Events.push_back("Error:" + std::to_string(code) + "@" + std::to_string(pos));
        if (code == AbortOnError) abort = true;
      };
    }
  }
};

// Loads the page, runs the tokenizer with every event recorded and returns the events.
// attributeTags: when not empty, the only tags whose attributes OnTag is given.
inline std::vector<std::string> Tokenize(std::string_view page, bool translate = true, bool normalize = true,
                                         std::initializer_list<std::string_view> attributeTags = {}) {
  TkocHttpinterp parser;
  parser.Translate = translate;
  parser.Normalize = normalize;
  for (const std::string_view tag : attributeTags) parser.ReadAttributesOf(tag);
  TEventRecorder recorder;
  recorder.Wire(parser);
  parser.LoadContent(page);
  parser.Execute();
  return recorder.Events;
}

// The events of a page with every tag's attributes, the lists of tags other than "a" and
// "META" emptied: what a tokenizer that reads only those two tags' attributes must report.
inline Events WithAttributesOfAAndMetaOnly(Events events) {
  for (std::string& e : events) {
    if (e.rfind("Tag:", 0) != 0) continue;
    const std::size_t open = e.find('[', 4);
    const std::string name = e.substr(4, open - 4);
    if (name != "a" && name != "A" && name != "meta" && name != "Meta" && name != "META") e = "Tag:" + name + "[]";
  }
  return events;
}

struct TPageCase {
  const char* Page;
  Events Expected;
};

class TokenizerPieces : public ::testing::TestWithParam<TPageCase> {};

TEST_P(TokenizerPieces, ReportsPiecesAndErrors) {
  EXPECT_EQ(Tokenize(GetParam().Page), GetParam().Expected) << "page: " << GetParam().Page;
}

// Tags whose attributes nobody reads are passed over by a lighter scan: every event but
// their lists stays the same.
TEST_P(TokenizerPieces, NamedTagsOnlyGetAttributesAndAllElseStays) {
  const char* page = GetParam().Page;
  EXPECT_EQ(Tokenize(page, true, true, {"a", "Meta"}), WithAttributesOfAAndMetaOnly(GetParam().Expected))
      << "page: " << page;
}

// Pages are loaded as received bytes, so the tokenizer sees them with a final CR LF:
// the end of the text n + 1 is the page length plus 3.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TokenizerPieces,
    ::testing::Values(
        TPageCase{"", {}},
        TPageCase{"<A HREF='x.html' Class=nav>", {"Tag:A[HREF=x.html,Class=nav]"}},
        TPageCase{"<input disabled name=q>", {"Tag:input[name=q]"}},
        TPageCase{"<a href=>", {"Tag:a[href=]"}},
        TPageCase{"<a href=x/>", {"Tag:a[href=x/]"}},
        TPageCase{"<a href = \"say 'hi'\"title='x'>", {"Tag:a[href=say 'hi',title=x]"}},
        TPageCase{"<a href='line\r\none > two'>", {"Tag:a[href=line one > two]"}},
        TPageCase{"<br/>", {"Tag:br/[]"}},
        TPageCase{"<br />", {"Tag:br[]"}},
        TPageCase{"</a>", {"Tag:/a[]"}},
        TPageCase{"<>", {"Tag:[]"}},
        TPageCase{"< p\tid=1>", {"Tag:p[id=1]"}},
        TPageCase{"<a =x>", {"Tag:a[]", "Error:5@6"}},
        TPageCase{"<!-- a -- b --->", {"Comment: a -- b "}},
        TPageCase{"<!-- <a href=x> -->t", {"Comment: <a href=x> ", "Text:t"}},
        TPageCase{"<!---->", {"Comment:"}},
        TPageCase{"<!-- never closed", {"Error:2@20"}},
        TPageCase{"<!-- x -- y", {"Error:2@14"}},
        TPageCase{"<!-- x --   ", {"Error:1@15"}},
        TPageCase{"<script>if (a<b) go();</script>",
                  {"Tag:script[]", "Script:if (a<b) go();", "Tag:/script[]"}},
        TPageCase{"<script></script>", {"Tag:script[]", "Script:", "Tag:/script[]"}},
        TPageCase{"<SCRIPT>x</script >", {"Tag:SCRIPT[]", "Error:6@22"}},
        TPageCase{"<script>  ", {"Tag:script[]", "Error:6@13"}},
        TPageCase{"<Script type=x>a</SCRIPT><b>", {"Tag:Script[type=x]", "Script:a", "Tag:/SCRIPT[]", "Tag:b[]"}},
        // A script that opens with a comment: the comment is the script, the rest is markup.
        TPageCase{"<script> <!-- if (a</script>) --> x</script>",
                  {"Tag:script[]", "Script: if (a</script>) ", "Text:x", "Tag:/script[]"}},
        // A script tag rejected by error 4 still switches to script text.
        TPageCase{"<script a='<'>x</script>", {"Error:4@12", "Script:>x", "Tag:/script[]"}},
        TPageCase{"<!DOCTYPE html>", {"DTD:DOCTYPE html"}},
        TPageCase{"<!DOCTYPE  html &amp;>", {"DTD:DOCTYPE html &"}},
        TPageCase{"< !x>", {"DTD:x"}},
        TPageCase{"a > b", {"Error:5@3"}},
        TPageCase{"<a title='x<y' href=z>t</a>", {"Error:4@12", "Error:5@22", "Tag:/a[]"}},
        TPageCase{"a < b c>d", {"Text:a", "Tag:b[]", "Text:d"}},
        TPageCase{"a < b <i>x", {"Text:a", "Error:4@7", "Error:5@9"}},
        TPageCase{"  \r\nHello\r\n   World\r\n", {"Text:Hello World"}},
        TPageCase{"<p>x &amp; y&#32;</p>", {"Tag:p[]", "Text:x & y ", "Tag:/p[]"}},
        TPageCase{"<p>&#32;</p>", {"Tag:p[]", "Tag:/p[]"}},
        TPageCase{"<a href='a.php?x=1&amp;y=2' title=' A  B '>", {"Tag:a[href=a.php?x=1&y=2,title=A B ]"}},
        TPageCase{"<t&#65;g x&amp;=1>", {"Tag:tAg[x&=1]"}},
        // Text ends inside a tag: error 1 at n + 1.
        TPageCase{"<", {"Error:1@4"}},
        TPageCase{"<a", {"Error:1@5"}},
        TPageCase{"<a href=x", {"Error:1@12"}},
        TPageCase{"<a href='x>y", {"Error:1@15"}},
        TPageCase{"<a href", {"Error:1@10"}},
        TPageCase{"<a href=", {"Error:1@11"}},
        TPageCase{"<!DOCTYPE", {"Error:1@12"}},
        TPageCase{"ok<a href='x'", {"Text:ok", "Error:1@16"}}));

TEST(Tokenizer, SkippedAttributesEndTheTagWhereReadOnesDo) {
  // Quotes, "=" and "<" in every place the attribute scan treats apart; "&#97;" names an
  // "a" tag once decoded, so its attributes are read.
  const char* pages[] = {
      "<p title='a>b' id=1>x</p><a href=y>z</a>",
      "<p a = \"x\" b='y'c=d>t",
      "<p a= =b>t",
      "<p a=1 =x>t",
      "<p a=\"1\"=x>t",
      "<p \"a\" 'b'=c d\"=e\">t",
      "<p a=b\"c>t'>u",
      "<p a x=\"<\" b>t",
      "<p a<b=1 c='<'>t",
      "<p a='x\r\ny' b>t",
      "<p a='never closed>t",
      "<p a=\"x\">",
      "<p a=",
      "<p a =",
      "<p = >t",
      "<p\t\r\nclass=c\r\n>t",
      "<&#97; href=x>t",
      "<script type='a>b'>x<y</script><p>",
      "<META http-equiv=refresh content='0; url=x'><link rel=canonical href=c>",
  };
  // With the raw blocks, so that every boundary is compared too.
  const auto events = [](const char* page, bool translate, bool filtered) {
    TkocHttpinterp parser;
    parser.Translate = translate;
    if (filtered) {
      parser.ReadAttributesOf("a");
      parser.ReadAttributesOf("meta");
    }
    TEventRecorder recorder;
    recorder.RecordBlocks = true;
    recorder.Wire(parser);
    parser.LoadContent(page);
    parser.Execute();
    return recorder.Events;
  };
  for (const char* page : pages) {
    for (const bool translate : {true, false}) {
      EXPECT_EQ(events(page, translate, true), WithAttributesOfAAndMetaOnly(events(page, translate, false)))
          << "page: " << page;
    }
  }
  EXPECT_EQ(Tokenize("<&#97; href=x><b c=d>", true, true, {"a"}), (Events{"Tag:a[href=x]", "Tag:b[]"}));
  // Until a name is given, and after ReadAllAttributes, every tag gets its attributes.
  TkocHttpinterp parser;
  EXPECT_TRUE(parser.ReadsAttributesOf("p"));
  parser.ReadAttributesOf("LINK");
  EXPECT_TRUE(parser.ReadsAttributesOf("link"));
  EXPECT_TRUE(parser.ReadsAttributesOf("Link"));
  EXPECT_FALSE(parser.ReadsAttributesOf("p"));
  EXPECT_FALSE(parser.ReadsAttributesOf("lin"));
  EXPECT_FALSE(parser.ReadsAttributesOf("linkx"));
  // "/" and "o" share a first-letter bit; the names themselves still decide.
  parser.ReadAttributesOf("ol");
  EXPECT_TRUE(parser.ReadsAttributesOf("OL"));
  EXPECT_FALSE(parser.ReadsAttributesOf("/l"));
  EXPECT_FALSE(parser.ReadsAttributesOf(""));
  parser.ReadAllAttributes();
  EXPECT_TRUE(parser.ReadsAttributesOf("p"));
}

// The events with the texts dropped whose last tag before them (in this list; none: the
// name "") is not named "title" in any letter case. lastTag carries over between calls.
static Events WithTextsAfterTitleOnly(const Events& events, std::string& lastTag) {
  Events kept;
  for (const std::string& e : events) {
    if (e.rfind("Tag:", 0) == 0) lastTag = e.substr(4, e.find('[') - 4);
    std::string lower = lastTag;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (e.rfind("Text:", 0) == 0 && lower != "title") continue;
    kept.push_back(e);
  }
  return kept;
}

TEST(Tokenizer, TextAfterNamedTagsOnlyAndAllElseStays) {
  // Pages read one after the other by the same tokenizer: the last tag carries over.
  const char* pages[] = {
      "before<title>T &amp; t</title>after<TITLE>\r\n Two\r\n  lines </TITLE>",
      "<title>x<!-- c -->y<script>s</script>z<b title='<'>w",
      "<title>",
      "next page first &lt;<p>not<Tit&#108;e>decoded",
      "<title>a > b<title>&#32;<title/>c",
  };
  // With the raw blocks, and without them (as the crawl runs it: the runs nobody takes
  // are only passed over).
  for (const bool blocks : {true, false}) {
    TkocHttpinterp filtered;
    filtered.ReadTextAfter("Title");
    TEventRecorder filteredEvents;
    filteredEvents.RecordBlocks = blocks;
    filteredEvents.Wire(filtered);
    if (!blocks) filtered.OnBlock = nullptr;
    TkocHttpinterp reference;
    TEventRecorder referenceEvents;
    referenceEvents.RecordBlocks = blocks;
    referenceEvents.Wire(reference);
    std::string lastTag;
    for (const char* page : pages) {
      filteredEvents.Events.clear();
      referenceEvents.Events.clear();
      filtered.LoadContent(page);
      filtered.Execute();
      reference.LoadContent(page);
      reference.Execute();
      EXPECT_EQ(filteredEvents.Events, WithTextsAfterTitleOnly(referenceEvents.Events, lastTag))
          << "page: " << page;
    }
  }
  TkocHttpinterp filtered;
  filtered.ReadTextAfter("Title");
  TEventRecorder filteredEvents;
  filteredEvents.RecordBlocks = true;
  filteredEvents.Wire(filtered);
  EXPECT_TRUE(filtered.ReadsTextAfter("TITLE"));
  EXPECT_FALSE(filtered.ReadsTextAfter("p"));
  filtered.ReadAllText();
  EXPECT_TRUE(filtered.ReadsTextAfter("p"));
  filteredEvents.Events.clear();
  filtered.LoadContent("<p>x");
  filtered.Execute();
  EXPECT_EQ(filteredEvents.Events, (Events{"Block:<p>", "Tag:p[]", "Block:x", "Text:x"}));
}

TEST(Tokenizer, ReportsRawBlocksBeforeEachPieceAndSkipsOneLineEnd) {
  TkocHttpinterp parser;
  TEventRecorder recorder;
  recorder.RecordBlocks = true;
  recorder.Wire(parser);
  parser.LoadContent("<p class=x>Hi</p>\n<!-- c -->\n\n<!DOCTYPE d>text &amp;\n<script>s</script>");
  parser.Execute();
  const Events expected = {"Block:<p class=x>", "Tag:p[class=x]", "Block:Hi", "Text:Hi", "Block:</p>",
                           "Tag:/p[]", "Block:<!-- c -->", "Comment: c ", "Block:<!DOCTYPE d>",
                           "DTD:DOCTYPE d", "Block:text &amp;", "Text:text &", "Block:<script>",
                           "Tag:script[]", "Block:s", "Script:s", "Block:</script>", "Tag:/script[]"};
  EXPECT_EQ(recorder.Events, expected);
}

TEST(Tokenizer, ReportsErrorPositionsAcrossLines) {
  // Line ends count as CR LF whatever the page used: "x > y" starts at position 11, and
  // the whole run from "abc" on is dropped.
  EXPECT_EQ(Tokenize("<p>\nabc\nx > y\n<b>"), (Events{"Tag:p[]", "Error:5@13", "Tag:b[]"}));
  EXPECT_EQ(Tokenize("<p>\nab\n<i x='<'>"), (Events{"Tag:p[]", "Text:ab", "Error:4@16", "Error:5@18"}));
}

TEST(Tokenizer, ReusedAttributeListHoldsOnlyTheCurrentTag) {
  const std::string longValue(100, 'v');
  EXPECT_EQ(Tokenize("<a href='" + longValue + "' class=c id=i><b id=" + longValue + "><i><a x=1 y=2 z=3>"),
            (Events{"Tag:a[href=" + longValue + ",class=c,id=i]", "Tag:b[id=" + longValue + "]", "Tag:i[]",
                    "Tag:a[x=1,y=2,z=3]"}));
  TkocHttpinterp parser;
  parser.LoadContent("<a href=x>");
  std::size_t seen = 0;
  parser.OnTag = [&](TkocHttpinterp&, std::string_view, const TStringList& attributes) { seen = attributes.size(); };
  parser.Execute();
  EXPECT_EQ(seen, 1u);
}

TEST(Tokenizer, QuotedValuesAndTextsOfAnyLengthAndPlace) {
  // Values and texts are checked in blocks of bytes: put the characters that matter at
  // every place around block edges, in values and texts of many lengths.
  const char* inserts[] = {"  ", "\t", " ", "&amp;", "<", "\r\n", "\x01"};
  for (std::size_t pad = 0; pad < 17; pad += 4) {
    for (std::size_t at = 0; at < 36; ++at) {
      for (const char* insert : inserts) {
        const std::string value = std::string(at, 'v') + insert + std::string(35 - at, 'w') + " ";
        const bool lt = std::string_view(insert) == "<";
        const std::string text = std::string(at, 't') + (lt ? "" : insert) + "u";
        const std::string page = std::string(pad, ' ') + "<a title='" + value + "'>" + text + "</a>";
        Events expected;
        if (lt) {
          // The tag is rejected at the "<"; the run from its ">" on is dropped.
          expected = {"Error:4@" + std::to_string(pad + 11 + at), "Error:5@" + std::to_string(pad + 49), "Tag:/a[]"};
        } else {
          expected = {"Tag:a[title=" + NormalizeSpaces(DecodeEntities(value)) + "]",
                      "Text:" + NormalizeSpaces(DecodeEntities(TrimBlanks(text))), "Tag:/a[]"};
        }
        ASSERT_EQ(Tokenize(page), expected) << "page: " << page;
      }
    }
  }
}

TEST(Tokenizer, TranslateAndNormalizeOff) {
  const char* page = "<a href='&amp;  x'>  a &lt;\r\n  b  </a><!x &amp;>";
  EXPECT_EQ(Tokenize(page, false, true), (Events{"Tag:a[href=&amp; x]", "Text:a &lt; b", "Tag:/a[]", "DTD:x &amp;"}));
  EXPECT_EQ(Tokenize(page, true, false),
            (Events{"Tag:a[href=&  x]", "Text:a <\r\n  b", "Tag:/a[]", "DTD:x &"}));
  EXPECT_EQ(Tokenize(page, false, false),
            (Events{"Tag:a[href=&amp;  x]", "Text:a &lt;\r\n  b", "Tag:/a[]", "DTD:x &amp;"}));
}

TEST(Tokenizer, AbortFromOnErrorStopsAtOnce) {
  TkocHttpinterp parser;
  TEventRecorder recorder;
  recorder.AbortOnError = 5;
  recorder.Wire(parser);
  parser.LoadContent("<p>a > b<a href=x>c</a>");
  parser.Execute();
  EXPECT_EQ(recorder.Events, (Events{"Tag:p[]", "Error:5@6"}));

  // Errors with another code go on; a second Execute scans the same text again.
  recorder.Events.clear();
  recorder.AbortOnError = 4;
  parser.Execute();
  EXPECT_EQ(recorder.Events, (Events{"Tag:p[]", "Error:5@6", "Tag:a[href=x]", "Text:c", "Tag:/a[]"}));
}

TEST(Tokenizer, WithoutErrorHandlerReportsTheSamePieces) {
  const char* page = "a > b<a title='x<y' href=z>t</a><b>ok</b><!-- open";
  Events withHandler;
  for (const std::string& e : Tokenize(page)) {
    if (e.rfind("Error:", 0) != 0) withHandler.push_back(e);
  }
  TkocHttpinterp parser;
  TEventRecorder recorder;
  recorder.Wire(parser, false);
  parser.LoadContent(page);
  parser.Execute();
  EXPECT_EQ(recorder.Events, withHandler);
  EXPECT_EQ(withHandler, (Events{"Tag:/a[]", "Tag:b[]", "Text:ok", "Tag:/b[]"}));
}

TEST(Tokenizer, UnwiredEventsDoNotChangeWhatIsReported) {
  const char* page = "<a href=x>t &amp;</a><!-- c --><script>s</script><!d> > <p id=1><";
  Events tags;
  for (const std::string& e : Tokenize(page)) {
    if (e.rfind("Tag:", 0) == 0) tags.push_back(e);
  }
  TkocHttpinterp parser;
  TEventRecorder recorder;
  recorder.Wire(parser);
  parser.OnBlock = nullptr;
  parser.OnText = nullptr;
  parser.OnComment = nullptr;
  parser.OnScript = nullptr;
  parser.OnDTDTag = nullptr;
  parser.OnError = nullptr;
  parser.LoadContent(page);
  parser.Execute();
  EXPECT_EQ(recorder.Events, tags);
  EXPECT_EQ(tags, (Events{"Tag:a[href=x]", "Tag:/a[]", "Tag:script[]", "Tag:/script[]", "Tag:p[id=1]"}));
}

TEST(Tokenizer, HandlerThatChangesContentEndsTheScan) {
  TkocHttpinterp parser;
  Events events;
  parser.OnTag = [&](TkocHttpinterp& sender, std::string_view tag, const TStringList&) {
    events.emplace_back(tag);
    if (tag == "b") sender.LoadContent("<z>");
  };
  parser.LoadContent("<a><b><c>");
  parser.Execute();
  EXPECT_EQ(events, (Events{"a", "b"}));
  events.clear();
  parser.Execute();
  EXPECT_EQ(events, (Events{"z"}));
}

TEST(Tokenizer, NestedExecuteDoesNothing) {
  TkocHttpinterp parser;
  int tags = 0;
  parser.OnTag = [&](TkocHttpinterp& sender, std::string_view, const TStringList&) {
    ++tags;
    sender.Execute();
  };
  parser.LoadContent("<a><b>");
  parser.Execute();
  EXPECT_EQ(tags, 2);
}

}  // namespace
