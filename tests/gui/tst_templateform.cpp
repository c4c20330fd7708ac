/*
 * Tests the template editor dialog against the template file it reads and writes. Before each
 * test, init makes a fresh program folder holding a two-template file in the codec's encoding and
 * installs a recorder that captures every message box and supplies the answer to Yes/No questions.
 * form() then creates and shows the dialog on first use, so the dialog reads whatever file the
 * test has left in place. Tests drive the dialog through its public widgets and check the result
 * against the recorded boxes, a separate TemplateStore or the file's raw bytes.
 */
#include "mainwindow.h"
#include "messageboxrecorder.h"
#include "tempfolder.h"
#include "templateform.h"

#include "batch/senderthread.h"
#include "platform/codec.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "rest/templatestore.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The file the form and TemplateStore share; tests compare its raw bytes before and after an
// action to prove that nothing was written.
const QString kFile = QStringLiteral("TavrelTemplate.ini");

// Two templates as the Windows version writes them (legacy code page, CR LF).
const QString kTwoTemplates = QStringLiteral("[验证]\r\nTemplateName=验证\r\nTemplateType=验证码\r\n"
                                             "TemplateID=SMS_7\r\nTemplateContent=验证码${code},${minute}分钟有效\r\n"
                                             "JSON={\"template_type\":\"验证码\"}\r\n\r\n"
                                             "[充值]\r\nTemplateName=充值\r\nTemplateType=通知\r\n"
                                             "TemplateID=SMS_8\r\nTemplateContent=卡${card}已充值\r\nJSON=\r\n");

// Returns the five edit boxes in the order name, type, ID, content, JSON; comparing with
// QStringList(5) therefore means all five are empty.
QStringList fieldsOf(const TTemplateForm &f)
{
    return {f.edtTemplateName->text(), f.edtTemplateType->text(), f.edtTemplateID->text(),
            f.mmTemplateContent->toPlainText(), f.edtJSON->text()};
}

// Lists the combo box items in their order, which for the seeded file is the order of the file's
// sections.
QStringList listOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Types text key by key, Chinese included (QTest::keyClicks takes Latin-1 only).
void type(QWidget *widget, const QString &text)
{
    // Each character goes through key handling as if typed, so the form reacts as it would to a
    // user, not as it would to setText; a newline becomes Return, so a plain-text box gets a real
    // line break.
    for (const QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Sets only the first four fields and leaves JSON alone; missing entries become empty through
// value(i), so an empty list clears all four.
void fill(TTemplateForm &f, const QStringList &values)
{
    f.edtTemplateName->setText(values.value(0));
    f.edtTemplateType->setText(values.value(1));
    f.edtTemplateID->setText(values.value(2));
    f.mmTemplateContent->setPlainText(values.value(3));
}

} // namespace

// Each test gets its own folder, recorder and form from init and form(); cleanup tears them down
// between tests.
class TestTemplateForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controls_data();
    void controls();
    void listAndSelect();
    void saveFocusRule_data();
    void saveFocusRule();
    void saveAndDelete();
    void unwritableFile();
    void generateAndAccept_data();
    void generateAndAccept();
    void pasteCopyHelp();
    void escape();
    void openedFromMainWindow();
    void aloneEndsWithTheEditor();

private:
    // Creates and shows the dialog on the first call only, so a test can change the file first
    // (unwritableFile removes it) and still get a form that reads the changed state.
    TTemplateForm &form();

    // Holds the temporary program folder; destroyed last in cleanup, after the form that may still
    // touch its files.
    std::unique_ptr<TempProgramFolder> m_dir;
    // Captures message boxes instead of showing them; its answer is set per test with setAnswer.
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    // Null until form() is first called; reset by tests that need a fresh dialog.
    std::unique_ptr<TTemplateForm> m_form;
};

