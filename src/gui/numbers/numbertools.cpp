/*
 * Gives the number box three actions: import numbers from a file, check the list, and put back the
 * failed numbers of the last batch. They are window-wide shortcuts and also entries in the box's
 * context menu. Import and check run their heavy work on a one-off QThread through runWorker and
 * finish in a handler on this object's thread. Put-back reads the sender thread's records through
 * SenderThread::withSender and returns through CallIfAlive. m_busy allows one action at a time
 * and, together with the box being read-only during a batch, decides whether the actions are
 * enabled. Every path ends in done(), and m_generation counts edits so that a check of outdated
 * text is discarded.
 */
#include "numbertools.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "columnchoicedialog.h"
#include "journal/batchrecords.h"
#include "numbers/numberimport.h"
#include "platform/callifalive.h"
#include "platform/messagebox.h"
#include "platform/options.h"
#include "recipientedit.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QThread>

#include <memory>

NumberTools::NumberTools(RecipientEdit *box, QLabel *amount, const Options &options, SenderThread &sender,
                         LogFunction log, QWidget *window)
    : QObject(box),
      m_box(box),
      m_amount(amount),
      m_options(options),
      m_sender(sender),
      m_log(std::move(log)),
      m_window(window)
{
    // Held in a member, so the column choice can be replaced without showing the dialog; by
    // default it is the modal ColumnChoiceDialog.
    m_chooseColumn = [this](const QString &fileName, const QList<NumberColumn> &columns) {
        return ColumnChoiceDialog::choose(fileName, columns, m_window);
    };
    // The keys work wherever the focus is in the window; the menu shows them.
    auto make = [this](const QString &text, const char *name, const QKeySequence &key, void (NumberTools::*slot)()) {
        auto *action = new QAction(text, m_box);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        // WindowShortcut makes the keys work wherever the focus is inside the window, not only in
        // the box.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        m_box->addAction(action);
        return action;
    };
    m_import = make(QStringLiteral("导入号码…"), "actImportNumbers", QKeySequence(Qt::CTRL | Qt::Key_O),
                    &NumberTools::importNumbers);
    m_check = make(QStringLiteral("整理号码"), "actCheckNumbers", QKeySequence(Qt::CTRL | Qt::Key_L),
                   &NumberTools::checkNumbers);
    // An empty key sequence: this action is reached only from the menu.
    m_failed = make(QStringLiteral("放入失败号码"), "actFailedNumbers", QKeySequence(), &NumberTools::putBackFailed);
    m_box->setExtraMenuActions({m_import, m_check, m_failed});
    // Only the first dropped path is imported; the others are ignored.
    connect(m_box, &RecipientEdit::filesDropped, this, [this](const QStringList &paths) { importFile(paths.first()); });
    // Every text change counts, including changes the tools make themselves.
    connect(m_box, &RecipientEdit::textChanged, this, [this] { ++m_generation; });
    // The menu is built when it opens; the actions follow the box's state then.
    m_box->installEventFilter(this);
    updateActions();
}

// Blocks until a running file read or check returns, so its thread finishes before this object
// goes.
NumberTools::~NumberTools()
{
    // A file being read holds no window state; let it finish before the
    // thread object goes.
    if (m_worker)
        m_worker->wait();
}

bool NumberTools::eventFilter(QObject *watched, QEvent *event)
{
    // The enabled state is refreshed just before the menu is built; the event is then passed on
    // unchanged.
    if (watched == m_box && event->type() == QEvent::ContextMenu)
        updateActions();
    return QObject::eventFilter(watched, event);
}

void NumberTools::updateActions()
{
    // Enabled only when no action is running and no batch has made the box read-only.
    const bool free = !m_busy && !m_box->isReadOnly();
    m_import->setEnabled(free);
    m_check->setEnabled(free);
    m_failed->setEnabled(free);
}

