#pragma once

#include "rest/templatestore.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The template editor "岚朵短信模板配置": keeps the local list of the REST
// service's templates in "TavrelTemplate.ini" and makes each template's
// template JSON, the message text of a REST send.
class TTemplateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTemplateForm(QWidget *parent = nullptr);

    // The controls, named as the window's object names.
    QComboBox *cbTemplateList = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QLineEdit *edtTemplateName = nullptr;
    QLineEdit *edtTemplateType = nullptr;
    QLineEdit *edtTemplateID = nullptr;
    QPlainTextEdit *mmTemplateContent = nullptr;
    QPushButton *btnPaste = nullptr;
    QPushButton *btnGenerate = nullptr;
    QLineEdit *edtJSON = nullptr;
    QPushButton *btnCopy = nullptr;
    QFrame *pnlMatching = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPlainTextEdit *mmField = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp1 = nullptr;

    // Something typed in the five fields since the template was loaded,
    // saved, emptied by New or deleted.
    [[nodiscard]] bool hasUnsavedChanges() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMatchingPanel();
    void placeMatchingPanel();

    void FormCreate();
    void cbTemplateListChange();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void btnPasteClick();
    void btnGenerateClick();
    void btnOKClick();
    void btnCancelClick();
    void btnHelp1Click();
    void btnCopyClick();
    void LoadTemplateList();
    void ClearTemplateFields();
    [[nodiscard]] QStringList fieldTexts() const;
    void markSaved();

    TemplateStore inifile;
    QStringList m_savedFields;
};

// The "模板配置" button of the main window: the editor with no owner, shown
// modally and freed when it closes.
void OpenTemplateEditor();

// The "-g" start: the editor is the program's only window; closing it ends
// the program (the answer is the event loop's exit code, 0).
int RunTemplateEditorAlone();
