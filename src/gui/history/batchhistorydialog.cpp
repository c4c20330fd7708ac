/*
 * Builds the send-history dialog: a table of batches, newest first; a stacked bar chart of each
 * batch's outcomes, oldest on the left; and a line chart of the sending rate of the batch selected
 * in the table. reload reads the summaries on a QThread through the reader, which is
 * ReadBatchHistory unless a reader is passed in. The finished handler hands them to showHistory,
 * which fills the chart and then the table; the table's current-cell change redraws the rate
 * chart. m_history is kept oldest first, and indexOfRow maps a table row to its index by counting
 * from the end. The stop flag is shared with the thread, so the destructor can cut a reading
 * short.
 */
#include "batchhistorydialog.h"

#include "report/batchrecordsview.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QValueAxis>

#include <utility>

namespace {

// The order matches fillTable: three text columns, six counts from column 3 to 8, then the
// delivered count in column 9.
const QStringList kColumns = {QStringLiteral("开始时间"),   QStringLiteral("通道"),   QStringLiteral("内容"),
                              QStringLiteral("号码"),       QStringLiteral("成功"),   QStringLiteral("失败"),
                              QStringLiteral("可能已发送"), QStringLiteral("未发送"), QStringLiteral("已退订"),
                              QStringLiteral("送达")};

// The outcomes as the chart stacks them, bottom up.
struct Outcome
{
    QString name;
    QColor color;
    // A member pointer to the BatchSummary count this outcome stacks, read as s.*count in
    // fillOutcomeChart.
    int BatchSummary::*count;
};
// Each entry becomes one QBarSet, appended in this order, so the first sits at the bottom of each
// bar; numbers and delivered are not stacked.
const Outcome kOutcomes[] = {
    {QStringLiteral("成功"), QColor(0x3c, 0xa0, 0x4a), &BatchSummary::sent},
    {QStringLiteral("失败"), QColor(0xd6, 0x3b, 0x30), &BatchSummary::failed},
    {QStringLiteral("可能已发送"), QColor(0xf0, 0xa0, 0x20), &BatchSummary::maybeSent},
    {QStringLiteral("未发送"), QColor(0x9a, 0x9a, 0x9a), &BatchSummary::notSent},
    {QStringLiteral("已退订"), QColor(0x7a, 0x4f, 0xb0), &BatchSummary::optedOut},
};

// The flags leave out ItemIsEditable, so a cell can be selected but not edited.
QTableWidgetItem *Cell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QTableWidgetItem *Count(int n)
{
    return Cell(QString::number(n), Qt::AlignRight | Qt::AlignVCenter);
}

QChartView *MakeChartView(const char *name, QWidget *parent)
{
    auto *view = new QChartView(new QChart(), parent);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->chart()->setMargins(QMargins(4, 4, 4, 4));
    view->setMinimumHeight(180);
    return view;
}

// removeAllSeries deletes the series, but removeAxis only detaches an axis and gives it back to
// the caller. So each axis is deleted here; without that, every refill would leave the old axes
// behind.
void ClearChart(QChart *chart)
{
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

// The series' time or batch axis below, and a count axis from 0 to most.
void AddAxes(QChart *chart, QAbstractSeries *series, QAbstractAxis *x, int most)
{
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis();
    y->setLabelFormat(QStringLiteral("%d"));
    // most is raised to at least 1, so an empty history or an all-zero batch still gets the range
    // 0 to 1; applyNiceNumbers then rounds the ends to tick-friendly values.
    y->setRange(0, std::max(most, 1));
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

// A keepDays of 0 or below means no limit: 7 gives "最近7天", and 0 gives "全部".
QString DaysText(int keepDays)
{
    return keepDays > 0 ? QStringLiteral("最近%1天").arg(keepDays) : QStringLiteral("全部");
}

} // namespace

BatchHistoryDialog::BatchHistoryDialog(QString programFolder, int keepDays, QWidget *parent, BatchHistoryReader reader)
    : QDialog(parent),
      m_folder(std::move(programFolder)),
      m_keepDays(keepDays),
      m_reader(std::move(reader)),
      m_note(new QLabel(this)),
      m_table(new QTableWidget(this)),
      m_outcomes(MakeChartView("chartOutcomes", this)),
      m_rate(MakeChartView("chartRate", this))
{
    setObjectName(QStringLiteral("dlgHistory"));
    setWindowTitle(QStringLiteral("发送记录"));
    m_note->setObjectName(QStringLiteral("lblHistory"));
    m_table->setObjectName(QStringLiteral("tblHistory"));
    m_table->setColumnCount(int(kColumns.size()));
    m_table->setHorizontalHeaderLabels(kColumns);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 2, the text, takes the spare width; the other columns fit their contents.
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setToolTip(QStringLiteral("双击打开发送报告"));
    m_outcomes->chart()->setTitle(QStringLiteral("各批次发送结果"));
    m_outcomes->chart()->legend()->setAlignment(Qt::AlignRight);

    auto *charts = new QSplitter(Qt::Horizontal, this);
    charts->addWidget(m_outcomes);
    charts->addWidget(m_rate);
    charts->setStretchFactor(0, 3);
    charts->setStretchFactor(1, 2);
    charts->setSizes({560, 380});
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    split->addWidget(charts);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({220, 360});
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_note);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);
    resize(960, 640);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Table rows run newest first and m_history oldest first, so every row goes through
    // indexOfRow: with 5 batches, row 0 is index 4 and row 4 is index 0.
    connect(m_table, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showRate(indexOfRow(row)); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const int index = indexOfRow(row);
        if (index >= 0 && index < m_history.size())
            OpenReport(m_history.at(index).reportPath);
    });
    reload();
}

