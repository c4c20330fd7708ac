/*
 * Shows the stored inbox messages in a table, newest first, with a search by number. The
 * constructor starts a QThread that reads the kept files and the region's country code. Until
 * readingFinished runs, replies passed to addReply wait in m_arrived; they are then merged in,
 * except those the files already hold. InboxModel keeps every message in m_all and, in m_shown,
 * the indexes of those the search lets through, so a new search rebuilds only that index list.
 * Problems met while reading are listed in red under the table, the first five in full.
 */
#include "inboxdialog.h"

#include "inbox/inboxsearch.h"
#include "numbers/numberchecker.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QStringList kColumns = {QStringLiteral("时间"), QStringLiteral("号码"), QStringLiteral("内容")};

// So many problems are listed under the table; the rest are counted.
constexpr qsizetype kProblemsListed = 5;

QString OneLine(QString text)
{
    // CRLF is replaced first so that it becomes one space, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

} // namespace

// The messages newest first, and those of them the search lets through.
class InboxModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A flat table: only the invisible root has rows.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(kColumns.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_shown.size())
            return {};
        const InboxEntry &e = entry(index.row());
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0:
                return e.time.toString(QString::fromLatin1(InboxStore::kTimeFormat));
            case 1:
                return e.number;
            default:
                // The text column shows the message on one line; its tool tip keeps the line
                // breaks.
                return OneLine(e.text);
            }
        }
        if (role == Qt::ToolTipRole && index.column() == 2)
            return e.text;
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < kColumns.size())
            return kColumns.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // row counts in m_shown, which gives the message's index in m_all.
    [[nodiscard]] const InboxEntry &entry(int row) const { return m_all.at(m_shown.at(row)); }

    void setEntries(QList<InboxEntry> entries)
    {
        beginResetModel();
        m_all = std::move(entries);
        filter();
        endResetModel();
    }

    void setSearch(const InboxNumberSearch &search)
    {
        beginResetModel();
        m_search = search;
        filter();
        endResetModel();
    }

    [[nodiscard]] bool contains(const InboxEntry &e) const { return m_all.contains(e); }

    // Puts the message at its place, newest first: before the messages of
    // the same second, so that a new one comes at the top.
    void insert(const InboxEntry &e)
    {
        // find_if stops at the first message not newer than e. With m_all at 12:05, 12:03, 12:03,
        // a new 12:03 goes in at index 1, above the older ones of its second.
        const auto at =
            std::find_if(m_all.cbegin(), m_all.cend(), [&e](const InboxEntry &o) { return o.time <= e.time; });
        const int index = int(at - m_all.cbegin());
        m_all.insert(index, e);
        // Every shown index at or past the insert point moves up by one, so m_shown still names
        // the same messages.
        for (int &i : m_shown)
            i += i >= index;
        // m_shown stays ascending. For shown 0, 2, 3 and a new index 2, the shift gives 0, 3, 4,
        // the new index goes in at row 1, and the list becomes 0, 2, 3, 4.
        if (!m_search || m_search->matches(e.number)) {
            const int row = int(std::find_if(m_shown.cbegin(), m_shown.cend(), [index](int i) { return i > index; }) -
                                m_shown.cbegin());
            beginInsertRows({}, row, row);
            m_shown.insert(row, index);
            endInsertRows();
        }
    }

private:
    void filter()
    {
        // An empty optional, before any search is set, lets every message through.
        m_shown.clear();
        for (int i = 0; i < m_all.size(); ++i)
            if (!m_search || m_search->matches(m_all.at(i).number))
                m_shown.append(i);
    }

    QList<InboxEntry> m_all;
    QList<int> m_shown; // indexes into m_all
    std::optional<InboxNumberSearch> m_search;
};

// Everything the worker produces, handed back in one piece through a shared_ptr.
struct InboxDialog::Reading
{
    InboxReading inbox;
    int countryCode = 0;
};

