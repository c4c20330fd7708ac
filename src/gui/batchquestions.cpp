/*
 * Asks the two questions that stand between a click and a lost batch, each through ShowMessageBox
 * with the second button, No, as the default, and turns the answer into the caller's choice.
 */
#include "batchquestions.h"

#include "platform/messagebox.h"

bool ConfirmCloseDuringBatch(bool paused)
{
    const QString text = paused ? QStringLiteral("短信发送已暂停,还有号码没有发送,确定要退出吗?")
                                : QStringLiteral("正在发送短信,确定要退出吗?\n"
                                                 "(选“是”将在当前号码发送完后停止发送)");
    // Enter answers No: a stray key never ends a batch.
    return ShowMessageBox(text, kNoticeCaption, mb::YesNo | mb::IconQuestion | mb::DefaultButton2) == mb::IdYes;
}

PausedSendChoice AskSendWhilePaused()
{
    const QString text = QStringLiteral("短信发送已暂停,还有号码没有发送。\n"
                                        "选“是”:从第一行重新开始发送(暂停前已发送的号码会再收到一次);\n"
                                        "选“否”:从暂停处继续发送;\n"
                                        "选“取消”:不发送。");
    // Cancel, Escape or any answer other than Yes and No falls to Nothing, so the paused batch
    // stays as it was.
    switch (ShowMessageBox(text, kNoticeCaption, mb::YesNoCancel | mb::IconQuestion | mb::DefaultButton2)) {
    case mb::IdYes:
        return PausedSendChoice::StartOver;
    case mb::IdNo:
        return PausedSendChoice::Continue;
    default:
        return PausedSendChoice::Nothing;
    }
}
