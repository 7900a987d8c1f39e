// The command-line options of the browsing session, as the nimbo program's commands and
// nimbo-desk register them.
#ifndef NIMBO_APPS_SESSION_OPTIONS_H_
#define NIMBO_APPS_SESSION_OPTIONS_H_

#include <CLI/CLI.hpp>

#include "session/browser_session.h"

namespace nimbo::app {

// Adds the shared options to a subcommand.
void AddSessionOptions(CLI::App& command, SessionOptions& options);

// Adds --save-to, --print-to and --print: the page commands a one-shot walk (render, mail) runs at
// its end. An interactive host has its own save and print.
void AddPageCommandOptions(CLI::App& command, SessionOptions& options);

// Adds --select, --url and --tree to a subcommand.
void AddWalkOptions(CLI::App& command, WalkOptions& options);

}  // namespace nimbo::app

#endif  // NIMBO_APPS_SESSION_OPTIONS_H_
