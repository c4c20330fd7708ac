// A personalised batch of 1,000,000 rows with three placeholders through the
// batch engine and an instant channel, against the same batch with one text
// to every number: the cost of every number's own text (checking the sheet,
// filling each text, the values in the journal's header). Web channel 2 in
// groups of 300 for the one text, so the one-text batch makes 3,334 calls
// and the personalised one (every text differs) 1,000,000; and the modem,
// one call a number either way. With the journal on (records in a temporary
// program folder) and off. Median of 5 alternating rounds; the target is a
// ratio of at most 1.5 on the modem.

#include "batch/batchengine.h"
#include "batch/sheetfields.h"
#include "benchutil.h"
#include "platform/pumpwait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

class InstantChannel : public SendChannel
{
public:
    [[nodiscard]] QString caption() const override { return QStringLiteral("短信猫"); }
    [[nodiscard]] SendResult send(const QString &, const QString &) override { return SendResult::sent(); }
};

double run(const QStringList &lines, const QString &text, const std::shared_ptr<const SheetFields> &fields,
           BatchChannel channel, const QString &folder)
{
    InstantChannel instant;
    BatchRoutes routes;
    routes.modem = &instant;
    routes.web2 = &instant;
    BatchEngine engine(routes);
    engine.setRecordsFolder(folder);
    QElapsedTimer timer;
    timer.start();
    BatchSnapshot s{lines, text, channel, kWebGroupSize, true};
    s.fields = fields;
    (void)engine.send(s);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (engine.sendSuccNum() != lines.size())
        std::printf("!! only %d of %lld sent\n", engine.sendSuccNum(), static_cast<long long>(lines.size()));
    (void)engine.lastReport();
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
    return ms;
}

} // namespace

int main()
{
    SetTickMs(0);
    constexpr int kRows = 1000000;
    QStringList lines;
    lines.reserve(kRows);
    auto fields = std::make_shared<SheetFields>();
    fields->names = {QStringLiteral("手机"), QStringLiteral("户名"), QStringLiteral("金额"), QStringLiteral("月份")};
    fields->rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QString number = QString::number(13900000000LL + i);
        lines << number;
        fields->rows.push_back(
            {number,
             i + 2,
             {number, QStringLiteral("客户%1").arg(i), QString::number(10 + i % 500), QString::number(1 + i % 12)}});
    }
    const QString one = QStringLiteral("尊敬的客户您好,您本月的水费已出账,请按时缴纳");
    const QString personal = QStringLiteral("{户名}您好,您{月份}月的水费{金额}元已出账,请按时缴纳");
    QTemporaryDir dir;
    for (auto [name, channel] : {std::pair{"modem", BatchChannel::Modem}, std::pair{"web 2", BatchChannel::Web2}}) {
        for (bool journal : {false, true}) {
            std::vector<double> plain, own;
            for (int round = 0; round < 5; ++round) {
                const QString folder = journal ? dir.path() + QStringLiteral("/r%1").arg(round) : QString();
                plain.push_back(run(lines, one, nullptr, channel, folder));
                own.push_back(run(lines, personal, fields, channel, folder));
            }
            std::printf("%-6s journal %-3s  one text %7.1f ms   personalised (3 placeholders) %7.1f ms   ratio %.2f\n",
                        name, journal ? "on" : "off", Median(plain), Median(own), Median(own) / Median(plain));
        }
    }
    return 0;
}
