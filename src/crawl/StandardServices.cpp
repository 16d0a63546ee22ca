/*
 * Sets a service only where none is given, so a caller can replace one and still get the others.
 */
#include "crawl/StandardServices.h"

#include "crawl/CrawlEngine.h"
#include "crawl/CurlHttpCli.h"

void FillStandardServices(TCrawlServices& services) {
  if (!services.MakeClient) services.MakeClient = CurlHttpClientFactory();
  if (!services.Clock) services.Clock = CurrentTickCount;
  if (!services.MakeReader) services.MakeReader = [] { return MakeThreadedPageReader(); };
}
