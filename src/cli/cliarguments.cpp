/*
 * Parses the sms-send command line into CliArguments in two passes. optionMistake first walks the
 * raw words so that unknown options, missing values and values given to flags are told in Chinese,
 * and QCommandLineParser then fills the fields. ParseCliArguments adds the rules between options.
 * The opt-out commands return early and must stand alone; otherwise positional words, repeated or
 * empty values, standard input named twice, and clashes of --resume, --discard and --at are
 * refused. CliUsage only returns the help text.
 */
#include "cliarguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>

namespace {

// These two lists must name the same options that ParseCliArguments registers; a name in neither
// list is refused here as unknown, so a new option goes into both places.
const QStringList kValueOptions{QStringLiteral("channel"), QStringLiteral("numbers"), QStringLiteral("text"),
                                QStringLiteral("column"),  QStringLiteral("report"),  QStringLiteral("at")};
const QStringList kFlagOptions{QStringLiteral("resume"),      QStringLiteral("c"),       QStringLiteral("discard"),
                               QStringLiteral("json"),        QStringLiteral("quiet"),   QStringLiteral("help"),
                               QStringLiteral("h"),           QStringLiteral("version"), QStringLiteral("opt-out-add"),
                               QStringLiteral("opt-out-list")};

// The mistakes Qt's parser would report in English, told in the command's
// own language: an option nobody knows, a value missing at the end, a value
// given to an option that takes none.
QString optionMistake(const QStringList &arguments)
{
    // Index 0 is the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After "--", every word is positional and is left to the parser.
        if (argument == u"--")
            return {};
        // Plain words and a lone "-" (standard input) are values or positional words, not options.
        if (!argument.startsWith(u'-') || argument == u"-")
            continue;
        // Both "--text" and "-text" become "text", as ParseAsLongOptions reads them; "--at=10:00"
        // gives the name "at" with an inline value.
        QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(u'=');
        const bool inlineValue = equals >= 0;
        if (inlineValue)
            name.truncate(equals);
        if (kValueOptions.contains(name)) {
            // The next word is taken as the value whatever it looks like, so in "--text --json"
            // the text file is "--json".
            if (!inlineValue && ++i >= arguments.size())
                return QStringLiteral("选项 --%1 缺少值").arg(name);
        } else if (kFlagOptions.contains(name)) {
            if (inlineValue)
                return QStringLiteral("选项 %1 不带值").arg(argument.left(argument.indexOf(u'=')));
        } else {
            return QStringLiteral("未知的选项: %1").arg(argument);
        }
    }
    return {};
}

} // namespace

