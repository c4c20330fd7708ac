/*
 * Runs every opt-out list action as a read, change and keep cycle on a worker thread. run starts a
 * thread with a shared Outcome that the work fills; when the thread ends, finish on the dialog's
 * thread shows the list as read, calls the action's follow-up and, unless that follow-up started
 * another run, clears the busy state, emits settled and does a reload asked for meanwhile. m_busy
 * and m_worker hold actions to one at a time: the public actions return at once while busy, and
 * reload waits its turn instead. An import can take two runs: the first prepares the file, and
 * when the operator must pick a column, addImport runs the second.
 */
#include "optoutdialog.h"

#include "inbox/replyboard.h"
#include "numbers/columnchoicedialog.h"
#include "numbers/numberchecker.h"
#include "numbers/numberimport.h"
#include "optout/optoutedits.h"
#include "optout/optoutlist.h"
#include "platform/messagebox.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

// Filled on the worker thread and read in finish only after that thread has finished; run shares
// it between the two lambdas, so it lives as long as either.
struct OptOutDialog::Outcome
{
    // True only when the file loaded and the change ran on it.
    bool listRead = false;
    QString readError;   // the list could not be read: nothing was done
    QStringList numbers; // the list as the action left it (when read)
    OptOutAddition addition;
    qsizetype removed = 0;
    QString writeError; // the list (or the export) could not be written
    PreparedImport prepared;
};

namespace {

// Reads the list afresh, lets change work on it and keeps what it then holds.
template<typename Change>
void WithList(const QString &folder, const QString &region, OptOutDialog::Outcome &o, Change change)
{
    // A new list object is loaded each time, so every action starts from the file, not from the
    // model shown.
    OptOutList list(folder, region);
    // On a failed load the change never runs and listRead stays false.
    if (!list.load(&o.readError))
        return;
    change(list);
    // Taken after the change, so the dialog shows what the change left, even when its write
    // failed.
    o.numbers = list.numbers();
    o.listRead = true;
}

QPushButton *Button(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // No button becomes the default on focus, so Enter clicks none of them.
    button->setAutoDefault(false);
    return button;
}

} // namespace

OptOutDialog::OptOutDialog(QString programFolder, QString region, QWidget *parent)
    : QDialog(parent),
      m_folder(std::move(programFolder)),
      m_region(std::move(region)),
      m_model(new QStringListModel(this)),
      m_list(new QListView(this)),
      m_count(new QLabel(this)),
      m_note(new QLabel(this))
{
    setObjectName(QStringLiteral("dlgOptOut"));
    setWindowTitle(QStringLiteral("退订名单"));
    // The default chooser asks in a ColumnChoiceDialog over this dialog; setColumnChooser replaces
    // it.
    m_chooseColumn = [this](const QString &fileName, const QList<NumberColumn> &columns) {
        return ColumnChoiceDialog::choose(fileName, columns, this);
    };
    m_list->setObjectName(QStringLiteral("lstOptOut"));
    m_list->setModel(m_model);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_count->setObjectName(QStringLiteral("lblOptOutCount"));
    m_note->setObjectName(QStringLiteral("lblOptOutNote"));
    m_note->setWordWrap(true);

    auto *edit = new QPlainTextEdit(this);
    edit->setObjectName(QStringLiteral("edtOptOutAdd"));
    edit->setPlaceholderText(QStringLiteral("输入号码,多个号码用空格、逗号或换行分开"));
    edit->setTabChangesFocus(true);
    // Three text lines plus 12 pixels.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 12);
    m_edit = edit;
    auto *add = Button(QStringLiteral("添加"), "btnOptOutAdd", this);
    auto *remove = Button(QStringLiteral("移除"), "btnOptOutRemove", this);
    auto *import = Button(QStringLiteral("导入…"), "btnOptOutImport", this);
    auto *exportButton = Button(QStringLiteral("导出…"), "btnOptOutExport", this);
    // Disabled together by setBusy; the Close button is not among them, so the dialog can close
    // during an action and the destructor then waits.
    m_actions = {edit, add, remove, import, exportButton};

    auto *addRow = new QHBoxLayout();
    addRow->addWidget(edit, 1);
    addRow->addWidget(add, 0, Qt::AlignTop);
    auto *side = new QVBoxLayout();
    side->addWidget(remove);
    side->addWidget(import);
    side->addWidget(exportButton);
    side->addStretch(1);
    auto *middle = new QHBoxLayout();
    middle->addWidget(m_list, 1);
    middle->addLayout(side);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("名单中的号码不会收到任何通道发出的短信。"), this));
    layout->addWidget(m_count);
    layout->addLayout(middle, 1);
    layout->addLayout(addRow);
    layout->addWidget(m_note);
    layout->addWidget(buttons);
    resize(420, 520);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &OptOutDialog::addTyped);
    connect(remove, &QPushButton::clicked, this, &OptOutDialog::removeSelected);
    connect(import, &QPushButton::clicked, this, [this] {
        const QString filter = QStringLiteral("号码文件 (%1);;所有文件 (*)").arg(NumberFilePatterns().join(u' '));
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("导入退订号码"), QString(), filter);
        if (!path.isEmpty())
            importFile(path);
    });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("导出退订名单"), QStringLiteral("退订名单.txt"),
                                         QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
        if (!path.isEmpty())
            exportTo(path);
    });
    // Shows "共0个号码" until the first read lands.
    showList({});
    reload();
}

