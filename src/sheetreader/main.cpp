// sms-sheet-reader <kind> <file> <answer>: reads the file as
// ReadNumberFileHere does and writes the result to the answer file (see
// numbers/sheetreader.h). The
// caller sets the limits; a library that crashes or runs away ends this
// process only.

#include "numbers/sheetreader.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: sms-sheet-reader xlsx|ods|xls|csv FILE ANSWER\n", stderr);
        return 2;
    }
    const NumberFileResult result =
        ReadNumberFileHere(QFile::decodeName(argv[2]), SheetReaderKind(QString::fromLatin1(argv[1])));
    // The test suite's stand-in for a library that crashes on a file (an
    // abort: a sanitizer build would turn a SIGSEGV into an orderly exit).
    if (qEnvironmentVariable("SMS_TEST") == u"1" && qEnvironmentVariable("SMS_SHEET_READER_FAULT") == u"crash")
        std::abort();
    QFile out(QFile::decodeName(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    return WriteSheetReaderResult(out, result) ? 0 : 1;
}
