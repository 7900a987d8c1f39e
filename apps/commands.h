// The subcommands of the nimbo program; each registers itself on the command line and runs
// when chosen.
#ifndef NIMBO_APPS_COMMANDS_H_
#define NIMBO_APPS_COMMANDS_H_

#include <functional>

#include <CLI/CLI.hpp>

#include "session/exit_status.h"

namespace nimbo::app {

// Adds a subcommand to `app`; sets `run` to the function that runs it once parsed.
void AddPropsCommand(CLI::App& app, std::function<int()>& run);
void AddDemoCommand(CLI::App& app, std::function<int()>& run);
void AddRenderCommand(CLI::App& app, std::function<int()>& run);
void AddMailCommand(CLI::App& app, std::function<int()>& run);
void AddServeCommand(CLI::App& app, std::function<int()>& run);

}  // namespace nimbo::app

#endif  // NIMBO_APPS_COMMANDS_H_
