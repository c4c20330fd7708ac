#pragma once

#include <QString>
#include <QStringList>

// The program folder holds the console's files ("SMS.ini", "sms.txt",
// "SMSLogs", the account files). Where it is:
//   1. the folder named by the environment variable SMS_HOME, when set;
//   2. else the executable's folder when the installation is portable: always
//      on Windows, elsewhere when that folder holds a file named "portable";
//   3. else the per-user data folder (QStandardPaths::AppDataLocation, e.g.
//      ~/.local/share/SMS), so a rebuild or a package upgrade never touches
//      the operator's files.

enum class ProgramFolderKind { Environment, Portable, PerUser };

// What the rule looks at; CurrentProgramFolderFacts() fills it from the process.
struct ProgramFolderFacts
{
    QString smsHome;          // SMS_HOME, empty when unset
    QString executableFolder; // the folder of the running executable
    QString perUserFolder;    // the per-user data folder; empty when unknown
    bool homeKnown = true;    // HOME or XDG_DATA_HOME is set (the per-user folder is below one)
    bool windows = false;
};

struct ProgramFolderChoice
{
    QString folder; // absolute, cleaned, ends in "/"
    ProgramFolderKind kind = ProgramFolderKind::Portable;
};

// The marker file that makes an executable's folder a portable installation.
inline const QString kPortableMarker = QStringLiteral("portable");

// The rule above. Looks at the file system only for the portable marker.
// Without a per-user folder (no application name yet) the executable's
// folder is taken.
[[nodiscard]] ProgramFolderChoice ChooseProgramFolder(const ProgramFolderFacts &facts);
[[nodiscard]] ProgramFolderFacts CurrentProgramFolderFacts();

// For a command that scripts and timers run: the program folder must be the
// one the operator meant. SMS_HOME naming a folder that does not exist (a
// typing mistake), or a per-user folder without a home (no HOME and no
// SMS_HOME, as under "env -i", where the per-user folder would land at the
// root of the file system) is a mistake in the settings. Returns the text
// for it, else an empty string. Creates nothing.
[[nodiscard]] QString ProgramFolderMistake(const ProgramFolderFacts &facts);

// The program folder of this process. Always ends in "/".
[[nodiscard]] QString ProgramFolder();
// A file in the program folder.
[[nodiscard]] QString ProgramFile(const QString &name);

// Set to "1" by the desktop entry: the program folder becomes the working
// directory at start, so "ZAZARAD1.Ini" (kept in the working directory)
// lands beside the other files and not in the home folder.
inline const char kStartInProgramFolderVariable[] = "SMS_START_IN_PROGRAM_FOLDER";

// Files and folders earlier versions kept beside the executable on every
// system; the first start with a per-user folder copies them over.
[[nodiscard]] const QStringList &EarlierProgramFiles();

// At program start, once the application name is set: creates the program
// folder when it is missing. When it is a per-user folder created just now,
// copies EarlierProgramFiles() over from the executable's folder (the
// originals stay). When SMS_START_IN_PROGRAM_FOLDER is "1", makes the folder
// the working directory. Returns a text for the operator, one line per thing
// that failed, else an empty string.
[[nodiscard]] QString PrepareProgramFolder(const ProgramFolderFacts &facts = CurrentProgramFolderFacts());