void TestTemplateForm::init()
{
    // The folder comes first because the file is written into it; the text is encoded with Codec,
    // so the test data passes through the same conversion the store uses on reading.
    m_dir = std::make_unique<TempProgramFolder>();
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_dir->write(kFile, Codec().fromUnicode(kTwoTemplates));
}

void TestTemplateForm::cleanup()
{
    // The form goes first so it never outlives the recorder or the folder it uses.
    m_form.reset();
    m_boxes.reset();
    m_dir.reset();
}

TTemplateForm &TestTemplateForm::form()
{
    if (!m_form) {
        m_form = std::make_unique<TTemplateForm>();
        m_form->show();
        // QVERIFY returns from the function it sits in; wrapping it in a lambda keeps a failure
        // from leaving form() without returning its reference.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_form.get())); }();
    }
    return *m_form;
}

// Each row gives an object name, the expected caption (empty for edit boxes) and the expected
// tooltip, which defaults to empty.
void TestTemplateForm::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");

    // The object name serves both as the row tag and as the name searched for with findChild.
    const auto row = [](const char *name, const QString &text, const QString &hint = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << text << hint;
    };
    row("Button1", QStringLiteral("新建模板"));
    row("Button2", QStringLiteral("保存模板"));
    row("Button3", QStringLiteral("删除模板"));
    row("btnPaste", QStringLiteral("粘贴"));
    row("btnGenerate", QStringLiteral("生成"));
    row("btnCopy", QStringLiteral("复制到剪切板"));
    row("btnOK", QStringLiteral("确认"));
    row("btnCancel", QStringLiteral("取消"));
    row("btnHelp1", QStringLiteral("帮助"));
    row("edtTemplateName", {}, QStringLiteral("自定义名称"));
    row("edtTemplateType", {}, QStringLiteral("短信帐号申请时的类型"));
    row("edtTemplateID", {}, QStringLiteral("大鱼模板申请时的模板ID"));
    row("mmTemplateContent", {}, QStringLiteral("大鱼平台申请的模板内容部分"));
    row("edtJSON", {}, QStringLiteral("模板JSON版,用于在主程序中设置"));
    // Labels: the four required ones are red.
    row("lblTemplateName", QStringLiteral("模板名称*"), QStringLiteral("自定义名称"));
    row("lblTemplateType", QStringLiteral("模板类型*"), QStringLiteral("短信帐号申请时的类型\n例如:通知  验证码"));
    row("lblTemplateID", QStringLiteral("模板ID*"), QStringLiteral("大鱼模板申请时的模板ID"));
    row("lblTemplateContent", QStringLiteral("模板内容*"), QStringLiteral("大鱼平台申请的模板内容部分"));
    // Without a trailing asterisk this label is expected not to be red, unlike the four before it.
    row("lblJSON", QStringLiteral("模板"), QStringLiteral("模板JSON版,用于在主程序中设置"));
}

// Checks one widget per row, plus the window title and the starting state of the panel and the
// list, which every row repeats.
void TestTemplateForm::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    TTemplateForm &f = form();
    QCOMPARE(f.windowTitle(), QStringLiteral("岚朵短信模板配置"));
    auto *w = f.findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->toolTip(), hint);
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        QCOMPARE(b->text(), text);
        // No button may be autoDefault, so focusing a button never makes it the dialog's default,
        // and Return in an edit box clicks nothing.
        QVERIFY(!b->autoDefault());
    }
    if (auto *l = qobject_cast<QLabel *>(w)) {
        QCOMPARE(l->text(), text);
        // Compares two bools: the label is red exactly when its text ends with an asterisk.
        QCOMPARE(l->palette().color(QPalette::WindowText) == QColor(Qt::red), text.endsWith(u'*'));
    }
    // The matching panel starts hidden and the template list accepts typed names, whatever the
    // row.
    QVERIFY(f.pnlMatching->isHidden());
    QVERIFY(f.cbTemplateList->isEditable());
}