void NumberTools::runWorker(std::function<void()> work, std::function<void()> then)
{
    m_busy = true;
    updateActions();
    // The work runs on a new thread. then is connected with this object as its context, so it runs
    // on this object's thread after the work returns, and the thread deletes itself afterwards.
    QThread *thread = QThread::create(std::move(work));
    m_worker = thread;
    connect(thread, &QThread::finished, this, std::move(then));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void NumberTools::refuse(const QString &text)
{
    ShowMessageBox(text);
}

// Every action path calls this exactly once. It clears the busy flag before emitting finished.
void NumberTools::done()
{
    m_busy = false;
    updateActions();
    emit finished();
}

void NumberTools::importNumbers()
{
    if (m_busy || m_box->isReadOnly())
        return;
    const QString filter = QStringLiteral("号码文件 (%1);;所有文件 (*)").arg(NumberFilePatterns().join(u' '));
    const QString path = QFileDialog::getOpenFileName(m_window, QStringLiteral("导入号码"), QString(), filter);
    if (!path.isEmpty())
        importFile(path);
}

void NumberTools::importFile(const QString &path)
{
    if (m_busy || m_box->isReadOnly())
        return;
    // Shared by both lambdas: the worker fills it and the finished handler reads it afterwards, so
    // the two never touch it at the same time.
    auto work = std::make_shared<FileWork>();
    // Read now and passed to PrepareImport as its firstColumn flag, so a later change of mode does
    // not affect a read already started.
    const bool firstColumn = m_autoMode;
    runWorker(
        [path, work, firstColumn] {
            work->prepared = PrepareImport(path, firstColumn);
            // The lines are joined only when the import succeeded; otherwise they stay empty.
            if (work->prepared.import.ok)
                work->lines = work->prepared.import.numbers.join(u'\n');
        },
        [this, path, work] { fileRead(path, *work); });
}

void NumberTools::fileRead(const QString &path, FileWork &work)
{
    const QString fileName = QFileInfo(path).fileName();
    const bool choose = work.prepared.needsChoice();
    NumberImport import = std::move(work.prepared.import);
    QString lines = std::move(work.lines);
    if (choose) {
        // Two or more columns hold numbers: the operator picks one.
        const int column = m_chooseColumn(fileName, work.prepared.columns);
        if (column < 0) {
            done(); // cancelled: nothing changes
            return;
        }
        import = ImportFromSheet(work.prepared.file.sheet, column, fileName);
        lines = import.numbers.join(u'\n');
    }
    if (!import.ok) {
        m_log(import.error);
        // done() runs before the modal message box, so the actions are free again while the
        // message is shown.
        done();
        ShowMessageBox(import.error);
        return;
    }
    // Checked after the read, because a batch may have started while the worker ran.
    if (m_box->isReadOnly()) {
        // A batch started while the file was read: the list stays as it is.
        const QString text = QStringLiteral("正在发送短信, 号码没有导入: %1").arg(fileName);
        m_log(text);
        done();
        ShowMessageBox(text);
        return;
    }
    // Appended as one undoable step; the numbers already in the box are kept.
    m_box->appendLinesUndoable(lines);
    m_log(import.logLines().join(u'\n'));
    emit fieldsImported(import.fields);
    done();
}

void NumberTools::checkNumbers()
{
    if (m_busy || m_box->isReadOnly())
        return;
    const QString text = m_box->toPlainText();
    // The settings and the text are copied here on the window's thread; the worker only works on
    // copies.
    const NumberCheckSettings settings = NumberCheckSettings::fromOptions(m_options);
    // Example: a check starts at generation 5, and the operator types before it ends, making it 6;
    // listChecked then discards the result.
    const quint64 generation = m_generation;
    auto result = std::make_shared<NumberListCheck>();
    runWorker(
        [text, settings, result] {
            NumberChecker checker(settings);
            *result = CheckNumberList(text, checker);
        },
        [this, generation, result] { listChecked(generation, *result); });
}

void NumberTools::listChecked(quint64 generation, const NumberListCheck &result)
{
    if (generation != m_generation || m_box->isReadOnly()) {
        // Edited (or a batch started) meanwhile: the check no longer fits the box.
        m_log(QStringLiteral("整理号码: 号码在整理期间被修改, 没有改动号码, 请重新整理"));
        done();
        return;
    }
    if (!result.error.isEmpty()) {
        const QString text = QStringLiteral("整理号码: ") + result.error;
        m_log(text);
        done();
        ShowMessageBox(text);
        return;
    }
    // An unchanged list leaves the box and its undo history as they are.
    if (result.text != m_box->toPlainText())
        m_box->replaceAllUndoable(result.text);
    m_log(result.logLines().join(u'\n'));
    // Shown until the box is next edited (the window's count takes over
    // then); the caption "手机数量:" stands before the label.
    m_amount->setText(result.amountFigures());
    done();
}

void NumberTools::putBackFailed()
{
    if (m_busy || m_box->isReadOnly())
        return;
    // Set before posting; failuresFetched clears it through done(). If this object is gone by
    // then, CallIfAlive drops the answer.
    m_busy = true;
    updateActions();
    // The record lives on the sender thread: read there, answered here.
    QPointer<NumberTools> self(this);
    m_sender.withSender([self](Sender &sender) {
        // The journal of the last batch knows its numbers across a crash and
        // a resume; without records (none kept) the engine's own record of
        // the batch it ran answers.
        BatchNumbers journal;
        if (const QString &folder = sender.engine().recordsFolder(); !folder.isEmpty()) {
            // Waits on the engine's records before LastBatchNumbers reads the folder.
            sender.engine().waitForRecords();
            journal = LastBatchNumbers(folder);
        }
        const PassFailures &record = sender.engine().lastPassFailures();
        // A journal counts as found when it has a path. Its lists then win over the engine's
        // in-memory record, even when they are empty.
        const bool fromJournal = !journal.journalPath.isEmpty();
        const bool hasBatch = fromJournal || record.hasBatch();
        const QStringList failed = fromJournal ? journal.failed : record.failed();
        const QStringList maybeSent = fromJournal ? journal.maybeSent : record.maybeSent();
        // The three values go back by copy; the handler runs only if the tools still exist.
        CallIfAlive(self, [hasBatch, failed, maybeSent](NumberTools &tools) {
            tools.failuresFetched(hasBatch, failed, maybeSent);
        });
    });
}

void NumberTools::failuresFetched(bool hasBatch, const QStringList &failed, const QStringList &maybeSent)
{
    // No batch yet, or a batch with nothing to put back: the actions are freed and a message
    // explains which case it is.
    if (!hasBatch || (failed.isEmpty() && maybeSent.isEmpty())) {
        done();
        refuse(hasBatch ? QStringLiteral("上一批发送没有失败的号码。")
                        : QStringLiteral("还没有发送过短信, 没有失败的号码。"));
        return;
    }
    QStringList numbers = failed;
    if (!maybeSent.isEmpty()) {
        const QString question = QStringLiteral("上一批发送中有%1个号码可能已发送(通道没有应答)。\n"
                                                "也放入这些号码吗? 再发送时, 它们可能收到两条相同的短信。")
                                     .arg(maybeSent.size());
        // DefaultButton2 makes No the default, so the maybe-sent numbers are added only on an
        // explicit Yes.
        if (ShowMessageBox(question, kNoticeCaption, mb::YesNo | mb::IconQuestion | mb::DefaultButton2) == mb::IdYes)
            numbers += maybeSent;
    }
    // numbers is empty when nothing failed and the operator declined; the box is read-only when a
    // batch started during the question.
    if (numbers.isEmpty() || m_box->isReadOnly()) {
        m_log(QStringLiteral("放入失败号码: 没有改动号码"));
        done();
        return;
    }
    // Replaces the whole list in the box, as one undoable step.
    m_box->replaceAllUndoable(numbers.join(u'\n'));
    QString line = QStringLiteral("放入失败号码: %1个").arg(numbers.size());
    // Example: 3 failed plus 2 accepted maybe-sent gives 5 numbers, logged as 5个(其中可能已发送2个).
    if (numbers.size() > failed.size())
        line += QStringLiteral("(其中可能已发送%1个)").arg(numbers.size() - failed.size());
    m_log(line);
    done();
}