OptOutDialog::~OptOutDialog()
{
    // An action writing the file finishes: the list is never left half-changed.
    // Its thread object goes with the dialog, not with a later event.
    if (m_worker) {
        // m_worker is a QPointer, so it is null once the thread object is already deleted and
        // there is nothing to wait for.
        m_worker->wait();
        delete m_worker.data();
    }
}

void OptOutDialog::watch(ReplyBoard *board)
{
    // With a null board the dialog reloads only on its own actions; each optedOut reloads, after
    // any running action.
    if (board)
        connect(board, &ReplyBoard::optedOut, this, &OptOutDialog::reload);
}

QStringList OptOutDialog::numbers() const
{
    // The list as last shown, which can lag behind the file.
    return m_model->stringList();
}

void OptOutDialog::run(const QString &busyText, std::function<void(Outcome &)> work,
                       std::function<void(Outcome &)> then)
{
    setBusy(true, busyText);
    auto outcome = std::make_shared<Outcome>();
    // The work captures copies of its inputs and writes only to the shared Outcome.
    QThread *thread = QThread::create([work = std::move(work), outcome] { work(*outcome); });
    m_worker = thread;
    // Connected with this as context, so the follow-up runs on the dialog's thread after the work
    // has returned.
    connect(thread, &QThread::finished, this, [this, outcome, then = std::move(then)] { finish(*outcome, then); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void OptOutDialog::finish(Outcome &outcome, const std::function<void(Outcome &)> &then)
{
    // If then starts another run, m_worker points at the new thread, and the comparison below
    // keeps the dialog busy.
    const QPointer<QThread> done = m_worker;
    // A read error goes to the note and a message; the list is replaced only after a good read.
    if (!failed(outcome.readError) && outcome.listRead)
        showList(outcome.numbers);
    then(outcome);
    if (m_worker != done)
        return; // the action goes on with another step
    setBusy(false);
    emit settled();
    // However many reloads came in meanwhile, one runs now.
    if (m_reloadWanted) {
        m_reloadWanted = false;
        reload();
    }
}

void OptOutDialog::setBusy(bool busy, const QString &text)
{
    m_busy = busy;
    if (!busy)
        m_worker = nullptr;
    for (QWidget *w : std::as_const(m_actions))
        w->setEnabled(!busy);
    if (busy)
        note(text);
}

void OptOutDialog::showList(const QStringList &numbers)
{
    m_model->setStringList(numbers);
    m_count->setText(QStringLiteral("共%1个号码").arg(numbers.size()));
}

void OptOutDialog::note(const QString &text)
{
    m_note->setText(text);
}

bool OptOutDialog::failed(const QString &error)
{
    if (error.isEmpty())
        return false;
    note(error);
    ShowMessageBox(error);
    return true;
}

void OptOutDialog::reload()
{
    if (m_busy) {
        m_reloadWanted = true; // after the action in hand
        return;
    }
    run(
        QStringLiteral("正在读取退订名单…"),
        [folder = m_folder, region = m_region](Outcome &o) { WithList(folder, region, o, [](OptOutList &) {}); },
        [this](Outcome &o) {
            // Clears the busy note after a good read; on a read error the note keeps the error.
            if (o.listRead)
                note({});
        });
}

void OptOutDialog::addTyped()
{
    const QString text = m_edit->toPlainText();
    if (m_busy)
        return;
    // Whitespace alone is refused before any thread starts.
    if (text.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("请输入要加入退订名单的号码"));
        return;
    }
    run(
        QStringLiteral("正在加入退订名单…"),
        [folder = m_folder, region = m_region, text](Outcome &o) {
            NumberChecker checker(NumberCheckSettings{region, false});
            // Splitting and checking also happen on the worker.
            const QStringList texts = SplitTypedNumbers(text, checker);
            WithList(folder, region, o, [&o, &texts](OptOutList &list) { o.addition = AddToOptOutList(list, texts); });
        },
        [this](Outcome &o) {
            // On a read failure nothing was added, so the box keeps everything.
            if (!o.listRead)
                return; // the typed numbers stay
            if (failed(o.addition.error))
                return;
            // What could not be added stays in the box to be mended.
            m_edit->setPlainText(o.addition.rejected.join(u' '));
            note(o.addition.summary());
            if (!o.addition.rejected.isEmpty())
                ShowMessageBox(o.addition.rejectedText());
        });
}

void OptOutDialog::removeSelected()
{
    if (m_busy)
        return;
    // Sorting puts the numbers in list order: rows 5 and 2 selected give row 2's number, then row
    // 5's.
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    QStringList chosen;
    for (const QModelIndex &row : std::as_const(rows))
        chosen << row.data().toString();
    if (chosen.isEmpty()) {
        ShowMessageBox(QStringLiteral("请先在名单中选择要移除的号码"));
        return;
    }
    const QString question = chosen.size() == 1
                                 ? QStringLiteral("确定要把%1移出退订名单吗?").arg(chosen.first())
                                 : QStringLiteral("确定要把这%1个号码移出退订名单吗?").arg(chosen.size());
    // No is the default, and any answer but Yes cancels.
    if (ShowMessageBox(question, kNoticeCaption, mb::YesNo | mb::IconQuestion | mb::DefaultButton2) != mb::IdYes)
        return;
    run(
        QStringLiteral("正在移除…"),
        [folder = m_folder, region = m_region, chosen](Outcome &o) {
            WithList(folder, region, o, [&o, &chosen](OptOutList &list) {
                // Counted from the size before and after: 10 before and 8 after gives 2, whatever
                // chosen holds. A failed remove leaves it 0 with writeError set.
                const qsizetype before = list.numbers().size();
                if (list.remove(chosen, &o.writeError))
                    o.removed = before - list.numbers().size();
            });
        },
        [this](Outcome &o) {
            if (o.listRead && !failed(o.writeError))
                note(QStringLiteral("已移出%1个号码").arg(o.removed));
        });
}

void OptOutDialog::importFile(const QString &path)
{
    if (m_busy)
        return;
    const QString fileName = QFileInfo(path).fileName();
    run(
        QStringLiteral("正在导入%1…").arg(fileName),
        [folder = m_folder, region = m_region, path](Outcome &o) {
            // The list is touched only when the prepared import is ok; otherwise listRead stays
            // false and finish shows nothing.
            o.prepared = PrepareImport(path);
            if (o.prepared.import.ok)
                WithList(folder, region, o,
                         [&o](OptOutList &list) { o.addition = AddImportToOptOutList(list, o.prepared.import); });
        },
        [this, fileName](Outcome &o) {
            // The chooser runs here on the dialog's thread; addImport then starts a second run,
            // which finish sees as a changed m_worker, so the dialog stays busy.
            if (o.prepared.needsChoice()) {
                // Two or more columns hold numbers: the operator picks one.
                const int column = m_chooseColumn(fileName, o.prepared.columns);
                if (column < 0) {
                    note(QStringLiteral("没有导入%1").arg(fileName));
                    return;
                }
                // Built from the sheet already read, with the column picked.
                addImport(ImportFromSheet(o.prepared.file.sheet, column, fileName));
                return;
            }
            if (!failed(o.prepared.import.error) && o.listRead)
                imported(o.prepared.import, o.addition);
        });
}

void OptOutDialog::addImport(const NumberImport &import)
{
    // An error here starts no run, so finish of the first run sees m_worker unchanged and ends the
    // busy state.
    if (failed(import.error))
        return;
    run(
        QStringLiteral("正在导入%1…").arg(import.fileName),
        [folder = m_folder, region = m_region, import](Outcome &o) {
            WithList(folder, region, o,
                     [&o, &import](OptOutList &list) { o.addition = AddImportToOptOutList(list, import); });
        },
        [this, import](Outcome &o) {
            if (o.listRead)
                imported(import, o.addition);
        });
}

void OptOutDialog::imported(const NumberImport &import, const OptOutAddition &addition)
{
    if (failed(addition.error))
        return;
    const QString summary = QStringLiteral("导入%1: ").arg(import.fileName) + addition.summary(false);
    note(summary);
    // The rows that hold no number are named; the header is no loss.
    QList<SkippedCell> skipped = import.skipped;
    qsizetype skippedText = import.skippedText;
    // With a header, a first skipped cell in row 0 is the header: 3 skipped text cells with the
    // header report 2.
    if (!import.header.isEmpty() && !skipped.isEmpty() && skipped.first().row == 0) {
        skipped.removeFirst();
        --skippedText;
    }
    QStringList lines{summary};
    lines << SkippedLines(skipped, skippedText, import.fileName);
    if (!addition.rejected.isEmpty())
        lines << addition.rejectedText();
    // One message holds the summary, the skipped rows and the rejected numbers.
    ShowMessageBox(lines.join(u'\n'));
}

void OptOutDialog::exportTo(const QString &path)
{
    if (m_busy)
        return;
    run(
        QStringLiteral("正在导出…"),
        [folder = m_folder, region = m_region, path](Outcome &o) {
            WithList(folder, region, o,
                     [&o, &path](OptOutList &list) { (void)ExportOptOutList(list.numbers(), path, &o.writeError); });
        },
        [this, path](Outcome &o) {
            if (o.listRead && !failed(o.writeError))
                note(QStringLiteral("已导出%1个号码到%2").arg(o.numbers.size()).arg(QDir::toNativeSeparators(path)));
        });
}

QPushButton *MakeOptOutButton(const QString &programFolder, const QString &region, std::function<ReplyBoard *()> board,
                              QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("退订名单"), parent);
    button->setObjectName(QStringLiteral("bbtnOptOut"));
    // Each click makes a new dialog, deleted when closed, and asks board anew.
    QObject::connect(button, &QPushButton::clicked, button, [programFolder, region, board, button] {
        auto *dialog = new OptOutDialog(programFolder, region, button->window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (board)
            dialog->watch(board());
        // Window-modal and returns at once.
        dialog->open();
    });
    return button;
}