void TestTemplateForm::listAndSelect()
{
    TTemplateForm &f = form();
    // Both seeded sections are listed, with nothing chosen yet and all five fields empty.
    QCOMPARE(listOf(f.cbTemplateList), (QStringList{QStringLiteral("验证"), QStringLiteral("充值")}));
    QCOMPARE(f.cbTemplateList->currentText(), QString());
    QCOMPARE(fieldsOf(f), QStringList(5));

    // Choosing from the list.
    f.cbTemplateList->setCurrentIndex(1);
    // Index 1 is the second section, whose JSON line is empty, so the JSON box stays empty.
    QCOMPARE(fieldsOf(f), (QStringList{QStringLiteral("充值"), QStringLiteral("通知"), QStringLiteral("SMS_8"),
                                       QStringLiteral("卡${card}已充值"), QString()}));

    // Typing: the file is read anew, so a template saved elsewhere shows at once.
    TemplateStore other;
    // This second store writes straight to the file while the form is open, without the form being
    // told.
    QVERIFY(other.save(
        {QStringLiteral("会员"), QStringLiteral("通知"), QStringLiteral("SMS_9"), QStringLiteral("欢迎"), QString()}));
    // The text is cleared first; the names are then typed key by key, and the fields follow the
    // finished text.
    f.cbTemplateList->lineEdit()->clear();
    type(f.cbTemplateList->lineEdit(), QStringLiteral("验证"));
    QCOMPARE(f.cbTemplateList->currentText(), QStringLiteral("验证"));
    QCOMPARE(fieldsOf(f), (QStringList{QStringLiteral("验证"), QStringLiteral("验证码"), QStringLiteral("SMS_7"),
                                       QStringLiteral("验证码${code},${minute}分钟有效"),
                                       QStringLiteral("{\"template_type\":\"验证码\"}")}));
    f.cbTemplateList->lineEdit()->clear();
    type(f.cbTemplateList->lineEdit(), QStringLiteral("会员"));
    QCOMPARE(f.edtTemplateID->text(), QStringLiteral("SMS_9"));

    // A name no template has empties the five fields.
    type(f.cbTemplateList->lineEdit(), QStringLiteral("x"));
    // The "x" is appended to the name typed before, giving a name that no section has.
    QCOMPARE(fieldsOf(f), QStringList(5));

    // New empties the list text and the fields.
    f.cbTemplateList->setCurrentIndex(0);
    // Ensures there is something for New to clear.
    QVERIFY(!f.edtTemplateName->text().isEmpty());
    f.Button1->click();
    QCOMPARE(f.cbTemplateList->currentText(), QString());
    QCOMPARE(fieldsOf(f), QStringList(5));
    // New clears the form without asking anything.
    QVERIFY(m_boxes->boxes().isEmpty());
}

// Each row gives values for fill and the widget that must hold the focus after Save;
// whitespace-only values count as empty, and the first empty field in the order name, type, ID,
// content wins ("type empty" has an empty ID too, yet the focus goes to the type).
void TestTemplateForm::saveFocusRule_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("focus");

    QTest::newRow("all empty") << QStringList{} << QStringLiteral("edtTemplateName");
    QTest::newRow("name of blanks") << QStringList{QStringLiteral("  "), QStringLiteral("t"), QStringLiteral("i"),
                                                   QStringLiteral("c")}
                                    << QStringLiteral("edtTemplateName");
    QTest::newRow("type empty") << QStringList{QStringLiteral("n"), QString(), QString(), QStringLiteral("c")}
                                << QStringLiteral("edtTemplateType");
    QTest::newRow("id of blanks") << QStringList{QStringLiteral("n"), QStringLiteral("t"), QStringLiteral(" \t"),
                                                 QStringLiteral("c")}
                                  << QStringLiteral("edtTemplateID");
    QTest::newRow("content of blank lines")
        << QStringList{QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("i"), QStringLiteral(" \n \n")}
        << QStringLiteral("mmTemplateContent");
}

