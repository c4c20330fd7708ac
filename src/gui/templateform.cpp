/*
 * Builds and runs the template editor dialog. It has a combo of stored template names, fields for
 * name, type, ID, content and JSON, and an overlay panel that matches placeholders found in the
 * content to field names and generates the JSON. Templates are read, saved and removed through
 * inifile, and the combo is refilled from it after every save or delete. m_savedFields keeps the
 * five field texts as last loaded or saved, and Escape compares the fields against it before
 * closing. The matching panel is a hidden child frame laid over the whole form and shown by
 * Generate.
 */
#include "templateform.h"

#include "platform/messagebox.h"
#include "rest/templatejson.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same pointer with its own type, so creating and naming fit
// in one expression.
template<typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = named(new QPushButton(text, parent), name);
    // Enter in a box must never press a button of the dialog (New would empty the form).
    b->setAutoDefault(false);
    return b;
}

// A label of a required field: red, with the field's hint.
QLabel *requiredLabel(QWidget *parent, const char *name, const QString &text, const QString &hint, QWidget *buddy)
{
    auto *label = named(new QLabel(text, parent), name);
    // The palette's window-text colour is what makes the label red; the buddy ties the label to
    // its field.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(p);
    label->setToolTip(hint);
    label->setBuddy(buddy);
    return label;
}

const QString kHelp = QStringLiteral("使用方法: 在右侧 一行一个 输入左侧字段对应的中文字段名, 记得点 保存模板\n"
                                     "注意:输入中文的字段名为主程序中短信设置部分 方括号内的内容 \n"
                                     "例如: [卡号] 则只要输入 卡号 即可");

} // namespace

