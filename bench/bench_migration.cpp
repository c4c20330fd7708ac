// The first-run migration's line-key lookup over malformed old settings files:
// every one of the 16 control names is looked up in the whole text on the UI
// thread while the window is made.

#include "benchutil.h"

#include "settings/oldsettingsmigration.h"

int main()
{
    const char *names[] = {"cbPhoneMul", "cbSendStatReturn", "chkOneSend", "cbBaudRate",     "cbByteSize",
                           "cbCom",      "cbParity",         "cbStopBits", "edtAutoUpgrade", "edtPassword",
                           "edtUser",    "edtWeb1Http",      "rbMobile",   "rbPhone",        "rbWeb",
                           "rbWeb1"};
    for (const int size : {10000, 1000000}) {
        // One long line of "Line=" and the names on the next line: the shape
        // that made the earlier expression backtrack in cubic time.
        QString text;
        while (text.size() < size)
            text += QStringLiteral("Line=");
        text += u'\n';
        for (const char *name : names)
            text += QLatin1String(name) + u' ';
        QElapsedTimer t;
        t.start();
        int found = 0;
        for (const char *name : names)
            found += FindOldLineKey(text, QLatin1String(name)).key.isEmpty() ? 0 : 1;
        char what[96];
        std::snprintf(what, sizeof what, "FindOldLineKey, 16 names, %d characters (%d found)", size, found);
        Report(what, t.nsecsElapsed() / 1e9,
               size == 10000 ? "<= 0.1 s; the old expression took minutes" : "linear: for comparison");
    }
    return 0;
}