void TestTemplateForm::saveFocusRule()
{
    QFETCH(QStringList, values);
    QFETCH(QString, focus);
    TTemplateForm &f = form();
    const QByteArray before = m_dir->read(kFile);
    fill(f, values);
    // The focus is moved away first, so where it ends up shows that Save moved it.
    f.btnCopy->setFocus();
    f.Button2->click();
    QCOMPARE(f.focusWidget() ? f.focusWidget()->objectName() : QString(), focus);
    // A blank required field gets no message box, and the file keeps its exact bytes.
    QVERIFY(m_boxes->boxes().isEmpty());
    QCOMPARE(m_dir->read(kFile), before);
}

void TestTemplateForm::saveAndDelete()
{
    TTemplateForm &f = form();
    // A separate reader of the same file, used to check what Save and Delete actually wrote.
    const TemplateStore store;

    // A new template; its content's line break is kept as a blank.
    fill(f, {QStringLiteral(" 生日 "), QStringLiteral("通知"), QStringLiteral("SMS_1"),
             QStringLiteral("祝${name}\n生日快乐")});
    // Save writes the JSON box as it stands; it appears unchanged as the last field of the record
    // below.
    f.edtJSON->setText(QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"生日\",\"${name}\":\"[姓名]\"}"));
    f.Button2->click();
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(m_boxes->boxes()[0].text, QStringLiteral("保存当前模板成功"));
    QCOMPARE(m_boxes->boxes()[0].caption, QStringLiteral("温馨提示"));
    // The success message carries only the information icon.
    QCOMPARE(m_boxes->boxes()[0].flags, mb::IconInformation);
    QCOMPARE(listOf(f.cbTemplateList),
             (QStringList{QStringLiteral("验证"), QStringLiteral("充值"), QStringLiteral("生日")}));
    QCOMPARE(f.cbTemplateList->currentText(), QStringLiteral("生日"));
    // The name is trimmed in the file and in the list ("生日") while the edit box keeps the blanks
    // it was typed with.
    QCOMPARE(f.edtTemplateName->text(), QStringLiteral(" 生日 "));
    QCOMPARE(store.read(QStringLiteral("生日")),
             (TemplateRecord{QStringLiteral("生日"), QStringLiteral("通知"), QStringLiteral("SMS_1"),
                             QStringLiteral("祝${name} 生日快乐"), f.edtJSON->text()}));
    // What the file holds is what a reload shows.
    f.cbTemplateList->setCurrentIndex(0);
    // Choosing another template and coming back reloads from the file, which holds the content
    // with its line break turned into a blank.
    f.cbTemplateList->setCurrentIndex(2);
    QCOMPARE(f.mmTemplateContent->toPlainText(), QStringLiteral("祝${name} 生日快乐"));

    // Saving under the name of another template overwrites it; each name shows once.
    fill(f, {QStringLiteral("充值"), QStringLiteral("通知"), QStringLiteral("SMS_80"), QStringLiteral("新的")});
    f.Button2->click();
    // Still three entries: the overwritten name is not added a second time.
    QCOMPARE(listOf(f.cbTemplateList),
             (QStringList{QStringLiteral("验证"), QStringLiteral("充值"), QStringLiteral("生日")}));
    QCOMPARE(store.templateId(QStringLiteral("充值")), QStringLiteral("SMS_80"));

    // A name that cannot be a section name: a clear message, nothing written.
    m_boxes->clear();
    const QByteArray before = m_dir->read(kFile);
    fill(f, {QStringLiteral("a]b"), QStringLiteral("通知"), QStringLiteral("SMS_2"), QStringLiteral("c")});
    f.Button2->click();
    // The form shows the store's own wording for the rejected name, moves the focus to the name
    // box and keeps the typed name.
    QCOMPARE(m_boxes->texts(), QStringList{TemplateStore::nameProblem(QStringLiteral("a]b"))});
    QCOMPARE(f.focusWidget(), f.edtTemplateName);
    QCOMPARE(m_dir->read(kFile), before);
    QCOMPARE(f.edtTemplateName->text(), QStringLiteral("a]b"));

    // Delete, without a question.
    m_boxes->clear();
    f.cbTemplateList->setCurrentIndex(1);
    f.Button3->click();
    QVERIFY(m_boxes->boxes().isEmpty());
    QVERIFY(!store.contains(QStringLiteral("充值")));
    QCOMPARE(listOf(f.cbTemplateList), (QStringList{QStringLiteral("验证"), QStringLiteral("生日")}));
    // After a delete the list text and all five fields are empty.
    QCOMPARE(fieldsOf(f), QStringList(5));

    // Delete with an empty list text, or a name not in the file: the file stays.
    const QByteArray after = m_dir->read(kFile);
    // The name box holds an existing template's name, but the list text is empty, so nothing is
    // deleted and the boxes keep their values.
    fill(f, {QStringLiteral("验证"), QStringLiteral("t"), QStringLiteral("i"), QStringLiteral("c")});
    f.Button3->click();
    QCOMPARE(f.edtTemplateName->text(), QStringLiteral("验证"));
    // A list text that no section has; Delete leaves the file byte for byte as it was.
    f.cbTemplateList->setEditText(QStringLiteral("没有"));
    f.Button3->click();
    QCOMPARE(m_dir->read(kFile), after);
    QCOMPARE(listOf(f.cbTemplateList), (QStringList{QStringLiteral("验证"), QStringLiteral("生日")}));
}

