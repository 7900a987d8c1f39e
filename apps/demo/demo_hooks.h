// What the demo brings to the hosts that fall back on it: its database, written when a session
// is given none, and the records behind its entry forms (a record link's form number names one
// of its tables).
#ifndef NIMBO_APPS_DEMO_DEMO_HOOKS_H_
#define NIMBO_APPS_DEMO_DEMO_HOOKS_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/browser_session.h"

namespace nimbo::app {

// The folder the demo is written into when none is named.
inline constexpr char kDemoFolder[] = "nimbo-demo";

// SessionOptions::prepare_database for the demo: the demo database in `folder` (kDemoFolder
// when empty), written first unless it is there already (EnsureDemo). Throws as EnsureDemo does.
PreparedDatabase PrepareDemoDatabase(const std::string& folder);

// A demo record as its entry form shows it: the form's title and the record's fields (name and
// text, pictures left out), in the table's column order.
struct DemoFormRecord {
  std::string title;
  std::vector<std::pair<std::string, std::string>> fields;  // none when no record has the id
};

// The record that form `form` (the demo's form number, as text) opens for record `id` (digits)
// in the demo database at `database`. Nothing when the form is not one of the demo's or the id
// is not a number. The table comes from the demo's fixed list; the id is bound.
std::optional<DemoFormRecord> ReadDemoFormRecord(const std::string& database,
                                                 const std::string& form, const std::string& id);

}  // namespace nimbo::app

#endif  // NIMBO_APPS_DEMO_DEMO_HOOKS_H_
