/*
 * Makes line edits mask passwords with an asterisk by overriding only the password-character hint
 * of a proxy style.
 */
#include "starpasswordstyle.h"

#include <QLineEdit>

int StarPasswordStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                 QStyleHintReturn *returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return u'*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void StarPasswordStyle::apply(QLineEdit *edit)
{
    auto *style = new StarPasswordStyle();
    // Parented to the edit, so the style object is deleted together with it.
    style->setParent(edit);
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
}
