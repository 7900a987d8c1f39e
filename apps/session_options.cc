// The command-line options of the browsing session.
#include "session_options.h"

#include <string>

namespace nimbo::app {

// Each option writes straight into `options` when the command line is parsed, so `options` must
// outlive the parse. An option that is not given leaves its field as it was.
void AddSessionOptions(CLI::App& command, SessionOptions& options) {
  command.add_option("--db", options.db,
                     "Database: a SQLite file or a postgresql:// URI (default: the demo database)");
  command.add_option("--folder", options.folder,
                     "Application folder for pages and images (default: the database's folder)");
  command.add_option("--role", options.role, "UserRole of the user");
  command.add_option("--heading", options.heading, "Report heading");
  command.add_option("--date-format", options.date_format, "Pattern for date values");
  // A flag takes no value: its presence sets the bool to true.
  command.add_flag("--display-path", options.display_path, "End pages with the node's path");
  command.add_flag("--talking", options.talking, "Raise diagnostics (BlaBla)");
  command.add_option("--active-port", options.active_port, "ActivePort (80 enables reading)");
  command.add_option("--now", options.now, "Fixed current time, YYYY-MM-DDTHH:MM:SS");
  // NonNegativeNumber rejects a negative value at parse time. A value of 0 passes and, per the
  // help text, means no limit.
  command
      .add_option("--command-timeout", options.command_timeout,
                  "Seconds one read of the database may run, 0 for no limit (default 30)")
      ->check(CLI::NonNegativeNumber);
  command
      .add_option("--recordset-memory-limit", options.recordset_memory_limit,
                  "MiB the records of one read may take, 0 for no limit (default 1024)")
      ->check(CLI::NonNegativeNumber);
}

void AddPageCommandOptions(CLI::App& command, SessionOptions& options) {
  command.add_option("--save-to", options.save_to, "Save the shown page to this file at the end");
  command.add_option("--print-to", options.print_to,
                     "Print the shown page at the end, to a printer that writes this file");
  // Nothing here ties --print to --print-to, so either can be given alone.
  command.add_flag("--print", options.print,
                   "Print the shown page at the end (without --print-to there is no printer)");
}

void AddWalkOptions(CLI::App& command, WalkOptions& options) {
  // expected(1) makes each --select take one value, and TakeAll keeps every occurrence in order.
  // For example, "--select Sales --select North" gives {"Sales", "North"}.
  command
      .add_option("--select", options.selections,
                  "Select the child with this text and display it (repeatable, in order)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // The callback runs for each value given, so has_url tells "--url ''" (an empty address) apart
  // from no --url at all.
  command.add_option("--url", options.url, "Pass an address to link processing afterwards")
      ->each([&options](const std::string&) { options.has_url = true; });
  command.add_flag("--tree", options.tree, "Print the whole tree as JSON after the walk");
}

}  // namespace nimbo::app
