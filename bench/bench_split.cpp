// The split pass over a pasted list of 1,000,000 numbers (10% of the lines
// holding three numbers): time and peak memory of the core function.

#include "benchutil.h"

#include "batch/recipientlist.h"

#include <algorithm>

// Times SplitRecipientText on a generated paste of 1,000,000 lines, keeping the best of five
// rounds, then times the list form (RecipientLines followed by SplitRecipientLines) once for
// comparison.
int main()
{
    const int n = 1000000;
    QString paste = RecipientPaste(n);
    // This figure already includes the paste itself, so later figures show what the pass adds on
    // top of it.
    const double baseMb = PeakMemoryMb();
    std::printf("input: %d lines, %lld characters, peak memory before the pass %.1f MB\n", n,
                static_cast<long long>(paste.size()), baseMb);

    double best = 1e9;
    qsizetype lines = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const QString split = SplitRecipientText(paste);
        best = std::min(best, t.nsecsElapsed() / 1e9);
        // The line count is taken after the timer reading, so counting stays out of the measured
        // time.
        lines = RecipientLineCount(split);
    }
    Report("SplitRecipientText, 1,000,000 lines (best of 5)", best, "<= 0.3 s");
    std::printf("lines after the pass: %lld\n", static_cast<long long>(lines));
    std::printf("peak memory of the process: %.1f MB (goal <= 200 MB)\n", PeakMemoryMb());

    QElapsedTimer t;
    t.start();
    QStringList list = RecipientLines(paste);
    SplitRecipientLines(list);
    Report("RecipientLines + SplitRecipientLines (list form)", t.nsecsElapsed() / 1e9, "for comparison");
    // The peak is a high-water mark, so this figure also covers the earlier rounds.
    std::printf("peak memory with the list form: %.1f MB\n", PeakMemoryMb());
    return 0;
}