BatchHistoryDialog::~BatchHistoryDialog()
{
    // The reading holds nothing of the dialog: told to stop, it ends after
    // the report in hand.
    if (m_worker) {
        // The flag is set before wait so the reader can stop after its current report. The thread
        // is deleted here rather than by the finished handler, which is tied to this dialog.
        m_stop->store(true);
        m_worker->wait();
        delete m_worker;
    }
}

void BatchHistoryDialog::reload()
{
    // A call during a reading does nothing, so at most one worker runs and m_stop is never
    // replaced under a running thread.
    if (m_worker)
        return;
    const QString days = DaysText(m_keepDays);
    m_note->setText(QStringLiteral("正在读取%1的发送记录…").arg(days));
    m_stop = std::make_shared<std::atomic_bool>(false);
    // The result lives in a shared_ptr captured by both the thread and the finished handler.
    auto result = std::make_shared<QList<BatchSummary>>();
    BatchHistoryReader reader = m_reader;
    if (!reader)
        reader = [](const QString &folder, int keepDays, const std::atomic_bool &stop) {
            return ReadBatchHistory(folder, keepDays, QDateTime::currentDateTime(), &stop);
        };
    // The thread captures copies of the folder, keepDays and the stop pointer, not this, so it
    // touches no member of the dialog.
    m_worker = QThread::create([reader, result, stop = m_stop, folder = m_folder, keepDays = m_keepDays] {
        *result = reader(folder, keepDays, *stop);
    });
    // This runs on the dialog's thread after the reading ends. Clearing m_worker first makes
    // isReading false and lets reload start again.
    connect(m_worker, &QThread::finished, this, [this, result] {
        m_worker->deleteLater();
        m_worker = nullptr;
        showHistory(std::move(*result));
    });
    m_worker->start();
}

void BatchHistoryDialog::showHistory(QList<BatchSummary> history)
{
    m_history = std::move(history);
    const QString days = DaysText(m_keepDays);
    m_note->setText(
        m_history.isEmpty()
            ? QStringLiteral("%1没有发送记录").arg(days)
            : QStringLiteral("%1的发送记录:%2批(双击一行打开它的发送报告)").arg(days).arg(m_history.size()));
    fillOutcomeChart();
    fillTable();
    // With no rows, fillTable never calls setCurrentCell and nothing selects a batch, so the rate
    // chart is reset here to its bare title.
    if (m_history.isEmpty())
        showRate(-1);
    emit historyRead();
}

