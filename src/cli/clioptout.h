#pragma once

#include "clirun.h"

struct CliArguments;
class Options;

// "sms-send --opt-out-add NUMBER..." and "sms-send --opt-out-list": the
// opt-out list of the program folder, without a batch. Returns the exit status.
[[nodiscard]] int RunOptOutCommand(const CliArguments &args, const CliConsole &console, const Options &options,
                                   const QString &programFolder);