void TestTemplateForm::unwritableFile()
{
    // The file is removed before the form exists, so the form starts with an empty list.
    QVERIFY(QFile::remove(m_dir->file(kFile)));
    TTemplateForm &f = form();
    // A folder where the file should be: nothing can be written.
    QVERIFY(QDir(m_dir->path()).mkdir(kFile));
    const QStringList values{QStringLiteral("生日"), QStringLiteral("通知"), QStringLiteral("SMS_1"),
                             QStringLiteral("第一行\n第二行")};
    fill(f, values);
    f.Button2->click();
    QCOMPARE(m_boxes->boxes().size(), 1);
    // The failure message starts with the save-failed text and names the file.
    QVERIFY(m_boxes->boxes()[0].text.startsWith(QStringLiteral("保存模板失败:")));
    QVERIFY(m_boxes->boxes()[0].text.contains(kFile));
    // The fields keep what was typed, line break included, and JSON stays empty.
    QCOMPARE(fieldsOf(f), values + QStringList{QString()});
}

// Each row gives the template content, the lines typed into the field box, the recorder's answer
// to a Yes/No question, the placeholders the panel must list, the question expected, the JSON box
// afterwards and whether the panel stays open.
void TestTemplateForm::generateAndAccept_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("question"); // empty: no question is asked
    QTest::addColumn<QString>("json");     // the JSON box afterwards; empty: unchanged
    QTest::addColumn<bool>("panelStays");

    // The expected JSON takes template_type and SMSTYPE from the type and name of the first seeded
    // template, which generateAndAccept selects.
    const QStringList codeMinute{QStringLiteral("${code}"), QStringLiteral("${minute}")};
    const QString codeMinuteJson = QStringLiteral("{\"template_type\":\"验证码\",\"SMSTYPE\":\"验证\","
                                                  "\"${code}\":\"[验证码]\",\"${minute}\":\"[分钟]\"}");
    // The question shows each typed line as it is ("[ 验证码 ]"), while the JSON gets it trimmed
    // ("[验证码]"); the trailing newline does not count as a third line.
    QTest::newRow("code and minute, yes")
        << QStringLiteral("验证码${code},${minute}分钟有效") << QStringLiteral(" 验证码 \n分钟\n") << mb::IdYes
        << codeMinute << QStringLiteral("您确定以下对应关系吗?\n\n${code} <<=>> [ 验证码 ]\n${minute} <<=>> [分钟]\n")
        << codeMinuteJson << false;
    QTest::newRow("code and minute, no")
        << QStringLiteral("验证码${code},${minute}分钟有效") << QStringLiteral("验证码\n分钟") << mb::IdNo << codeMinute
        << QStringLiteral("您确定以下对应关系吗?\n\n${code} <<=>> [验证码]\n${minute} <<=>> [分钟]\n") << QString()
        << true;
    // Two placeholders but one line: an information message, the JSON unchanged and the panel left
    // open.
    QTest::newRow("a field line missing")
        << QStringLiteral("验证码${code},${minute}分钟有效") << QStringLiteral("验证码") << mb::IdYes << codeMinute
        << QString() << QString() << true;
    // Neither of these forms is listed, so an empty question is asked and the JSON holds only the
    // two fixed keys.
    QTest::newRow("no placeholders, no lines")
        << QStringLiteral("${Code} ${user_name}") << QString() << mb::IdYes << QStringList{}
        << QStringLiteral("您确定以下对应关系吗?\n\n")
        << QStringLiteral("{\"template_type\":\"验证码\",\"SMSTYPE\":\"验证\"}") << false;
    // Brackets typed around a name are not doubled in the question or the JSON.
    QTest::newRow("names typed with their brackets")
        << QStringLiteral("验证码${code},${minute}分钟有效") << QStringLiteral("[验证码]\n[分钟]") << mb::IdYes
        << codeMinute << QStringLiteral("您确定以下对应关系吗?\n\n${code} <<=>> [验证码]\n${minute} <<=>> [分钟]\n")
        << codeMinuteJson << false;
    // A repeated placeholder is listed each time it occurs and gets one line and one JSON key per
    // occurrence, so the key appears twice.
    QTest::newRow("a placeholder twice")
        << QStringLiteral("${code}/${code}") << QStringLiteral("a\nb") << mb::IdYes
        << QStringList{QStringLiteral("${code}"), QStringLiteral("${code}")}
        << QStringLiteral("您确定以下对应关系吗?\n\n${code} <<=>> [a]\n${code} <<=>> [b]\n")
        << QStringLiteral("{\"template_type\":\"验证码\",\"SMSTYPE\":\"验证\",\"${code}\":\"[a]\",\"${code}\":\"[b]\"}")
        << false;
}

