#pragma once
// The services a crawl runs on unless it is given others: the libcurl client, the steady
// millisecond clock and the reader on threads of its own. The one place that picks the
// HTTP backend; the engine itself knows only the THttpClient interface.

struct TCrawlServices;

// Fills every service that `services` leaves empty.
void FillStandardServices(TCrawlServices& services);