TTemplateForm::TTemplateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TemplateForm"));
    setWindowTitle(QStringLiteral("岚朵短信模板配置"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    cbTemplateList = named(new QComboBox(this), "cbTemplateList");
    // Editable so names can be typed, while NoInsert keeps typed text out of the list.
    cbTemplateList->setEditable(true);
    cbTemplateList->setInsertPolicy(QComboBox::NoInsert);
    cbTemplateList->setMinimumWidth(220);
    // Typing drops down the names that begin with what is typed.
    cbTemplateList->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cbTemplateList->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    Button1 = button(this, "Button1", QStringLiteral("新建模板"));
    Button2 = button(this, "Button2", QStringLiteral("保存模板"));
    Button3 = button(this, "Button3", QStringLiteral("删除模板"));
    // Stretch 1 gives the combo the spare width of the row.
    top->addWidget(cbTemplateList, 1);
    top->addWidget(Button1);
    top->addWidget(Button2);
    top->addWidget(Button3);
    layout->addLayout(top);

    auto *grid = new QGridLayout();
    edtTemplateName = named(new QLineEdit(this), "edtTemplateName");
    edtTemplateName->setToolTip(QStringLiteral("自定义名称"));
    edtTemplateType = named(new QLineEdit(this), "edtTemplateType");
    edtTemplateType->setToolTip(QStringLiteral("短信帐号申请时的类型"));
    edtTemplateID = named(new QLineEdit(this), "edtTemplateID");
    edtTemplateID->setToolTip(QStringLiteral("大鱼模板申请时的模板ID"));
    mmTemplateContent = named(new QPlainTextEdit(this), "mmTemplateContent");
    mmTemplateContent->setToolTip(QStringLiteral("大鱼平台申请的模板内容部分"));
    edtJSON = named(new QLineEdit(this), "edtJSON");
    edtJSON->setToolTip(QStringLiteral("模板JSON版,用于在主程序中设置"));
    btnPaste = button(this, "btnPaste", QStringLiteral("粘贴"));
    btnGenerate = button(this, "btnGenerate", QStringLiteral("生成"));
    btnCopy = button(this, "btnCopy", QStringLiteral("复制到剪切板"));

    // Each required label takes its tooltip from its field, so both show the same hint; the type
    // label adds examples.
    grid->addWidget(requiredLabel(this, "lblTemplateName", QStringLiteral("模板名称*"), edtTemplateName->toolTip(),
                                  edtTemplateName),
                    0, 0);
    grid->addWidget(edtTemplateName, 0, 1);
    grid->addWidget(requiredLabel(this, "lblTemplateType", QStringLiteral("模板类型*"),
                                  edtTemplateType->toolTip() + QStringLiteral("\n例如:通知  验证码"), edtTemplateType),
                    1, 0);
    grid->addWidget(edtTemplateType, 1, 1);
    grid->addWidget(
        requiredLabel(this, "lblTemplateID", QStringLiteral("模板ID*"), edtTemplateID->toolTip(), edtTemplateID), 2, 0);
    grid->addWidget(edtTemplateID, 2, 1);
    // The content label is top-aligned, and row 3 takes the spare height through setRowStretch
    // below.
    grid->addWidget(requiredLabel(this, "lblTemplateContent", QStringLiteral("模板内容*"), mmTemplateContent->toolTip(),
                                  mmTemplateContent),
                    3, 0, Qt::AlignTop);
    grid->addWidget(mmTemplateContent, 3, 1);
    auto *contentButtons = new QVBoxLayout();
    contentButtons->addWidget(btnPaste);
    contentButtons->addWidget(btnGenerate);
    contentButtons->addStretch(1);
    grid->addLayout(contentButtons, 3, 2);
    auto *lblJSON = named(new QLabel(QStringLiteral("模板"), this), "lblJSON");
    lblJSON->setToolTip(edtJSON->toolTip());
    lblJSON->setBuddy(edtJSON);
    grid->addWidget(lblJSON, 4, 0);
    grid->addWidget(edtJSON, 4, 1);
    grid->addWidget(btnCopy, 4, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    layout->addLayout(grid, 1);

    // Must come before the connects below, which use btnOK, btnCancel and btnHelp1 created there.
    buildMatchingPanel();

    connect(cbTemplateList, &QComboBox::currentTextChanged, this, &TTemplateForm::cbTemplateListChange);
    connect(Button1, &QPushButton::clicked, this, &TTemplateForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TTemplateForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TTemplateForm::Button3Click);
    connect(btnPaste, &QPushButton::clicked, this, &TTemplateForm::btnPasteClick);
    connect(btnGenerate, &QPushButton::clicked, this, &TTemplateForm::btnGenerateClick);
    connect(btnCopy, &QPushButton::clicked, this, &TTemplateForm::btnCopyClick);
    connect(btnOK, &QPushButton::clicked, this, &TTemplateForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TTemplateForm::btnCancelClick);
    connect(btnHelp1, &QPushButton::clicked, this, &TTemplateForm::btnHelp1Click);

    resize(640, 440);
    // FormCreate fills the list with signals blocked and records the empty fields as saved.
    FormCreate();
}

void TTemplateForm::buildMatchingPanel()
{
    // A child of the form but in no layout, so it can be placed over the other widgets.
    pnlMatching = named(new QFrame(this), "pnlMatching");
    pnlMatching->setFrameShape(QFrame::StyledPanel);
    pnlMatching->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(pnlMatching);
    auto *fields = new QGroupBox(QStringLiteral("字段"), pnlMatching);
    ListBox1 = named(new QListWidget(fields), "ListBox1");
    (new QVBoxLayout(fields))->addWidget(ListBox1);
    auto *matches = new QGroupBox(QStringLiteral("字段对应"), pnlMatching);
    mmField = named(new QPlainTextEdit(matches), "mmField");
    mmField->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(matches))->addWidget(mmField);
    auto *buttons = new QVBoxLayout();
    btnOK = button(pnlMatching, "btnOK", QStringLiteral("确认"));
    btnCancel = button(pnlMatching, "btnCancel", QStringLiteral("取消"));
    btnHelp1 = button(pnlMatching, "btnHelp1", QStringLiteral("帮助"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp1);
    buttons->addStretch(1);
    row->addWidget(fields, 1);
    row->addWidget(matches, 1);
    row->addLayout(buttons);
    // Hidden until Generate shows it.
    pnlMatching->setVisible(false);
}

// The matching panel lies over the whole form.
void TTemplateForm::placeMatchingPanel()
{
    // An 8-pixel margin on each side: on a 640x440 form the panel is 624x424 at (8,8).
    pnlMatching->setGeometry(rect().adjusted(8, 8, -8, -8));
}

void TTemplateForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Keeps the overlay covering the form after each resize, since no layout manages it.
    placeMatchingPanel();
}

void TTemplateForm::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves the matching panel, then the editor; what is typed and
    // not saved is only dropped when the operator says so.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (pnlMatching->isVisible()) {
            btnCancelClick();
            return;
        }
        // The question is asked only when the fields differ from the last load or save; No is the
        // default button.
        if (hasUnsavedChanges() && ShowMessageBox(QStringLiteral("模板已修改,是否放弃修改?"), kNoticeCaption,
                                                  mb::YesNo | mb::IconQuestion | mb::DefaultButton2) != mb::IdYes)
            return;
        reject();
        return;
    }
    // Other keys, and Escape with modifiers, get QDialog's default handling.
    QDialog::keyPressEvent(event);
}

