#pragma once

#include "platform/programfolder.h"
#include "windowsettings.h"

#include <QString>

// Key of the line after the one that names a control in the old settings
// file ("Line" + number). key is empty when no line names the control;
// notANumber is set when a line names it but the text between "Line" and "="
// is not a whole number (matched holds that text).
struct OldLineKey
{
    QString key;
    bool notANumber = false;
    QString matched;
};

// Finds, in the whole text of the old file, the first line "Line<k>=..."
// that names the control after an "=", and answers "Line<k+1>", the line that
// holds the control's property. The control name is matched literally and
// anywhere after the "=", so a name that begins another name also finds the
// other's line (rbWeb finds a line naming rbWeb1).
[[nodiscard]] OldLineKey FindOldLineKey(const QString &oldText, const QString &controlName);

// First-run migration of the settings of earlier versions ("ZAZARAD.Ini" in
// the program folder) into the window settings. Runs once: afterwards the
// marker file "smsnewfirstrun" exists and nothing happens. Keeps a byte copy
// "ZAZARAD_BAK.Ini". Values read from the old file replace the given ones;
// values that cannot be read are reported in message boxes (caption
// "温馨提示") and keep the given value.
class OldSettingsMigration
{
public:
    static inline const QString kOldFile = QStringLiteral("ZAZARAD.Ini");
    static inline const QString kBackupFile = QStringLiteral("ZAZARAD_BAK.Ini");
    static inline const QString kMarkerFile = QStringLiteral("smsnewfirstrun");

    [[nodiscard]] static WindowSettings run(WindowSettings settings, const QString &programFolder = ProgramFolder());
};
