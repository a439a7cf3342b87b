#pragma once
// The web page's score store: the page's copy of the score file, with the browser's storage behind it
// (platform/web/web_storage.h), so that a save is the terminal's locked save across the site's tabs:
//   - the lock is the site's Web Lock (another tab's save is waited for; one not had in time makes
//     the save go on without it, from the tables this tab read);
//   - a load, and a save under the lock, first bring in a newer copy another tab has stored;
//   - a save writes the storage first, then the page's copy. When the storage refuses it or has not
//     finished it within a few seconds, the save fails with 61 at 5050 (the error screen of a full
//     disk); when another tab's save came first, with 70 at 5050. The page's copy stays as it was
//     either way. A copy without any write permission (made read-only by the page's tests) refuses
//     the save with 75 at 5000, as a read-only file does.
// Hiding or closing the page writes nothing.

#include "scores/score_store.h"

namespace zigzo::web {

class WebScoreStore : public ScoreStore {
  public:
    StoredScores load() override;
    void save(const Update& update) override;
};

} // namespace zigzo::web
