#pragma once

// Exit status of the program in automatic mode ("SMS auto"), for the script
// or scheduler that starts it.
enum class AutoExitCode {
    Completed = 0,          // the batch went through the whole list
    ChannelUnavailable = 3, // the database channel could not connect: the batch did not start
};