QStringList TTemplateForm::fieldTexts() const
{
    // The order only has to match m_savedFields, which is filled by this same function.
    return {edtTemplateName->text(), edtTemplateType->text(), edtTemplateID->text(), mmTemplateContent->toPlainText(),
            edtJSON->text()};
}

void TTemplateForm::markSaved()
{
    m_savedFields = fieldTexts();
}

bool TTemplateForm::hasUnsavedChanges() const
{
    // All five texts are compared in order; any difference, even whitespace, counts as a change.
    return fieldTexts() != m_savedFields;
}

void TTemplateForm::FormCreate()
{
    LoadTemplateList();
    markSaved();
}

void TTemplateForm::LoadTemplateList()
{
    // Refilling the list is no choice of the operator: the fields stay as they are.
    const QSignalBlocker block(cbTemplateList);
    cbTemplateList->clear();
    cbTemplateList->addItems(inifile.names());
    // No current item and an empty edit text, so the form starts without a selection.
    cbTemplateList->setCurrentIndex(-1);
    cbTemplateList->setEditText(QString());
}

void TTemplateForm::ClearTemplateFields()
{
    edtTemplateName->clear();
    edtTemplateType->clear();
    edtTemplateID->clear();
    mmTemplateContent->clear();
    edtJSON->clear();
}

void TTemplateForm::cbTemplateListChange()
{
    // The file is read anew: a name it does not hold empties the five fields.
    const TemplateRecord t = inifile.read(cbTemplateList->currentText());
    edtTemplateName->setText(t.name);
    edtTemplateType->setText(t.type);
    edtTemplateID->setText(t.id);
    mmTemplateContent->setPlainText(t.content);
    edtJSON->setText(t.json);
    // The values just loaded become the baseline for unsaved changes.
    markSaved();
}

void TTemplateForm::Button1Click()
{
    // The combo's signal is not blocked here, so emptying the text also triggers
    // cbTemplateListChange; the fields are then cleared explicitly.
    cbTemplateList->setEditText(QString());
    ClearTemplateFields();
    markSaved();
}

