/*
 * Composes the text of the rendering notice from a finished or running engine: an optional note
 * first, then up to ten failure messages, one a line. The result is empty when there is nothing to
 * tell.
 */
#include "app/RenderingNotice.h"

#include <QStringList>
#include <algorithm>

#include "app/DisplayText.h"
#include "crawl/CrawlEngine.h"
#include "crawl/CrawlOutcome.h"

namespace {
// A notice stays readable: the failures beyond these are counted, not listed.
constexpr std::size_t ListedFailures = 10;
}  // namespace

QString RenderingDetails(const TCrawlEngine& engine) {
  const TCrawlCounts& counts = engine.Progress().Counts;
  QStringList lines;
  const std::string note =
      RenderingNote(counts, engine.CrawlRenderMode(), "auto in \"Render pages that need JavaScript\" (Settings)");
  if (!note.empty()) lines << DisplayText(note);
  const std::vector<std::string>& failures = engine.RenderMessages();
  const std::size_t shown = std::min(failures.size(), ListedFailures);
  for (std::size_t k = 0; k < shown; ++k) lines << DisplayText(failures[k]);
  // Reckoned from the counter, not the message list: 25 failed and 10 shown gives "and 15 more".
  if (counts.RenderFailed > shown)
    lines << QString("and %1 more render failures").arg(static_cast<qulonglong>(counts.RenderFailed - shown));
  return lines.join('\n');
}
