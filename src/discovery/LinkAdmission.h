#pragma once
// Link admission: resolves a page's raw links (Url.h: one normal form, the one that is
// listed, queued and requested), tests each and collects the URLs of those that pass in
// admittedList; the crawl engine queues them at the page's depth plus one. The lists and
// settings belong to the crawl engine.

#include <memory>
#include <string>
#include <string_view>

#include "discovery/QueryStrip.h"
#include "discovery/UrlScope.h"
#include "text/StringLists.h"

// The extension template's default text: 51 extensions, one per line, each with CR LF.
extern const char* const DefaultSkipExtensionsText;

struct TAdmissionSettings {
  std::string StartingUrl;  // read at every same-site test
  TStringList MustContainList, MustNotContainList;
  bool MustContainAll = false, MustNotContainAll = false;
  int DepthLimit = 0;
  bool NoDepthLimit = false;
  // The webmaster's patterns (null: every URL is in scope) and the query parameters left
  // out of every link before it is tested (null: none). Never changed once shared.
  std::shared_ptr<const TUrlScope> Scope;
  std::shared_ptr<const TQueryStrip> StripQuery;
  // The links of a page marked nofollow (rel, meta robots, X-Robots-Tag) are not followed.
  bool RespectNofollow = false;
};

// baseHref: the href of the page's base element (TPageHandlers::BaseHref), empty when
// there is none; the links resolve against it once it is resolved against pageUrl.
void AdmitPageLinks(const TStringList& pageLinkList, std::string_view pageUrl, int pageDepth,
                    const TAdmissionSettings& settings, const TSortedStringList& visitedList,
                    const TSortedStringList& skipExtList, TSortedStringList& admittedList,
                    std::string_view baseHref = {}, TStringList* logoutSkipped = nullptr);
// The same, and candidateList gets each link's candidate (the URL it was tested as).
void AdmitPageLinks(const TStringList& pageLinkList, std::string_view pageUrl, int pageDepth,
                    const TAdmissionSettings& settings, const TSortedStringList& visitedList,
                    const TSortedStringList& skipExtList, TStringList& candidateList,
                    TSortedStringList& admittedList, std::string_view baseHref = {},
                    TStringList* logoutSkipped = nullptr);

// The two halves of AdmitPageLinks, for links resolved away from the crawl's lists: first
// candidateList gets, in page order, the candidate of each link that passes every test but
// the visited one (a candidate of links with the same repair key once); its strings are
// reused. Then the candidates not visited go into admittedList. Together they admit what
// AdmitPageLinks admits. logoutSkipped, when given, gets the candidates left alone because
// they log out (TUrlScope), in page order.
// FindLinkCandidates only reads settings and the skip extensions' lookups, so several threads
// may run it at once over the same ones while nothing changes them (the page readers do).
void FindLinkCandidates(const TStringList& pageLinkList, std::string_view pageUrl, int pageDepth,
                        const TAdmissionSettings& settings, TSortedStringLookup skipExtList,
                        TStringList& candidateList, std::string_view baseHref = {},
                        TStringList* logoutSkipped = nullptr);
void AdmitUnvisitedCandidates(const TStringList& candidateList, const TSortedStringList& visitedList,
                         TSortedStringList& admittedList);

bool HasSkippedExtension(const TSortedStringList& skipExtList, std::string_view url);
// Whether url's host is off the site of the starting URL's host (SameSite.h). A url that
// is no http or https URL is off every site.
bool IsOffSite(std::string_view startingUrl, std::string_view url);
bool IsExcludedSite(std::string_view url);
bool PassesUrlFilter(const TAdmissionSettings& settings, std::string_view url);
// 0 none, 1 some, 2 all of the list's items occur in url (case ignored).
int CountFilterMatches(const TStringList& list, std::string_view url);