void TTemplateForm::Button2Click()
{
    // Checks in form order and stops at the first blank field, focusing it without a message;
    // spaces alone count as blank.
    for (QLineEdit *edit : {edtTemplateName, edtTemplateType, edtTemplateID}) {
        if (edit->text().trimmed().isEmpty()) {
            edit->setFocus();
            return;
        }
    }
    if (mmTemplateContent->toPlainText().trimmed().isEmpty()) {
        mmTemplateContent->setFocus();
        return;
    }
    // Name rules come from TemplateStore; any non-empty text it returns is shown as the reason.
    const QString problem = TemplateStore::nameProblem(edtTemplateName->text());
    if (!problem.isEmpty()) {
        ShowMessageBox(problem);
        edtTemplateName->setFocus();
        return;
    }
    const TemplateRecord t{edtTemplateName->text(), edtTemplateType->text(), edtTemplateID->text(),
                           mmTemplateContent->toPlainText(), edtJSON->text()};
    // On failure the fields keep their edits and stay marked as unsaved.
    if (!inifile.save(t)) {
        ShowMessageBox(QStringLiteral("保存模板失败:") + inifile.lastError());
        return;
    }
    ShowMessageBox(QStringLiteral("保存当前模板成功"));
    markSaved();
    LoadTemplateList();
    // The list shows the template that the fields show.
    const QSignalBlocker block(cbTemplateList);
    // Blocked so that selecting the saved entry does not reread the file over the fields.
    // MatchFixedString finds it without regard to case, and a name that is not found gives index
    // -1, which leaves the combo without a selection.
    cbTemplateList->setCurrentIndex(cbTemplateList->findText(t.name.trimmed(), Qt::MatchFixedString));
}

void TTemplateForm::Button3Click()
{
    // Deletes by the combo's current text, which may have been typed rather than picked.
    const QString name = cbTemplateList->currentText();
    if (name.trimmed().isEmpty())
        return;
    if (!inifile.remove(name)) {
        ShowMessageBox(QStringLiteral("删除模板失败:") + inifile.lastError());
        return;
    }
    // After removal the form is emptied, and the emptied state becomes the baseline.
    ClearTemplateFields();
    markSaved();
    LoadTemplateList();
}

void TTemplateForm::btnPasteClick()
{
    // Replaces the whole content with the clipboard text; an empty clipboard empties it.
    mmTemplateContent->setPlainText(QGuiApplication::clipboard()->text());
}

void TTemplateForm::btnGenerateClick()
{
    const QString content = mmTemplateContent->toPlainText();
    // Empty content keeps the panel closed; content of only spaces still opens it.
    if (content.isEmpty())
        return;
    ListBox1->clear();
    mmField->clear();
    // Lists the placeholders in the order FindPlaceholders returns them, which is the order
    // mmField's lines must follow.
    ListBox1->addItems(FindPlaceholders(content));
    placeMatchingPanel();
    // Raised above the form's other children before being shown.
    pnlMatching->raise();
    pnlMatching->setVisible(true);
    mmField->setFocus();
}

void TTemplateForm::btnOKClick()
{
    QStringList placeholders;
    for (int i = 0; i < ListBox1->count(); ++i)
        placeholders << ListBox1->item(i)->text();
    // Line n of the field names belongs to placeholder n, so the two counts must be equal.
    const QStringList fields = BoxLines(mmField->toPlainText());
    if (fields.size() != placeholders.size()) {
        ShowMessageBox(QStringLiteral("未全部进行对应,请检查"));
        return;
    }
    // The operator confirms the pairing before the JSON is written; No leaves the panel open for
    // changes.
    if (ShowMessageBox(MatchingQuestion(placeholders, fields), kNoticeCaption, mb::YesNo) != mb::IdYes)
        return;
    // The JSON only replaces edtJSON's text; it is stored when the template is saved.
    edtJSON->setText(
        QString::fromUtf8(BuildTemplateJson(edtTemplateType->text(), edtTemplateName->text(), placeholders, fields)));
    pnlMatching->setVisible(false);
}

void TTemplateForm::btnCancelClick()
{
    pnlMatching->setVisible(false);
}

void TTemplateForm::btnHelp1Click()
{
    ShowMessageBox(kHelp);
}

void TTemplateForm::btnCopyClick()
{
    // Copies even an empty JSON text.
    QGuiApplication::clipboard()->setText(edtJSON->text());
    ShowMessageBox(QStringLiteral("已复制"));
}

void OpenTemplateEditor()
{
    // Modal and on the stack: returns once the dialog is closed.
    TTemplateForm form;
    form.exec();
}

int RunTemplateEditorAlone()
{
    TTemplateForm form;
    // Shown non-modally and run by the application's event loop; the loop's exit code is returned.
    form.show();
    return QApplication::exec();
}
