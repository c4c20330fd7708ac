#pragma once

#include "numbers/numbersheet.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;
class QThread;
class ReplyBoard;
struct NumberImport;
struct OptOutAddition;

// "退订名单": the numbers of SMSOptOut.txt in the program folder, one a row,
// with 添加 (numbers typed or pasted), 移除 (the selected ones, after a
// question), 导入… (a numbers file, through the importer of the number box)
// and 导出… (a text file). The file is the truth: every action reads it
// afresh, changes it and shows it as it then stands. Reading and writing a
// list of 100,000 numbers takes a good part of a second (bench_optout), so
// each action runs on a worker thread, one at a time; the buttons wait
// meanwhile. A file that cannot be read or written is named in a message and
// nothing is lost: the list, the file and the typed text stay as they were.
class OptOutDialog : public QDialog
{
    Q_OBJECT
public:
    // Picks one of two or more qualifying columns: its index, or -1 to cancel.
    using ColumnChooser = std::function<int(const QString &fileName, const QList<NumberColumn> &columns)>;

    OptOutDialog(QString programFolder, QString region, QWidget *parent = nullptr);
    ~OptOutDialog() override;

    // A reply that puts its sender on the list shows in the open dialog.
    void watch(ReplyBoard *board);
    void setColumnChooser(ColumnChooser chooser) { m_chooseColumn = std::move(chooser); }

    // Reads the file again.
    void reload();
    // "添加": the numbers typed into the box.
    void addTyped();
    // "移除": the selected numbers, after a question.
    void removeSelected();
    // "导入…" after the file is chosen.
    void importFile(const QString &path);
    // "导出…" after the file is chosen.
    void exportTo(const QString &path);

    // The list as shown.
    [[nodiscard]] QStringList numbers() const;
    // An action is running.
    [[nodiscard]] bool isBusy() const { return m_busy; }

    // What an action did on the worker thread.
    struct Outcome;

Q_SIGNALS:
    // An action has ended (with the list shown as it then stood).
    void settled();

private:
    // Runs work on a worker thread, then then here; busyText shows meanwhile.
    void run(const QString &busyText, std::function<void(Outcome &)> work, std::function<void(Outcome &)> then);
    void finish(Outcome &outcome, const std::function<void(Outcome &)> &then);
    // The second step of an import whose column the operator picked.
    void addImport(const NumberImport &import);
    void imported(const NumberImport &import, const OptOutAddition &addition);
    void setBusy(bool busy, const QString &text = {});
    void showList(const QStringList &numbers);
    void note(const QString &text);
    // Shows error under the list and in a message; false when it is empty.
    bool failed(const QString &error);

    QString m_folder;
    QString m_region;
    ColumnChooser m_chooseColumn;
    bool m_busy = false;
    bool m_reloadWanted = false;
    QPointer<QThread> m_worker;
    QStringListModel *m_model;
    QListView *m_list;
    QLabel *m_count;
    QLabel *m_note;
    QPlainTextEdit *m_edit;
    QList<QWidget *> m_actions;
};

// The button "退订名单" (object name "bbtnOptOut") opening it; board, asked
// when the dialog opens, gives the replies (none without a modem).
[[nodiscard]] QPushButton *MakeOptOutButton(const QString &programFolder, const QString &region,
                                            std::function<ReplyBoard *()> board, QWidget *parent);
