// Saved pages carry their pictures: a page downloaded from the application folder has each
// picture of the folder itself written into it, so that the saved file shows them anywhere.
#ifndef NIMBO_APPS_SERVE_SAVED_PAGE_H_
#define NIMBO_APPS_SERVE_SAVED_PAGE_H_

#include <filesystem>
#include <string>

namespace nimbo::app::serve {

// The page with each <img src=NAME> that names a picture file of the folder itself replaced by
// a data: URI. Other sources (paths, other hosts, files too large, unknown types) stay as
// written; the sizes are bounded. `folder` is canonical.
std::string InlineImages(const std::string& html, const std::filesystem::path& folder);

}  // namespace nimbo::app::serve

#endif  // NIMBO_APPS_SERVE_SAVED_PAGE_H_