void TestTemplateForm::generateAndAccept()
{
    QFETCH(QString, content);
    QFETCH(QString, fields);
    QFETCH(int, answer);
    QFETCH(QStringList, listed);
    QFETCH(QString, question);
    QFETCH(QString, json);
    QFETCH(bool, panelStays);

    TTemplateForm &f = form();
    // Selects the first template, whose type and name feed the expected JSON.
    f.cbTemplateList->setCurrentIndex(0);
    const QString jsonBefore = f.edtJSON->text();

    // Generate with an empty content does nothing.
    f.mmTemplateContent->clear();
    f.btnGenerate->click();
    QVERIFY(f.pnlMatching->isHidden());

    f.mmTemplateContent->setPlainText(content);
    f.btnGenerate->click();
    QVERIFY(f.pnlMatching->isVisible());
    // The panel covers the name box, so it is placed over the form's fields.
    QVERIFY(f.pnlMatching->geometry().contains(f.edtTemplateName->geometry().center()));
    QStringList shown;
    for (int i = 0; i < f.ListBox1->count(); ++i)
        shown << f.ListBox1->item(i)->text();
    QCOMPARE(shown, listed);
    QCOMPARE(f.mmField->toPlainText(), QString());

    // Set before OK, because OK may ask the Yes/No question at once.
    m_boxes->setAnswer(answer);
    type(f.mmField, fields);
    f.btnOK->click();
    QCOMPARE(m_boxes->boxes().size(), 1);
    const auto box = m_boxes->boxes()[0];
    if (question.isEmpty()) {
        QCOMPARE(box.text, QStringLiteral("未全部进行对应,请检查"));
        QCOMPARE(box.flags, mb::IconInformation);
    } else {
        QCOMPARE(box.text, question);
        QCOMPARE(box.flags, mb::YesNo);
    }
    QCOMPARE(box.caption, QStringLiteral("温馨提示"));
    // An empty json column means the box must still hold the JSON loaded with the template.
    QCOMPARE(f.edtJSON->text(), json.isEmpty() ? jsonBefore : json);
    QCOMPARE(f.pnlMatching->isVisible(), panelStays);
    // The JSON goes to the file only with Save.
    QCOMPARE(TemplateStore().read(QStringLiteral("验证")).json, QStringLiteral("{\"template_type\":\"验证码\"}"));

    // Cancel hides the panel whatever the answer was.
    f.btnCancel->click();
    QVERIFY(f.pnlMatching->isHidden());
}

