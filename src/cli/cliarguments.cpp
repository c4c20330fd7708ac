#include "cliarguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

CliParse ParseCliArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption channel(QStringLiteral("channel"), {}, QStringLiteral("channel"));
    const QCommandLineOption numbers(QStringLiteral("numbers"), {}, QStringLiteral("file"));
    const QCommandLineOption text(QStringLiteral("text"), {}, QStringLiteral("file"));
    const QCommandLineOption column(QStringLiteral("column"), {}, QStringLiteral("column"));
    const QCommandLineOption report(QStringLiteral("report"), {}, QStringLiteral("file"));
    const QCommandLineOption resume(QStringLiteral("resume"));
    const QCommandLineOption discard(QStringLiteral("discard"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption quiet(QStringLiteral("quiet"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({channel, numbers, text, column, report, resume, discard, json, quiet, help, version});

    CliParse result;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("无法识别的参数: %1").arg(parser.positionalArguments().join(u' '));
        return result;
    }
    // A value given twice is a mistake in a script, not a choice.
    for (const QCommandLineOption *o : {&channel, &numbers, &text, &column, &report}) {
        if (parser.values(*o).size() > 1) {
            result.error = QStringLiteral("参数 --%1 只能给出一次").arg(o->names().constFirst());
            return result;
        }
    }
    CliArguments &a = result.arguments;
    a.channel = parser.value(channel);
    a.numbersPath = parser.value(numbers);
    a.textPath = parser.value(text);
    a.column = parser.value(column);
    a.reportPath = parser.value(report);
    a.resume = parser.isSet(resume);
    a.discard = parser.isSet(discard);
    a.json = parser.isSet(json);
    a.quiet = parser.isSet(quiet);
    a.help = parser.isSet(help);
    a.version = parser.isSet(version);
    for (const QCommandLineOption *o : {&channel, &numbers, &text, &column, &report}) {
        if (parser.isSet(*o) && parser.value(*o).isEmpty()) {
            result.error = QStringLiteral("参数 --%1 的值为空").arg(o->names().constFirst());
            return result;
        }
    }
    if (a.numbersPath == u"-" && a.textPath == u"-")
        result.error = QStringLiteral("号码和内容不能都来自标准输入");
    // A resumed batch sends the rest of its own list and text on its own
    // channel; a discarded one sends nothing.
    const bool newBatch =
        !a.numbersPath.isEmpty() || !a.textPath.isEmpty() || !a.column.isEmpty() || !a.channel.isEmpty();
    if (a.resume && a.discard)
        result.error = QStringLiteral("--resume 和 --discard 不能同时使用");
    else if (a.resume && newBatch)
        result.error = QStringLiteral(
            "--resume 继续上次批次自己的号码、内容和通道, 不能同时给出 --numbers、--text、--column 或 --channel");
    else if (a.discard && newBatch)
        result.error = QStringLiteral("--discard 只结束上次未完成的批次, 不能同时给出其他发送参数");
    return result;
}

QString CliUsage()
{
    return QStringLiteral(
        "用法: sms-send [--channel modem|web1|web2|database|rest] [--numbers FILE|-] [--text FILE|-]\n"
        "                [--column N|HEADER] [--report FILE] [--resume] [--json] [--quiet]\n"
        "       sms-send --discard\n"
        "\n"
        "不打开窗口发送一批短信, 使用与短信群发系统相同的程序文件夹和设置文件。\n"
        "\n"
        "  --channel     发送通道, 代替窗口保存的通道 (内容为 JSON 对象时总是岚朵短信)\n"
        "  --numbers     号码文件, 每行一个或多个号码 (\";\" 分隔); - 为标准输入\n"
        "  --text        短信内容文件 (UTF-8 或系统代码页); - 为标准输入\n"
        "                省略的一项取自程序文件夹中的 \"sms.txt\" (与自动发送相同)\n"
        "  --column      表格文件中号码所在的列 (序号从 1 起, 或列标题)\n"
        "  --report      把发送报告 (CSV, 每个号码一行) 另存为这个文件\n"
        "  --resume      继续程序文件夹中上次没有完成的批次 (它自己的号码、内容和通道)\n"
        "  --discard     结束上次没有完成的批次 (写出发送报告), 不发送\n"
        "  --json        在标准输出上给出 JSON 对象而不是汇总行\n"
        "  --quiet       不显示进度\n"
        "\n"
        "退出状态: 0 全部发送成功; 1 有号码发送失败; 2 发送通道故障, 批次中断 (可用 --resume 继续);\n"
        "          3 输入或设置有误, 没有发送; 130 被 SIGINT/SIGTERM 中断\n");
}