InboxDialog::InboxDialog(QString programFolder, int keepDays, QString region, QWidget *parent)
    : QDialog(parent),
      m_folder(std::move(programFolder)),
      m_keepDays(keepDays),
      m_model(new InboxModel(this)),
      m_note(new QLabel(QStringLiteral("正在读取收件箱…"), this)),
      m_search(new QLineEdit(this)),
      m_count(new QLabel(this)),
      m_table(new QTableView(this)),
      m_problemNote(new QLabel(this))
{
    setObjectName(QStringLiteral("dlgInbox"));
    setWindowTitle(QStringLiteral("收件箱"));
    m_note->setObjectName(QStringLiteral("lblInbox"));
    m_search->setObjectName(QStringLiteral("edtInboxSearch"));
    m_search->setPlaceholderText(QStringLiteral("按号码查找"));
    m_search->setClearButtonEnabled(true);
    m_count->setObjectName(QStringLiteral("lblInboxCount"));
    m_table->setObjectName(QStringLiteral("tblInbox"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_problemNote->setObjectName(QStringLiteral("lblInboxProblems"));
    m_problemNote->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
    m_problemNote->setWordWrap(true);
    m_problemNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problemNote->hide();

    auto *searchRow = new QHBoxLayout();
    searchRow->addWidget(new QLabel(QStringLiteral("号码:"), this));
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_count);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_note);
    layout->addLayout(searchRow);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_problemNote);
    layout->addWidget(buttons);
    resize(720, 480);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &typed) {
        m_model->setSearch(InboxNumberSearch(typed, m_countryCode));
        showCount();
    });
    showCount();

    auto result = std::make_shared<Reading>();
    // The thread captures copies and the result pointer, not this, and writes only into result.
    m_worker = QThread::create([result, folder = m_folder, keepDays, region] {
        result->inbox = InboxStore(folder).readKept(keepDays);
        result->countryCode = NumberChecker(NumberCheckSettings{region, false}).countryCode();
    });
    // This runs on the dialog's thread once the worker has ended.
    connect(m_worker, &QThread::finished, this, [this, result] { readingFinished(*result); });
    connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
    m_worker->start();
}

InboxDialog::~InboxDialog()
{
    // The reading holds nothing of the dialog; it ends before its thread goes.
    if (m_worker) {
        // There is no stop flag here: the destructor waits for the whole reading to end.
        m_worker->wait();
        delete m_worker;
    }
}

void InboxDialog::readingFinished(const Reading &result)
{
    // From here on, addReply puts replies straight into the model instead of holding them.
    m_reading = false;
    m_countryCode = result.countryCode;
    const QString days = m_keepDays > 0 ? QStringLiteral("最近%1天").arg(m_keepDays) : QStringLiteral("全部");
    m_note->setText(QStringLiteral("%1收到的短信(新的在上):").arg(days));
    m_problems = result.inbox.problems;
    m_model->setEntries(result.inbox.entries);
    // A search typed during the reading is made again with the country code just read.
    m_model->setSearch(InboxNumberSearch(m_search->text(), m_countryCode));
    // A reply stored while the files were read may be in them already.
    for (const InboxEntry &e : std::exchange(m_arrived, {}))
        if (!m_model->contains(e))
            m_model->insert(e);
    showCount();
    showProblems();
    emit readingDone();
}

void InboxDialog::addReply(const InboxEntry &entry)
{
    // The time is passed through InboxStore::storedTime so that a live reply compares equal to its
    // copy read from the files.
    const InboxEntry e{InboxStore::storedTime(entry.time), entry.number, entry.text};
    if (m_reading) {
        m_arrived << e;
        return;
    }
    m_model->insert(e);
    showCount();
}

QList<InboxEntry> InboxDialog::shown() const
{
    QList<InboxEntry> rows;
    for (int row = 0; row < m_model->rowCount(); ++row)
        rows << m_model->entry(row);
    return rows;
}

void InboxDialog::showCount()
{
    // The count is empty while reading, then the number of rows the search lets through.
    m_count->setText(m_reading ? QString() : QStringLiteral("共%1条").arg(m_model->rowCount()));
}

void InboxDialog::showProblems()
{
    QStringList lines;
    // With 8 problems there are five lines, then "……另有3处无法读取"; with none, the note stays hidden.
    for (qsizetype i = 0; i < std::min(m_problems.size(), kProblemsListed); ++i)
        lines << m_problems.at(i).text();
    if (m_problems.size() > kProblemsListed)
        lines << QStringLiteral("……另有%1处无法读取").arg(m_problems.size() - kProblemsListed);
    m_problemNote->setText(lines.join(u'\n'));
    m_problemNote->setVisible(!lines.isEmpty());
}