void TestTemplateForm::pasteCopyHelp()
{
    TTemplateForm &f = form();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Paste replaces the content box's old text with the clipboard text.
    clipboard->setText(QStringLiteral("您的验证码${code}"));
    f.mmTemplateContent->setPlainText(QStringLiteral("旧的"));
    f.btnPaste->click();
    QCOMPARE(f.mmTemplateContent->toPlainText(), QStringLiteral("您的验证码${code}"));

    f.edtJSON->setText(QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\"}"));
    f.btnCopy->click();
    // Copy puts the JSON box's text on the clipboard and shows the first recorded box.
    QCOMPARE(clipboard->text(), f.edtJSON->text());

    f.btnGenerate->click();
    f.btnHelp1->click();
    // Exactly two boxes, in click order: the copy notice, then the help text.
    QCOMPARE(m_boxes->texts(),
             (QStringList{QStringLiteral("已复制"),
                          QStringLiteral("使用方法: 在右侧 一行一个 输入左侧字段对应的中文字段名, 记得点 保存模板\n"
                                         "注意:输入中文的字段名为主程序中短信设置部分 方括号内的内容 \n"
                                         "例如: [卡号] 则只要输入 卡号 即可")}));
    for (const auto &b : m_boxes->boxes()) {
        QCOMPARE(b.caption, QStringLiteral("温馨提示"));
        QCOMPARE(b.flags, mb::IconInformation);
    }
}

// Escape closes the editor when nothing typed is unsaved, asks when
// something is, and first leaves the matching panel.
void TestTemplateForm::escape()
{
    {
        // This block is scoped so that the reference f is not used after m_form.reset() destroys
        // the dialog.
        TTemplateForm &f = form();
        f.cbTemplateList->setCurrentIndex(0); // loaded, nothing typed
        QVERIFY(!f.hasUnsavedChanges());
        QTest::keyClick(f.edtTemplateID, Qt::Key_Escape);
        QVERIFY(!f.isVisible());
        // Escape rejects the dialog, so a caller sees Rejected.
        QCOMPARE(f.result(), int(QDialog::Rejected));
        QCOMPARE(m_boxes->boxes().size(), 0);
    }
    m_form.reset();
    TTemplateForm &f = form();
    f.cbTemplateList->setCurrentIndex(0);
    f.edtTemplateID->setFocus();
    // One typed character on a loaded template is enough to make the form unsaved.
    type(f.edtTemplateID, QStringLiteral("9"));
    QVERIFY(f.hasUnsavedChanges());

    // The matching panel goes first, without a question.
    f.btnGenerate->click();
    QVERIFY(f.pnlMatching->isVisible());
    QTest::keyClick(f.mmField, Qt::Key_Escape);
    QVERIFY(f.pnlMatching->isHidden());
    QVERIFY(f.isVisible());
    QCOMPARE(m_boxes->boxes().size(), 0);

    // Answering No keeps the dialog open and the typed text in place.
    m_boxes->setAnswer(mb::IdNo);
    QTest::keyClick(f.edtTemplateID, Qt::Key_Escape);
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("模板已修改,是否放弃修改?")});
    QVERIFY(m_boxes->boxes().first().flags & mb::YesNo);
    QVERIFY(f.isVisible());
    QCOMPARE(f.edtTemplateID->text().right(1), QStringLiteral("9"));

    // Answering Yes discards the change and closes the dialog.
    m_boxes->setAnswer(mb::IdYes);
    QTest::keyClick(f.edtTemplateID, Qt::Key_Escape);
    QVERIFY(!f.isVisible());

    // Saved: nothing to lose any more.
    m_form.reset();
    TTemplateForm &g = form();
    fill(g, {QStringLiteral("新模板"), QStringLiteral("通知"), QStringLiteral("SMS_1"), QStringLiteral("内容")});
    QVERIFY(g.hasUnsavedChanges());
    // Answers the success box that Save shows.
    m_boxes->setAnswer(mb::IdOk);
    g.Button2->click();
    // A successful save clears the unsaved state, so the Escape that follows asks nothing.
    QVERIFY(!g.hasUnsavedChanges());
    m_boxes->clear();
    QTest::keyClick(g.edtTemplateName, Qt::Key_Escape);
    QVERIFY(!g.isVisible());
    QCOMPARE(m_boxes->boxes().size(), 0);
}