CliParse ParseCliArguments(const QStringList &arguments)
{
    CliParse result;
    result.error = optionMistake(arguments);
    if (!result.error.isEmpty())
        return result;

    QCommandLineParser parser;
    // "-help" means "--help" rather than a run of one-letter options; "-c" and "-h" still work
    // because they are declared names.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption channel(QStringLiteral("channel"), {}, QStringLiteral("channel"));
    const QCommandLineOption numbers(QStringLiteral("numbers"), {}, QStringLiteral("file"));
    const QCommandLineOption text(QStringLiteral("text"), {}, QStringLiteral("file"));
    const QCommandLineOption column(QStringLiteral("column"), {}, QStringLiteral("column"));
    const QCommandLineOption report(QStringLiteral("report"), {}, QStringLiteral("file"));
    const QCommandLineOption at(QStringLiteral("at"), {}, QStringLiteral("time"));
    const QCommandLineOption resume(QStringList{QStringLiteral("resume"), QStringLiteral("c")});
    const QCommandLineOption discard(QStringLiteral("discard"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption quiet(QStringLiteral("quiet"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption optOutAdd(QStringLiteral("opt-out-add"));
    const QCommandLineOption optOutList(QStringLiteral("opt-out-list"));
    parser.addOptions({channel, numbers, text, column, report, at, resume, discard, json, quiet, help, version,
                       optOutAdd, optOutList});

    // parse() rather than process(), so an error comes back as text instead of ending the program.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    CliArguments &a = result.arguments;
    a.optOutAdd = parser.isSet(optOutAdd);
    a.optOutList = parser.isSet(optOutList);
    if (a.optOutAdd || a.optOutList) {
        // The list is looked after on its own: nothing else goes with it.
        const bool others = parser.optionNames().size() > 1;
        if (a.optOutAdd && a.optOutList)
            result.error = QStringLiteral("--opt-out-add 和 --opt-out-list 不能同时使用");
        else if (others)
            result.error = QStringLiteral("--opt-out-add 和 --opt-out-list 不能与其他参数同时使用");
        else if (a.optOutAdd && parser.positionalArguments().isEmpty())
            result.error = QStringLiteral("--opt-out-add 后面要给出号码");
        else if (a.optOutList && !parser.positionalArguments().isEmpty())
            result.error = QStringLiteral("无法识别的参数: %1").arg(parser.positionalArguments().join(u' '));
        // The numbers are set even when an error was set above, so callers must check the error
        // first.
        a.optOutNumbers = a.optOutAdd ? parser.positionalArguments() : QStringList();
        return result;
    }
    // Outside the opt-out commands, no positional word is accepted.
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("无法识别的参数: %1").arg(parser.positionalArguments().join(u' '));
        return result;
    }
    // A value given twice is a mistake in a script, not a choice.
    for (const QCommandLineOption *o : {&channel, &numbers, &text, &column, &report, &at}) {
        // values() holds one entry for each time the option appears, so "--at 9:00 --at 10:00" is
        // refused rather than taking the last one.
        if (parser.values(*o).size() > 1) {
            result.error = QStringLiteral("参数 --%1 只能给出一次").arg(o->names().constFirst());
            return result;
        }
    }
    a.channel = parser.value(channel);
    a.numbersPath = parser.value(numbers);
    a.textPath = parser.value(text);
    a.column = parser.value(column);
    a.reportPath = parser.value(report);
    a.at = parser.value(at);
    a.resume = parser.isSet(resume);
    a.discard = parser.isSet(discard);
    a.json = parser.isSet(json);
    a.quiet = parser.isSet(quiet);
    a.help = parser.isSet(help);
    a.version = parser.isSet(version);
    for (const QCommandLineOption *o : {&channel, &numbers, &text, &column, &report, &at}) {
        // "--text=" gives an empty value, which describesBatch would read as not given, so it is
        // refused instead.
        if (parser.isSet(*o) && parser.value(*o).isEmpty()) {
            result.error = QStringLiteral("参数 --%1 的值为空").arg(o->names().constFirst());
            return result;
        }
    }
    // Later checks assign the error again, so a clash of --resume, --discard or --at replaces this
    // message.
    if (a.numbersPath == u"-" && a.textPath == u"-")
        result.error = QStringLiteral("号码和内容不能都来自标准输入");
    // --resume with the batch's own description (the same command line run
    // again) is checked against the unfinished batch; a discarded batch
    // sends nothing.
    const bool newBatch = a.describesBatch();
    if (a.resume && a.discard)
        result.error = QStringLiteral("--resume 和 --discard 不能同时使用");
    else if (a.discard && !a.at.isEmpty())
        result.error = QStringLiteral("--discard 不发送, 不能与 --at 同时使用");
    else if (a.discard && newBatch)
        result.error = QStringLiteral("--discard 只结束上次未完成的批次, 不能同时给出其他发送参数");
    return result;
}

bool CliArguments::describesBatch() const
{
    // The report path, the start time and the flags do not count, so "--resume --at 10:00" resumes
    // without naming the batch.
    return !numbersPath.isEmpty() || !textPath.isEmpty() || !column.isEmpty() || !channel.isEmpty();
}

QString CliUsage()
{
    // Keep this text in step with the option lists and the parser above when an option is added.
    return QStringLiteral(
        "用法: sms-send [--channel modem|web1|web2|database|rest] [--numbers FILE|-] [--text FILE|-]\n"
        "                [--column N|HEADER] [--report FILE] [--at TIME] [--resume|-c] [--json] [--quiet]\n"
        "       sms-send --resume|-c\n"
        "       sms-send --discard\n"
        "       sms-send --opt-out-add NUMBER...\n"
        "       sms-send --opt-out-list\n"
        "\n"
        "不打开窗口发送一批短信, 使用与短信群发系统相同的程序文件夹和设置文件。\n"
        "\n"
        "  --channel     发送通道, 代替窗口保存的通道 (内容为 JSON 对象时总是岚朵短信)\n"
        "  --numbers     号码文件, 每行一个或多个号码 (\";\" 分隔); - 为标准输入\n"
        "  --text        短信内容文件 (UTF-8 或系统代码页); - 为标准输入\n"
        "                省略的一项取自程序文件夹中的 \"sms.txt\" (与自动发送相同)\n"
        "  --column      表格文件中号码所在的列 (序号从 1 起, 或列标题)\n"
        "  --report      把发送报告 (CSV, 每个号码一行) 另存为这个文件\n"
        "  --at          定时发送: 等到这个时间再开始, \"YYYY-MM-DD HH:MM\" 或 \"HH:MM\"\n"
        "                (HH:MM 为下一个这样的时间); 等待中收到停止信号时不发送\n"
        "  --resume, -c  继续程序文件夹中上次没有完成的批次; 与 --numbers 等一起给出时,\n"
        "                它们必须与那个批次相同 (同一通道、同样的号码和内容)\n"
        "  --discard     结束上次没有完成的批次 (写出发送报告), 不发送\n"
        "  --opt-out-add 把后面的号码加入退订名单 SMSOptOut.txt (任何通道都不再发送给它们)\n"
        "  --opt-out-list 列出退订名单, 每行一个号码\n"
        "  --json        在标准输出上给出一个 JSON 对象而不是汇总行\n"
        "  --quiet       不显示进度\n"
        "  --version     显示版本\n"
        "  --help, -h    显示本帮助\n"
        "\n"
        "程序文件夹: 环境变量 SMS_HOME 指定的文件夹 (必须已经存在); 没有 SMS_HOME 时为\n"
        "  $HOME/.local/share/SMS (程序所在文件夹有 \"portable\" 文件时为程序所在文件夹)。\n"
        "  读取: SMS.ini (选项), ZAZARAD1.Ini (窗口保存的通道和账号), sms.txt,\n"
        "        TavrelSMS.ini, TavrelTemplate.ini (岚朵短信的账号和模板)\n"
        "  写入: SMSLogs/ (运行日志), SMSJournal/ (发送记录, 用于 --resume),\n"
        "        SMSReports/ (发送报告), SMSBatch.lock (发送期间的锁),\n"
        "        SMSInbox/ (短信猫收到的短信), SMSOptOut.txt (退订名单)\n"
        "\n"
        "退出状态:\n"
        "  0    全部发送成功\n"
        "  1    批次完成, 有号码发送失败或可能已发送\n"
        "  2    发送通道故障, 批次中断 (可用 --resume 继续)\n"
        "  3    输入或设置有误, 没有发送\n"
        "  4    已发送, 但发送报告没有写成\n"
        "  130  被 SIGINT、SIGTERM 或 SIGHUP 中断 (可用 --resume 继续)\n"
        "\n"
        "详见 sms-send(1)。\n");
}
