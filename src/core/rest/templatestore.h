#pragma once

#include "platform/profilefile.h"

#include <QString>
#include <QStringList>

// One template of the REST SMS service as the operator keeps it locally.
struct TemplateRecord
{
    QString name;    // "TemplateName", also the section name
    QString type;    // "TemplateType", e.g. "通知"
    QString id;      // "TemplateID", the service's template code ("sms_template_code")
    QString content; // "TemplateContent", the registered text with ${name} placeholders
    QString json;    // "JSON", the template JSON (empty until one was generated)

    bool operator==(const TemplateRecord &) const = default;
};

// The template file "TavrelTemplate.ini" in the program folder: one section
// per template, named by the template name, with the five keys of
// TemplateRecord. It goes through ProfileFile (legacy code page, Windows
// profile rules), so every save and delete is on disk when the call returns
// and every read sees the file as it is now; the REST client and the editor
// share the file only through the disk.
//
// No value is ever written with a raw line break in it: a break would put a
// stray line into the file that a later read could take as a key. Breaks
// become blanks. A value that is wholly enclosed in matching quotes is written
// inside one more pair of quotes, because the profile rules take one pair off
// on reading.
class TemplateStore
{
public:
    // The store on "TavrelTemplate.ini" in the program folder.
    TemplateStore();
    explicit TemplateStore(const QString &path);

    [[nodiscard]] static QString defaultPath();
    [[nodiscard]] const QString &path() const { return m_file.path(); }

    // Template names in file order, each once (names match without regard to
    // case); sections whose names could not be template names are left out.
    [[nodiscard]] QStringList names() const;
    [[nodiscard]] bool contains(const QString &name) const;
    // The five values of a template; missing keys and templates read as empty.
    [[nodiscard]] TemplateRecord read(const QString &name) const;
    // The service's template code of a template, or a null string when the
    // file has no such template.
    [[nodiscard]] QString templateId(const QString &name) const;

    // Why a text cannot name a template (a section), or an empty string when it can:
    // empty after trimming, or holding "[", "]" or a line break.
    [[nodiscard]] static QString nameProblem(const QString &name);

    // Writes the template into the section record.name (overwriting a template
    // of that name). False, with the reason for the operator in lastError(),
    // when the name cannot be a section name, a value holds a character the
    // file's code page cannot hold, or the file cannot be written.
    [[nodiscard]] bool save(const TemplateRecord &record);
    // Erases the template; a name the file does not hold leaves it unchanged.
    [[nodiscard]] bool remove(const QString &name);
    [[nodiscard]] const QString &lastError() const { return m_error; }

    // A value as it goes into the file: one line, quotes protected.
    [[nodiscard]] static QString fileValue(const QString &value);

private:
    [[nodiscard]] QString writeFailure() const;

    ProfileFile m_file;
    QString m_error;
};
