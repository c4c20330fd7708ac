#pragma once

#include <QString>
#include <QStringList>

// The command line of sms-send:
//   sms-send [--channel modem|web1|web2|database|rest] [--numbers FILE|-] [--text FILE|-]
//            [--column N|HEADER] [--report FILE] [--at TIME] [--resume|-c] [--json] [--quiet]
//   sms-send --resume|-c
//   sms-send --discard
//   sms-send --opt-out-add NUMBER...
//   sms-send --opt-out-list
struct CliArguments
{
    QString channel; // empty: the channel the window stored
    QString numbersPath;
    QString textPath;
    QString column;
    QString reportPath;
    QString at; // "YYYY-MM-DD HH:MM" or "HH:MM": the batch waits until then
    bool resume = false;
    bool discard = false; // end the unfinished batch of the program folder, send nothing
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool optOutList = false;
    bool optOutAdd = false;
    QStringList optOutNumbers; // the numbers after --opt-out-add

    // Whether the command line says what to send (numbers, text, column or
    // channel); with --resume that must be the unfinished batch.
    [[nodiscard]] bool describesBatch() const;
};

struct CliParse
{
    CliArguments arguments;
    QString error; // empty when the command line is good
};

// arguments: the whole command line, program name first.
[[nodiscard]] CliParse ParseCliArguments(const QStringList &arguments);

[[nodiscard]] QString CliUsage();
