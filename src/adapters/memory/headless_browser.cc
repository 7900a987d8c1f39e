// nimbo::HeadlessBrowser: navigation records, and save-as and print over the shown file.
#include "nimbo/headless_browser.h"

#include <fmt/format.h>

#include <exception>
#include <string>
#include <system_error>

#include "nimbo/error.h"
#include "nimbo/text.h"

namespace nimbo {
namespace {

// Compared with letter case ignored, so "About:Blank" also counts as nothing shown.
constexpr const char* kBlank = "about:blank";

bool IsBlank(const std::string& url) { return EqualsNoCase(url, kBlank); }

}  // namespace

// The listener runs after location_ is updated, so it sees the new address; navigation_count_
// counts every call, even those whose address has since been dropped from the kept list.
void HeadlessBrowser::Navigate(const std::string& url) {
  // Dropping the oldest is a move of kKeptNavigations strings, not a reallocation: the vector's
  // capacity stays where it was, so memory is flat however long the host runs.
  if (navigations_.size() == kKeptNavigations) navigations_.erase(navigations_.begin());
  navigations_.push_back(url);
  ++navigation_count_;
  location_ = url;
  if (listener_) listener_(url);
}

// Only save-as and print are handled; any other command raises 5 with a detail naming the command
// number.
void HeadlessBrowser::ExecWB(int command, int option) {
  switch (command) {
    case kCmdSaveAs:
      SaveAs(option);
      return;
    case kCmdPrint:
      Print(option);
      return;
    default:
      throw Error::WithDetail(err::kInvalidCall,
                              fmt::format("Browser command {} is not supported", command));
  }
}

// The location is used directly as a file path: empty or blank raises 5, a missing file 53, and a
// directory or unreadable status 75.
std::filesystem::path HeadlessBrowser::ShownFile(const char* command) const {
  if (location_.empty() || IsBlank(location_)) {
    throw Error::WithDetail(err::kInvalidCall,
                            fmt::format("Nothing to {}: no document is shown", command));
  }
  const std::filesystem::path shown(location_);
  std::error_code error;
  const auto status = std::filesystem::status(shown, error);
  // Checked before `error`, so a missing file gets 53 whether or not status also set an error
  // code.
  if (status.type() == std::filesystem::file_type::not_found) {
    throw Error::WithDetail(err::kFileNotFound, fmt::format("{}: no such file", location_));
  }
  if (error || status.type() != std::filesystem::file_type::regular) {
    throw Error::WithDetail(err::kPathFileAccess,
                            fmt::format("{} is not a readable file", location_));
  }
  return shown;
}

void HeadlessBrowser::SaveAs(int option) {
  const std::filesystem::path shown = ShownFile("save");
  if (!save_path_) {
    throw Error::WithDetail(err::kInvalidCall,
                            "Save As is not available: the host supplies no save dialog");
  }
  const std::optional<std::filesystem::path> target = save_path_(shown, option);
  // A cancelled dialog is not an error: nothing is copied and nothing is raised.
  if (!target) return;  // the user cancelled the dialog

  std::error_code error;
  // Saving onto the shown file itself does nothing. The error is cleared because equivalent
  // reports one when the target does not exist yet.
  if (std::filesystem::equivalent(shown, *target, error)) return;
  error.clear();
  std::filesystem::copy_file(shown, *target, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) {
    throw Error::WithDetail(err::kPathFileAccess, fmt::format("cannot save {} as {}: {}", location_,
                                                              target->string(), error.message()));
  }
}

void HeadlessBrowser::Print(int option) {
  const std::filesystem::path shown = ShownFile("print");
  if (!printer_) {
    throw Error::WithDetail(err::kInvalidCall,
                            "Print is not available: the host supplies no printer");
  }
  // Errors from the printer pass on unchanged, other standard exceptions become 5 with their
  // message as the detail, and anything else propagates as it is.
  try {
    printer_(shown, option);
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    throw Error::WithDetail(err::kInvalidCall, e.what());
  }
}

}  // namespace nimbo