void BatchHistoryDialog::fillTable()
{
    // Going to 0 rows first drops the old items and the current cell. setCurrentCell(0, 0) below
    // then reports a change and redraws the rate chart, even when row 0 was current before.
    m_table->setRowCount(0);
    m_table->setRowCount(int(m_history.size()));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // Row 0 holds the newest batch, which is the last entry of m_history.
        const BatchSummary &s = m_history.at(indexOfRow(row));
        m_table->setItem(row, 0, Cell(s.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        m_table->setItem(row, 1, Cell(s.channel));
        m_table->setItem(row, 2, Cell(s.textStart));
        m_table->item(row, 0)->setToolTip(QDir::toNativeSeparators(s.reportPath));
        int column = 3;
        for (int n : {s.numbers, s.sent, s.failed, s.maybeSent, s.notSent, s.optedOut})
            m_table->setItem(row, column++, Count(n));
        // A negative delivered count shows as a centred "-" instead of a number.
        m_table->setItem(row, column,
                         s.delivered < 0 ? Cell(QStringLiteral("-"), Qt::AlignCenter) : Count(s.delivered));
    }
    if (m_table->rowCount() > 0)
        m_table->setCurrentCell(0, 0);
}

void BatchHistoryDialog::fillOutcomeChart()
{
    QChart *chart = m_outcomes->chart();
    ClearChart(chart);
    auto *series = new QStackedBarSeries();
    QStringList categories;
    // The categories, and every set's values below, follow m_history oldest first, so the newest
    // batch is the rightmost bar.
    for (const BatchSummary &s : std::as_const(m_history))
        categories << s.started.toString(QStringLiteral("MM-dd HH:mm"));
    int most = 0;
    // The count axis is scaled to the largest numbers count of any batch, not to the sum of a
    // bar's stacked outcomes.
    for (const BatchSummary &s : std::as_const(m_history))
        most = std::max(most, s.numbers);
    // Each outcome gets one value per batch, oldest first, so a clicked bar index maps back to
    // table row size - 1 - index: with 5 batches, bar 0 selects row 4.
    for (const Outcome &outcome : kOutcomes) {
        auto *set = new QBarSet(outcome.name);
        set->setColor(outcome.color);
        set->setBorderColor(outcome.color);
        for (const BatchSummary &s : std::as_const(m_history))
            *set << s.*outcome.count;
        // A bar picks its batch in the table.
        connect(set, &QBarSet::clicked, this,
                [this](int index) { m_table->setCurrentCell(int(m_history.size()) - 1 - index, 0); });
        series->append(set);
    }
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis();
    x->append(categories);
    // Slanted, untruncated labels keep each "MM-dd HH:mm" whole when many batches share the axis.
    x->setLabelsAngle(-45);
    x->setTruncateLabels(false);
    AddAxes(chart, series, x, most);
}

void BatchHistoryDialog::showRate(int index)
{
    QChart *chart = m_rate->chart();
    ClearChart(chart);
    chart->legend()->hide();
    // An index outside m_history, as indexOfRow gives when the table has no current row, leaves an
    // empty chart with only the title "发送速度".
    if (index < 0 || index >= m_history.size()) {
        chart->setTitle(QStringLiteral("发送速度"));
        return;
    }
    const BatchSummary &s = m_history.at(index);
    chart->setTitle(
        QStringLiteral("%1 %2 每分钟发送数").arg(s.started.toString(QStringLiteral("MM-dd HH:mm")), s.channel));
    auto *line = new QLineSeries();
    line->setName(QStringLiteral("每分钟发送数"));
    int most = 0;
    // A minute without a send is a zero, so that a pause shows as one.
    qint64 previous = -2;
    // Minutes count from the epoch, so minute * 60 * 1000 is the millisecond time the
    // QDateTimeAxis reads.
    const auto point = [line](qint64 minute, int count) { line->append(qreal(minute * 60 * 1000), count); };
    for (const auto &[minute, count] : s.perMinute) {
        // A gap gets a zero just after the last busy minute and, if it is longer than one minute,
        // another just before the next busy minute. So 10 and 11 join directly, 10 and 12 get a
        // zero at 11, and 10 and 15 get zeros at 11 and 14, which keeps the line flat at zero in
        // between.
        if (previous >= 0 && minute > previous + 1) {
            point(previous + 1, 0);
            if (minute > previous + 2)
                point(minute - 1, 0);
        }
        point(minute, count);
        most = std::max(most, count);
        previous = minute;
    }
    chart->addSeries(line);
    auto *x = new QDateTimeAxis();
    // A span of 1440 minutes (a day) or more puts the date in the labels: minutes 100 to 1540 are
    // shown as "MM-dd HH:mm".
    const bool severalDays =
        !s.perMinute.empty() && s.perMinute.rbegin()->first - s.perMinute.begin()->first >= 24 * 60;
    x->setFormat(severalDays ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm"));
    if (!s.perMinute.empty()) {
        const qint64 first = s.perMinute.begin()->first, last = s.perMinute.rbegin()->first;
        // The range ends one minute after the last busy minute; with an empty perMinute, the axis
        // keeps its default range.
        x->setRange(QDateTime::fromSecsSinceEpoch(first * 60), QDateTime::fromSecsSinceEpoch((last + 1) * 60));
    }
    x->setTickCount(5);
    AddAxes(chart, line, x, most);
}

QPushButton *MakeHistoryButton(const QString &programFolder, int keepDays, QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("发送记录"), parent);
    button->setObjectName(QStringLiteral("bbtnHistory"));
    // Each click makes a new dialog that is deleted when it closes; open shows it window-modal
    // over the button's window.
    QObject::connect(button, &QPushButton::clicked, button, [programFolder, keepDays, button] {
        auto *dialog = new BatchHistoryDialog(programFolder, keepDays, button->window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    return button;
}