void TestTemplateForm::openedFromMainWindow()
{
    // Zero ticks for SetTickMs, as the other GUI tests set it up before the main window runs.
    SetTickMs(0);
    Options options;
    SenderThread sender;
    ZOdodIVIZova window(options, sender, nullptr, QStringList{});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QPointer<TTemplateForm> seen;
    bool modal = false;
    // The click below runs the editor modally, so this timer fires inside the editor's own event
    // loop; the editor is searched for first as a child of the window, then among top-level
    // widgets.
    QTimer::singleShot(0, this, [&] {
        seen = window.findChild<TTemplateForm *>();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!seen)
                seen = qobject_cast<TTemplateForm *>(w);
        if (!seen)
            return; // nothing opened: the click has returned already
        // Only set when an editor was found, so a click that opened nothing fails the check below.
        modal = QApplication::activeModalWidget() == seen && seen->isModal();
        // The editor has no parent, so it is a window of its own and not a child of the main
        // window.
        QVERIFY(!seen->parent());
        // The list is read from the file when the editor opens.
        QCOMPARE(listOf(seen->cbTemplateList), (QStringList{QStringLiteral("验证"), QStringLiteral("充值")}));
        seen->close();
    });
    QTest::mouseClick(window.btnTemplate, Qt::LeftButton);
    QVERIFY(modal);
    // The QPointer turns null once the object is deleted, which shows the editor was freed after
    // closing.
    QVERIFY(seen.isNull()); // freed when closed
    QVERIFY(window.isVisible());
}

// Runs the editor on its own; the timer fires inside its event loop, records the class of every
// visible top-level window and closes the editor so the call can return.
void TestTemplateForm::aloneEndsWithTheEditor()
{
    QStringList windows;
    QTimer::singleShot(0, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                windows << QString::fromLatin1(w->metaObject()->className());
        if (auto *editor = qobject_cast<TTemplateForm *>(QApplication::activeWindow()))
            editor->close();
        else
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<TTemplateForm *>(w))
                    w->close();
    });
    QCOMPARE(RunTemplateEditorAlone(), 0);
    // The editor is the only visible window while it runs alone.
    QCOMPARE(windows, QStringList{QStringLiteral("TTemplateForm")});
    // No editor window remains once the call has returned.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TTemplateForm *>(w));
}

// Creates the QApplication the widget tests need and runs every private slot in declaration order.
QTEST_MAIN(TestTemplateForm)
#include "tst_templateform.moc"
