#pragma once

#include "numbers/numberfile.h"
#include "numbers/numberimport.h"
#include "numbers/numberlistcheck.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class Options;
class QAction;
class QLabel;
class QThread;
class QWidget;
class RecipientEdit;
class SenderThread;

// The number box's tools in its context menu: "导入号码…" (Ctrl+O, also a
// file dropped onto the box), "整理号码" (Ctrl+L) and "放入失败号码". Files
// are read and lists checked on a worker thread, so the window stays live;
// each change of the box is one undo step. The failed numbers come from the
// batch engine's record of the last batch, fetched on the sender thread.
class NumberTools : public QObject
{
    Q_OBJECT
public:
    using LogFunction = std::function<void(const QString &text)>;
    // Picks one of two or more qualifying columns: the column's index, or -1
    // to cancel. The window shows ColumnChoiceDialog; tests answer themselves.
    using ColumnChooser = std::function<int(const QString &fileName, const QList<NumberColumn> &columns)>;

    NumberTools(RecipientEdit *box, QLabel *amount, const Options &options, SenderThread &sender, LogFunction log,
                QWidget *window);
    ~NumberTools() override;

    QAction *importAction() const { return m_import; }
    QAction *checkAction() const { return m_check; }
    QAction *failedAction() const { return m_failed; }

    void setColumnChooser(ColumnChooser chooser) { m_chooseColumn = std::move(chooser); }
    // Automatic mode: the first qualifying column, no question.
    void setAutoMode(bool autoMode) { m_autoMode = autoMode; }

    // "导入号码…": asks for a file, then importFile.
    void importNumbers();
    // Reads path on a worker thread and appends its numbers to the box.
    void importFile(const QString &path);
    // "整理号码".
    void checkNumbers();
    // "放入失败号码".
    void putBackFailed();

    // A file is being read or a list checked.
    [[nodiscard]] bool isBusy() const { return m_busy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // An import, check or put-back has finished (changed the box or not).
    void finished();
    // An import appended numbers: the columns of its sheet (none without a header).
    void fieldsImported(const SheetFields &fields);

private:
    // What the worker thread makes of a file: the import prepared, and its
    // numbers joined by line breaks where it is settled.
    struct FileWork
    {
        PreparedImport prepared;
        QString lines;
    };
    void fileRead(const QString &path, FileWork &work);
    void listChecked(quint64 generation, const NumberListCheck &result);
    void failuresFetched(bool hasBatch, const QStringList &failed, const QStringList &maybeSent);
    void refuse(const QString &text);
    void updateActions();
    void done();
    // Runs work on a thread of its own, then then on this object's thread.
    void runWorker(std::function<void()> work, std::function<void()> then);

    RecipientEdit *m_box;
    QLabel *m_amount;
    const Options &m_options;
    SenderThread &m_sender;
    LogFunction m_log;
    QWidget *m_window;
    ColumnChooser m_chooseColumn;
    bool m_autoMode = false;
    bool m_busy = false;
    quint64 m_generation = 0; // counts the box's changes
    QPointer<QThread> m_worker;
    QAction *m_import;
    QAction *m_check;
    QAction *m_failed;
};
